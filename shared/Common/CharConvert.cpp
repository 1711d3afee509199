#include "shared/Common/CharConvert.h"

#include "platform/LastError.h"
#include "platform/Utf8.h"
#include "shared/Common/Utility.h"
#include "shared/Common/xlogger.h"

#include <cstdint>
#include <cstring>

namespace convert {

namespace {

using platform::utf8::kReplacement;

bool isSurrogate(char32_t c) { return c >= 0xD800 && c <= 0xDFFF; }

// The code pages this platform converts: UTF-8, and the ANSI code page,
// which is UTF-8 here too.
bool isSupportedCodePage(UINT codePage) { return codePage == CP_UTF8 || codePage == CP_ACP; }

void logConversionError(const wchar_t* prefix) {
    const std::wstring reason = getErrorText(platform::getLastError());
    XLOG_ERROR(log4cxx::XLogger::getLogger(L"server"), prefix << reason);
}

} // namespace

std::wstring MbToWide(std::string_view text, UINT codePage) {
    if (text.empty())
        return {};
    if (!isSupportedCodePage(codePage)) {
        platform::setLastError(ERROR_INVALID_PARAMETER);
        logConversionError(L"MbToWide: Error in MultiByteToWideChar (1) conversion: ");
        return {};
    }
    return platform::utf8::decode(text);
}

std::string WideToMb(std::wstring_view text, UINT codePage) {
    if (text.empty())
        return {};
    if (!isSupportedCodePage(codePage)) {
        platform::setLastError(ERROR_INVALID_PARAMETER);
        logConversionError(L"WideToMb: Error in WideCharToMultiByte (1) conversion: ");
        return {};
    }
    return platform::utf8::encode(text);
}

namespace {
// Copies a converted text into the caller's buffer as the system's buffer
// conversions do: a capacity of 0 asks for the count; a text that does not
// fit gives 0 (ERROR_INSUFFICIENT_BUFFER); a terminator follows the text
// when there is room for it.
template <typename Char>
int copyToBuffer(const std::basic_string<Char>& text, Char* buffer, int capacity) {
    if (text.size() > static_cast<size_t>(INT32_MAX)) {
        platform::setLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    const int count = static_cast<int>(text.size());
    if (capacity == 0)
        return count;
    if (count > capacity) {
        platform::setLastError(ERROR_INSUFFICIENT_BUFFER);
        return 0;
    }
    std::memcpy(buffer, text.data(), text.size() * sizeof(Char));
    if (count < capacity)
        buffer[count] = Char{};
    return count;
}
} // namespace

int MbToWideBuf(const char* text, int length, UINT codePage, wchar_t* buffer, int capacity) {
    if (!text || length <= 0 || capacity < 0 || (capacity > 0 && !buffer) || !isSupportedCodePage(codePage)) {
        platform::setLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    return copyToBuffer(MbToWide(std::string_view(text, static_cast<size_t>(length)), codePage), buffer, capacity);
}

int WideToUtf8Buf(const wchar_t* text, int length, char* buffer, int capacity) {
    if (!text || length <= 0 || capacity < 0 || (capacity > 0 && !buffer)) {
        platform::setLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    return copyToBuffer(WideToMb(std::wstring_view(text, static_cast<size_t>(length)), CP_UTF8), buffer, capacity);
}

bool IsUtf8(const char* bytes, size_t length) {
    if (!bytes)
        return length == 0;
    return platform::utf8::isWellFormed(std::string_view(bytes, length));
}

std::u16string WideToUtf16(std::wstring_view text) {
    std::u16string out;
    out.reserve(text.size());
    for (wchar_t wc : text) {
        char32_t c = static_cast<char32_t>(wc);
        if (c > 0x10FFFF || isSurrogate(c))
            c = kReplacement;
        if (c >= 0x10000) {
            c -= 0x10000;
            out.push_back(static_cast<char16_t>(0xD800 + (c >> 10)));
            out.push_back(static_cast<char16_t>(0xDC00 + (c & 0x3FF)));
        } else {
            out.push_back(static_cast<char16_t>(c));
        }
    }
    return out;
}

std::wstring Utf16ToWide(std::u16string_view text) {
    std::wstring out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        const char16_t u = text[i];
        if (u >= 0xD800 && u <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF) {
            out.push_back(static_cast<wchar_t>(0x10000 + ((u - 0xD800) << 10) + (text[i + 1] - 0xDC00)));
            ++i;
        } else if (u >= 0xD800 && u <= 0xDFFF) {
            out.push_back(static_cast<wchar_t>(kReplacement));
        } else {
            out.push_back(static_cast<wchar_t>(u));
        }
    }
    return out;
}

std::string WideToUtf16LeBytes(std::wstring_view text) {
    const std::u16string units = WideToUtf16(text);
    std::string out;
    out.reserve(units.size() * 2);
    for (char16_t u : units) {
        out.push_back(static_cast<char>(u & 0xFF));
        out.push_back(static_cast<char>(u >> 8));
    }
    return out;
}

} // namespace convert
