#include "platform/Utf8.h"

namespace platform::utf8 {

char32_t decodeOne(std::string_view text, std::size_t& pos, bool& wellFormed) {
    const auto lead = static_cast<unsigned char>(text[pos]);
    wellFormed = true;
    if (lead < 0x80) {
        ++pos;
        return lead;
    }
    std::size_t extra = 0;
    char32_t cp = 0;
    char32_t minimum = 0;
    if ((lead & 0xE0) == 0xC0) {
        extra = 1, cp = lead & 0x1F, minimum = 0x80;
    } else if ((lead & 0xF0) == 0xE0) {
        extra = 2, cp = lead & 0x0F, minimum = 0x800;
    } else if ((lead & 0xF8) == 0xF0) {
        extra = 3, cp = lead & 0x07, minimum = 0x10000;
    } else {
        wellFormed = false;
        ++pos;
        return kReplacement;
    }
    if (text.size() - pos - 1 < extra) {
        wellFormed = false;
        ++pos;
        return kReplacement;
    }
    for (std::size_t k = 1; k <= extra; ++k) {
        const auto cont = static_cast<unsigned char>(text[pos + k]);
        if ((cont & 0xC0) != 0x80) {
            wellFormed = false;
            ++pos;
            return kReplacement;
        }
        cp = (cp << 6) | (cont & 0x3F);
    }
    if (cp < minimum || !isScalarValue(cp)) {
        wellFormed = false;
        ++pos;
        return kReplacement;
    }
    pos += extra + 1;
    return cp;
}

void appendEncoded(std::string& out, char32_t cp) {
    if (!isScalarValue(cp))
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

std::wstring decode(std::string_view text) {
    std::wstring out;
    out.reserve(text.size());
    std::size_t pos = 0;
    bool wellFormed = true;
    while (pos < text.size())
        out.push_back(static_cast<wchar_t>(decodeOne(text, pos, wellFormed)));
    return out;
}

std::string encode(std::wstring_view text) {
    std::string out;
    out.reserve(text.size());
    for (wchar_t c : text)
        appendEncoded(out, static_cast<char32_t>(c));
    return out;
}

bool decodeStrict(std::string_view text, std::wstring& out) {
    out.clear();
    out.reserve(text.size());
    std::size_t pos = 0;
    bool wellFormed = true;
    while (pos < text.size()) {
        const char32_t cp = decodeOne(text, pos, wellFormed);
        if (!wellFormed)
            return false;
        out.push_back(static_cast<wchar_t>(cp));
    }
    return true;
}

bool encodeStrict(std::wstring_view text, std::string& out) {
    out.clear();
    out.reserve(text.size());
    for (wchar_t c : text) {
        const auto cp = static_cast<std::uint32_t>(c);
        if (!isScalarValue(cp))
            return false;
        appendEncoded(out, cp);
    }
    return true;
}

bool isWellFormed(std::string_view text) {
    std::size_t pos = 0;
    bool wellFormed = true;
    while (pos < text.size()) {
        decodeOne(text, pos, wellFormed);
        if (!wellFormed)
            return false;
    }
    return true;
}

} // namespace platform::utf8
