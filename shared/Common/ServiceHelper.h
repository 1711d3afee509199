#pragma once
// Install, remove, start, stop and query the program's background service
// through the machine's service manager (platform/ServiceControl.h). The
// service runs the program's own executable with "-Service".
//
// There is no desktop for these operations here: the texts the install and
// removal operations would show to the user are logged at ERROR on "server"
// instead ("Couldn't create service", "Service could not be deleted").
// Failed starts, stops and configuration queries are logged at ERROR on
// "server" as well; every other failure is reported by the result alone.

#include "platform/Win32Types.h"

#include <iterator>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

// The name the program's service is installed and controlled under.
inline constexpr wchar_t kServiceName[] = L"Quillmar FTP Server";

class CServiceHelper {
public:
    CServiceHelper() = default;
    explicit CServiceHelper(std::wstring serviceName) : m_serviceName(std::move(serviceName)) {}

    const std::wstring& serviceName() const { return m_serviceName; }
    bool interactive() const { return m_interactive; }
    void setInteractive(bool interactive) { m_interactive = interactive; }

    // Starts the installed service. The service manager runs the command it
    // recorded at install; only the list's first entry counts as the start
    // argument (neither manager hands start arguments to the service). False
    // when the service is not installed (not logged) or does not start.
    static bool startService(const std::wstring& serviceName, const std::vector<std::wstring>& arguments);
    // The same with the start argument "-Service".
    static bool startService(const std::wstring& serviceName);

    // Stops the service. A service that is not installed counts as stopped
    // (true, nothing logged); one that does not run is a failure.
    static bool stopService(const std::wstring& serviceName);

    // Whether the query succeeded, and the account the service runs under
    // ("LocalSystem" for the system's own account; empty on failure).
    static std::tuple<bool, std::wstring> queryServiceStartName(const std::wstring& serviceName);

    // Whether the question could be answered, and whether the service exists.
    static std::tuple<bool, bool> serviceExists(const std::wstring& serviceName);

    // How long the service manager lets the service take to stop, in
    // milliseconds; nothing when unknown or 0.
    static std::optional<DWORD> queryPreshutdownTimeout(const std::wstring& serviceName);

    // Changes the account the service runs under. The password is dropped
    // for the account "LocalSystem" (exactly so spelt).
    static bool setLocalSystemAccount(const std::wstring& serviceName, const std::wstring& account,
                                      const std::wstring& password);

    // Installs the service for this object's name: the running executable
    // with "-Service", started automatically, after the network is up. True
    // also when it exists already (it is then left unchanged).
    bool installService();

    // Stops and removes the service of this object's name; true also when it
    // does not exist.
    bool uninstallService();

private:
    std::wstring m_serviceName;
    bool m_interactive = false;
};
