#pragma once
// The program as a source of the system event log (syslog here, see
// platform/EventLog.h), and the events it reports.
//
// Over syslog a source needs no registration record and no message file:
// every event carries its whole text. initializeEventLogging still takes the
// message file's path so that callers stay as they are; it does not use it.

#include "platform/EventLog.h"
#include "platform/Win32Types.h"

#include <string>

// The program's event source.
constexpr wchar_t kEventSourceName[] = L"Quillmar FTP Server";

// Events of the service and the console (the texts are passed as the format).
constexpr DWORD kEventStarting = 256;
constexpr DWORD kEventStopped = 257;
constexpr DWORD kEventCannotStart = 258;
constexpr WORD kEventCategoryService = 1;
constexpr WORD kEventCategoryConsole = 3;
constexpr wchar_t kEventTextServiceStarting[] = L"Quillmar service starting";
constexpr wchar_t kEventTextServiceStopped[] = L"Quillmar service stopped";
constexpr wchar_t kEventTextAlreadyRunning[] =
    L"Unable to start Quillmar FTP Server as a Windows Service - another Quillmar process is already running";
constexpr wchar_t kEventTextNoMemory[] = L"Unable to start Quillmar FTP Server as a Windows Service - no memory";
constexpr wchar_t kEventTextConsoleStarting[] = L"Quillmar UI starting";

class CWindowsEventLog {
public:
    explicit CWindowsEventLog(std::wstring sourceName);
    // Deregisters the source when registered.
    ~CWindowsEventLog() = default;

    CWindowsEventLog(const CWindowsEventLog&) = delete;
    CWindowsEventLog& operator=(const CWindowsEventLog&) = delete;

    // Registers the source (again: a held registration is dropped first);
    // true when it is registered. The message file is not needed here.
    bool initializeEventLogging(const std::wstring& messageFile);

    // Writes one event whose text is the wide printf-style format with its
    // arguments (wide strings as %ls), cut to 255 characters. False when the
    // source is not registered or the text cannot be formatted.
    bool reportEvent(DWORD eventId, WORD eventType, WORD category, const wchar_t* format, ...);

    bool isRegistered() const { return m_source != nullptr; }
    const std::wstring& sourceName() const { return m_sourceName; }

private:
    std::wstring m_sourceName;
    platform::EventSourcePtr m_source;
};
