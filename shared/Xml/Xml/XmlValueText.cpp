#include "shared/Xml/Xml/XmlValueText.h"

#include "shared/Common/CharConvert.h"

#include <locale.h>
#include <stdlib.h>

#include <cfloat>
#include <charconv>
#include <cmath>
#include <limits>
#include <locale>
#include <sstream>

namespace RkXml::detail {

namespace {

constexpr int kDecimals = 6;

std::wstring formatWith(double value, std::chars_format form) {
    char buffer[512]; // room for the widest fixed form of a double
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value, form, kDecimals);
    if (result.ec != std::errc())
        return L"0";
    return std::wstring(buffer, result.ptr); // ASCII only
}

bool isBlank(wchar_t c) { return c == L' ' || c == L'\t' || c == L'\n' || c == L'\v' || c == L'\f' || c == L'\r'; }

struct DecimalText {
    bool negative = false;
    unsigned long long magnitude = 0;
    bool overflow = false; // the digits exceed unsigned long long
};

// Leading blanks, an optional sign, then decimal digits up to the first
// other character.
DecimalText readDecimal(const std::wstring& text) {
    DecimalText result;
    std::size_t i = 0;
    while (i < text.size() && isBlank(text[i]))
        ++i;
    if (i < text.size() && (text[i] == L'+' || text[i] == L'-')) {
        result.negative = text[i] == L'-';
        ++i;
    }
    constexpr unsigned long long kMax = std::numeric_limits<unsigned long long>::max();
    for (; i < text.size() && text[i] >= L'0' && text[i] <= L'9'; ++i) {
        const auto digit = static_cast<unsigned long long>(text[i] - L'0');
        if (result.magnitude > (kMax - digit) / 10) {
            result.overflow = true;
            continue;
        }
        result.magnitude = result.magnitude * 10 + digit;
    }
    return result;
}

template <typename T>
T parseSigned(const std::wstring& text) {
    const DecimalText d = readDecimal(text);
    const auto maxMagnitude = static_cast<unsigned long long>(std::numeric_limits<T>::max());
    if (!d.negative)
        return (d.overflow || d.magnitude > maxMagnitude) ? std::numeric_limits<T>::max() : static_cast<T>(d.magnitude);
    // The minimum's magnitude is one more than the maximum's.
    if (d.overflow || d.magnitude > maxMagnitude)
        return std::numeric_limits<T>::min();
    return static_cast<T>(-static_cast<T>(d.magnitude));
}

template <typename T>
T parseUnsigned(const std::wstring& text) {
    const DecimalText d = readDecimal(text);
    if (d.overflow || d.magnitude > std::numeric_limits<T>::max())
        return std::numeric_limits<T>::max();
    const T value = static_cast<T>(d.magnitude);
    return d.negative ? static_cast<T>(T(0) - value) : value;
}

locale_t cLocale() {
    static const locale_t locale = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
    return locale;
}

} // namespace

std::wstring formatFixed(double value) { return formatWith(value, std::chars_format::fixed); }
std::wstring formatExponent(double value) { return formatWith(value, std::chars_format::scientific); }

int parseInt(const std::wstring& text) { return parseSigned<int>(text); }
long parseLong(const std::wstring& text) { return parseSigned<long>(text); }
long long parseLongLong(const std::wstring& text) { return parseSigned<long long>(text); }
unsigned int parseUnsignedInt(const std::wstring& text) { return parseUnsigned<unsigned int>(text); }
unsigned long parseUnsignedLong(const std::wstring& text) { return parseUnsigned<unsigned long>(text); }

double parseDouble(const std::wstring& text) {
    const std::string narrow = convert::WideToUtf8(text);
    const locale_t locale = cLocale();
    if (!locale)
        return 0.0;
    return strtod_l(narrow.c_str(), nullptr, locale);
}

float parseFloat(const std::wstring& text) {
    const double value = parseDouble(text);
    if (std::isfinite(value) && std::fabs(value) > FLT_MAX)
        return value < 0 ? -HUGE_VALF : HUGE_VALF;
    return static_cast<float>(value);
}

unsigned int streamUnsignedInt(const std::wstring& text) {
    std::wistringstream stream(text);
    stream.imbue(std::locale::classic());
    unsigned int value = 0;
    stream >> value;
    return value;
}

} // namespace RkXml::detail
