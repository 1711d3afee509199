#include "shared/Common/NumberFormat.h"

#include "shared/Common/CharConvert.h"
#include "shared/Common/StringUtil.h"

#include <cwchar>
#include <optional>

namespace {

// The "%.2f" text of a real number is written into this many characters,
// terminator included.
constexpr std::size_t kRealBufferSize = 16;
// Byte-size texts fit this many characters, terminator included.
constexpr std::size_t kByteSizeBufferSize = 32;
// The record's grouping holds at most this many group sizes.
constexpr int kMaxGroupingDigits = 8;

// The record's grouping number of a locale grouping text: its digits 1-9 in
// order ("3;2;0" -> 32); a text that does not end in "0" repeats no group,
// which the record marks by a trailing zero ("3" -> 30).
UINT groupingFromText(std::wstring_view text) {
    UINT grouping = 0;
    int digits = 0;
    for (wchar_t c : text) {
        if (c >= L'1' && c <= L'9' && digits < kMaxGroupingDigits) {
            grouping = grouping * 10 + static_cast<UINT>(c - L'0');
            ++digits;
        }
    }
    if (text.empty() || text.back() != L'0')
        grouping *= 10;
    return grouping;
}

// A numeric locale value read as wcstoul does in automatic base.
std::optional<UINT> readNumericValue(LCTYPE type) {
    const auto text = platform::getLocaleInfo(LOCALE_SYSTEM_DEFAULT, type);
    if (!text)
        return std::nullopt;
    return static_cast<UINT>(std::wcstoul(text->c_str(), nullptr, 0));
}

// The two-decimal text of a value; empty when it needs more room than the
// fixed buffer has.
std::optional<std::wstring> twoDecimals(double value) {
    wchar_t buffer[kRealBufferSize] = {};
    const int written = std::swprintf(buffer, kRealBufferSize, L"%.2f", value);
    if (written < 0 || static_cast<std::size_t>(written) >= kRealBufferSize)
        return std::nullopt;
    return std::wstring(buffer, static_cast<std::size_t>(written));
}

// The count a formatting call reports: the text and its terminator, or 0.
int countOf(const std::optional<std::wstring>& text, std::wstring& out) {
    if (!text)
        return 0;
    out = *text;
    return static_cast<int>(text->size() + 1);
}

} // namespace

std::string formatWithThousandsSeparators(std::uint64_t value, std::string unit) {
    const std::string digits = std::to_string(value);
    std::string grouped;
    grouped.reserve(digits.size() + digits.size() / 3 + 1 + unit.size());
    for (std::size_t i = 0; i < digits.size(); ++i) {
        if (i > 0 && (digits.size() - i) % 3 == 0)
            grouped.push_back(',');
        grouped.push_back(digits[i]);
    }
    grouped.push_back(' ');
    grouped += std::move(unit);
    return grouped;
}

std::string formatByteSize(std::uint64_t bytes) {
    const auto text = platform::strFormatByteSizeEx(bytes, SFBS_FLAGS_ROUND_TO_NEAREST_DISPLAYED_DIGIT);
    if (!text || text->size() >= kByteSizeBufferSize)
        return std::string();
    return convert::WideToUtf8(*text);
}

// ---------------------------------------------------------------------------

CNumberFormat::CNumberFormat() : m_thousandSeparator(1, L'\0'), m_decimalSeparator(1, L'\0') { pointAtBuffers(); }

void CNumberFormat::pointAtBuffers() {
    lpThousandSep = m_thousandSeparator.data();
    lpDecimalSep = m_decimalSeparator.data();
}

bool CNumberFormat::readSeparator(LCTYPE type, std::vector<wchar_t>& buffer) {
    const auto text = platform::getLocaleInfo(LOCALE_SYSTEM_DEFAULT, type);
    if (!text)
        return false;
    buffer.assign(text->begin(), text->end());
    buffer.push_back(L'\0');
    return true;
}

bool CNumberFormat::initFromSystemLocale() {
    bool complete = true;
    const auto readNumber = [&complete](LCTYPE type, UINT& field) {
        if (const auto value = readNumericValue(type))
            field = *value;
        else
            complete = false;
    };
    readNumber(LOCALE_IDIGITS, NumDigits);
    readNumber(LOCALE_ILZERO, LeadingZero);
    readNumber(LOCALE_INEGNUMBER, NegativeOrder);
    if (const auto grouping = platform::getLocaleInfo(LOCALE_SYSTEM_DEFAULT, LOCALE_SGROUPING))
        Grouping = groupingFromText(*grouping);
    else
        complete = false;
    complete = readSeparator(LOCALE_STHOUSAND, m_thousandSeparator) && complete;
    complete = readSeparator(LOCALE_SDECIMAL, m_decimalSeparator) && complete;
    pointAtBuffers();
    return complete;
}

int CNumberFormat::formatNumber(std::wstring_view number, std::wstring& out, LCID locale) const {
    return countOf(platform::getNumberFormat(locale, 0, number, this), out);
}

int CNumberFormat::formatNumberSystem(std::wstring_view number, std::wstring& out) const {
    return formatNumber(number, out, LOCALE_SYSTEM_DEFAULT);
}

int CNumberFormat::formatReal(double value, std::wstring& out) const {
    const auto text = twoDecimals(value);
    return text ? formatNumberSystem(*text, out) : 0;
}

int CNumberFormat::formatUInt64(std::uint64_t value, std::wstring& out, LCID locale) const {
    return formatNumber(toWideString(value), out, locale);
}

std::string CNumberFormat::formatUInt64A(std::uint64_t value, LCID locale) const {
    std::wstring text;
    if (formatUInt64(value, text, locale) <= 0)
        return std::string();
    return convert::WideToMb(text, CP_ACP);
}

int CNumberFormat::formatCurrency(double value, std::wstring& out, LCID locale) const {
    const auto text = twoDecimals(value);
    return text ? countOf(platform::getCurrencyFormat(locale, 0, *text), out) : 0;
}

std::wstring CNumberFormat::formatCurrencyText(double value, LCID locale) const {
    std::wstring text;
    return formatCurrency(value, text, locale) > 0 ? text : std::wstring();
}
