#include "platform/EventLog.h"

#include "platform/LastError.h"

#include <mutex>
#include <set>
#include <syslog.h>

namespace platform {

namespace {

// Guards the process-wide syslog settings (openlog's ident, options and
// facility) from the call that sets them to the syslog call that uses them,
// and the set of idents.
std::mutex g_syslogMutex;

// The idents handed to openlog. syslog keeps the pointer it was given, so
// the strings stay until the process ends (one per source name).
std::set<std::string>& idents() {
    static std::set<std::string> names;
    return names;
}

} // namespace

int syslogPriority(WORD eventType) {
    switch (eventType) {
    case EVENTLOG_ERROR_TYPE:
        return LOG_ERR;
    case EVENTLOG_WARNING_TYPE:
    case EVENTLOG_AUDIT_FAILURE:
        return LOG_WARNING;
    case EVENTLOG_AUDIT_SUCCESS:
        return LOG_NOTICE;
    default:
        return LOG_INFO;
    }
}

std::string formatEventLine(DWORD eventId, WORD category, std::string_view text) {
    std::string line(text);
    line += " (event " + std::to_string(eventId) + ", category " + std::to_string(category) + ")";
    return line;
}

EventSource::EventSource(std::string_view name) {
    std::lock_guard<std::mutex> guard(g_syslogMutex);
    m_ident = &*idents().emplace(name).first;
}

bool EventSource::report(WORD eventType, WORD category, DWORD eventId, std::string_view text) const {
    if (m_ident->empty())
        return false;
    const std::string line = formatEventLine(eventId, category, text);
    std::lock_guard<std::mutex> guard(g_syslogMutex);
    ::openlog(m_ident->c_str(), LOG_PID, LOG_DAEMON);
    ::syslog(LOG_DAEMON | syslogPriority(eventType), "%s", line.c_str());
    return true;
}

EventSourcePtr registerEventSource(std::string_view name) {
    if (name.empty()) {
        setLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    return std::make_unique<EventSource>(name);
}

} // namespace platform
