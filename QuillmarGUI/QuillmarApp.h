#pragma once
// The application object of the console role (no "Service" on the command
// line). The desktop console does not exist on this system: run() says so
// on standard error and ends with -1.

#include "QuillmarGUI/ServiceApplication.h"

#include <ostream>
#include <string>

class CQuillmarApp : public CServiceApplication {
public:
    static constexpr wchar_t kNoConsoleText[] =
        L"The Quillmar FTP Server console is not available on this system. "
        L"Run the server with \"-Service\", or manage the service with \"-RegServer\", \"-Start\", \"-Stop\" "
        L"and \"-UnregServer\".";

    CQuillmarApp(std::wstring executablePath, std::wstring applicationFolder, std::wstring dataFolder);

    void setAllowMultipleInstances(bool allow) { m_allowMultipleInstances = allow; }
    bool allowMultipleInstances() const { return m_allowMultipleInstances; }
    const std::wstring& dataFolder() const { return m_dataFolder; }

    // Writes kNoConsoleText to the error stream; -1.
    int run() override;
    // Without a console window there is nothing to close.
    void terminateService() override {}

    // Where run() writes (standard error by default).
    void setErrorStream(std::ostream& stream) { m_errorStream = &stream; }

private:
    std::wstring m_executablePath;
    std::wstring m_applicationFolder;
    std::wstring m_dataFolder;
    bool m_allowMultipleInstances = false;
    std::ostream* m_errorStream;
};
