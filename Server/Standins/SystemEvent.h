#pragma once
// A system event as the server raises it for the event rules: its name, the
// text of its source, its kind and when it happened. A minimal record until
// the event rules exist.

#include <cstdint>
#include <string>
#include <utility>

class CSystemEvent {
public:
    CSystemEvent(std::wstring name, std::wstring source, std::int32_t kind, std::int64_t time)
        : m_name(std::move(name)), m_source(std::move(source)), m_kind(kind), m_time(time)
    {
    }

    const std::wstring& getName() const { return m_name; }
    const std::wstring& getSource() const { return m_source; }
    std::int32_t getKind() const { return m_kind; }
    std::int64_t getTime() const { return m_time; } // seconds since 1970

private:
    std::wstring m_name;
    std::wstring m_source;
    std::int32_t m_kind;
    std::int64_t m_time;
};
