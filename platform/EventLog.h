#pragma once
// The system event log: events of a named source go to syslog(3), with the
// source's name as the syslog ident, the facility LOG_DAEMON and the
// process id. Event types map to syslog priorities (syslogPriority). Syslog
// needs no registration of sources or message files: each event carries its
// whole text, followed by its id and category.

#include "platform/Win32Types.h"

#include <memory>
#include <string>
#include <string_view>

// Event types.
constexpr WORD EVENTLOG_SUCCESS = 0x0000;
constexpr WORD EVENTLOG_ERROR_TYPE = 0x0001;
constexpr WORD EVENTLOG_WARNING_TYPE = 0x0002;
constexpr WORD EVENTLOG_INFORMATION_TYPE = 0x0004;
constexpr WORD EVENTLOG_AUDIT_SUCCESS = 0x0008;
constexpr WORD EVENTLOG_AUDIT_FAILURE = 0x0010;

namespace platform {

// LOG_ERR for errors, LOG_WARNING for warnings and audit failures, LOG_NOTICE
// for audit successes, LOG_INFO for information, success and anything else.
int syslogPriority(WORD eventType);

// The line written for an event: "<text> (event <id>, category <category>)".
std::string formatEventLine(DWORD eventId, WORD category, std::string_view text);

// A registered event source.
class EventSource {
public:
    explicit EventSource(std::string_view name);

    EventSource(const EventSource&) = delete;
    EventSource& operator=(const EventSource&) = delete;

    const std::string& name() const { return *m_ident; }

    // Writes one event (text in UTF-8). Sets this source's name as the
    // process's syslog ident for the write. False when the source has no name.
    bool report(WORD eventType, WORD category, DWORD eventId, std::string_view text) const;

private:
    const std::string* m_ident; // lives as long as the process: syslog keeps the pointer
};

using EventSourcePtr = std::unique_ptr<EventSource>;

// Registers a source; null (last error ERROR_INVALID_PARAMETER) for an empty
// name.
EventSourcePtr registerEventSource(std::string_view name);

} // namespace platform
