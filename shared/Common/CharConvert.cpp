#include "shared/Common/CharConvert.h"

#include "platform/LastError.h"
#include "shared/Common/Utility.h"
#include "shared/Common/xlogger.h"

#include <cstdint>
#include <cstring>

namespace convert {

namespace {

constexpr char32_t kReplacement = 0xFFFD;

bool isSurrogate(char32_t c) { return c >= 0xD800 && c <= 0xDFFF; }

// Decodes one code point at bytes[i]; advances i. Ill-formed sequences give
// U+FFFD and consume one byte, as the system conversion does.
char32_t decodeOne(const unsigned char* s, size_t n, size_t& i, bool& ok) {
    const unsigned char b0 = s[i];
    ok = true;
    if (b0 < 0x80) {
        ++i;
        return b0;
    }
    int extra = 0;
    char32_t cp = 0;
    char32_t min = 0;
    if ((b0 & 0xE0) == 0xC0) { extra = 1; cp = b0 & 0x1F; min = 0x80; }
    else if ((b0 & 0xF0) == 0xE0) { extra = 2; cp = b0 & 0x0F; min = 0x800; }
    else if ((b0 & 0xF8) == 0xF0) { extra = 3; cp = b0 & 0x07; min = 0x10000; }
    else { ok = false; ++i; return kReplacement; }
    if (i + extra >= n) { ok = false; ++i; return kReplacement; }
    for (int k = 1; k <= extra; ++k) {
        const unsigned char b = s[i + k];
        if ((b & 0xC0) != 0x80) { ok = false; ++i; return kReplacement; }
        cp = (cp << 6) | (b & 0x3F);
    }
    if (cp < min || cp > 0x10FFFF || isSurrogate(cp)) { ok = false; ++i; return kReplacement; }
    i += extra + 1;
    return cp;
}

// The code pages this platform converts: UTF-8, and the ANSI code page,
// which is UTF-8 here too.
bool isSupportedCodePage(UINT codePage) { return codePage == CP_UTF8 || codePage == CP_ACP; }

void logConversionError(const wchar_t* prefix) {
    const std::wstring reason = getErrorText(platform::getLastError());
    XLOG_ERROR(log4cxx::XLogger::getLogger(L"server"), prefix << reason);
}

void appendUtf8(std::string& out, char32_t cp) {
    if (cp > 0x10FFFF || isSurrogate(cp))
        cp = kReplacement;
    if (cp < 0x80) {
        out.push_back(static_cast<char>(cp));
    } else if (cp < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else if (cp < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    }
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
    std::wstring out;
    out.reserve(text.size());
    const auto* s = reinterpret_cast<const unsigned char*>(text.data());
    size_t i = 0;
    bool ok = true;
    while (i < text.size())
        out.push_back(static_cast<wchar_t>(decodeOne(s, text.size(), i, ok)));
    return out;
}

std::string WideToMb(std::wstring_view text, UINT codePage) {
    if (text.empty())
        return {};
    if (!isSupportedCodePage(codePage)) {
        platform::setLastError(ERROR_INVALID_PARAMETER);
        logConversionError(L"WideToMb: Error in WideCharToMultiByte (1) conversion: ");
        return {};
    }
    std::string out;
    out.reserve(text.size());
    for (wchar_t c : text)
        appendUtf8(out, static_cast<char32_t>(c));
    return out;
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
    const auto* s = reinterpret_cast<const unsigned char*>(bytes);
    size_t i = 0;
    bool ok = true;
    while (i < length) {
        decodeOne(s, length, i, ok);
        if (!ok)
            return false;
    }
    return true;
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
