#include "shared/Common/WindowsEventLog.h"

#include "shared/Common/CharConvert.h"

#include <algorithm>
#include <cstdarg>
#include <cwchar>
#include <vector>

namespace {

// Characters of event text (the rest of a longer text is cut).
constexpr std::size_t kMaxEventText = 255;
// Largest buffer tried when formatting a text that does not fit at first.
constexpr std::size_t kMaxFormatBuffer = 64 * 1024;

// Formats into growing buffers until the text fits, then cuts it to
// kMaxEventText characters. False when the format or its arguments are
// invalid (vswprintf fails at any size).
bool formatText(const wchar_t* format, va_list args, std::wstring& text) {
    for (std::size_t size = kMaxEventText + 1; size <= kMaxFormatBuffer; size *= 4) {
        std::vector<wchar_t> buffer(size, L'\0');
        va_list copy;
        va_copy(copy, args);
        const int n = std::vswprintf(buffer.data(), buffer.size(), format, copy);
        va_end(copy);
        if (n >= 0) {
            text.assign(buffer.data(), std::min<std::size_t>(static_cast<std::size_t>(n), kMaxEventText));
            return true;
        }
    }
    return false;
}

} // namespace

CWindowsEventLog::CWindowsEventLog(std::wstring sourceName) : m_sourceName(std::move(sourceName)) {}

bool CWindowsEventLog::initializeEventLogging(const std::wstring& /*messageFile*/) {
    m_source.reset();
    m_source = platform::registerEventSource(convert::WideToUtf8(m_sourceName));
    return m_source != nullptr;
}

bool CWindowsEventLog::reportEvent(DWORD eventId, WORD eventType, WORD category, const wchar_t* format, ...) {
    if (!m_source || format == nullptr)
        return false;
    std::wstring text;
    va_list args;
    va_start(args, format);
    const bool formatted = formatText(format, args, text);
    va_end(args);
    if (!formatted)
        return false;
    return m_source->report(eventType, category, eventId, convert::WideToUtf8(text));
}
