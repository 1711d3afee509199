#include "platform/Nls.h"

#include "platform/LastError.h"

#include <unicode/coll.h>
#include <unicode/datefmt.h>
#include <unicode/decimfmt.h>
#include <unicode/dcfmtsym.h>
#include <unicode/gregocal.h>
#include <unicode/locid.h>
#include <unicode/normalizer2.h>
#include <unicode/numfmt.h>
#include <unicode/smpdtfmt.h>
#include <unicode/stsearch.h>
#include <unicode/timezone.h>
#include <unicode/uloc.h>
#include <unicode/unistr.h>
#include <unicode/utf16.h>

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace platform {

namespace {

// ---------------------------------------------------------------------------
// Text at the edge: wide (UTF-32) in, UTF-16 for ICU.

bool isScalarValue(wchar_t c) {
    const auto v = static_cast<long>(c);
    return v >= 0 && v <= 0x10FFFF && !(v >= 0xD800 && v <= 0xDFFF);
}

// UTF-16 form of a wide text; values that are no Unicode scalar value become
// U+FFFD. Fails (false) when the text is too long for ICU's 32-bit counts.
// offsets, when given, receives for each wide index the UTF-16 index of its
// first unit (and one more entry for the end).
bool toIcu(std::wstring_view text, icu::UnicodeString& out, std::vector<int32_t>* offsets = nullptr) {
    if (text.size() > static_cast<size_t>(INT32_MAX / 2))
        return false;
    out.remove();
    if (offsets) {
        offsets->clear();
        offsets->reserve(text.size() + 1);
    }
    for (wchar_t c : text) {
        if (offsets)
            offsets->push_back(out.length());
        out.append(static_cast<UChar32>(isScalarValue(c) ? c : 0xFFFD));
    }
    if (offsets)
        offsets->push_back(out.length());
    return true;
}

std::wstring fromIcu(const icu::UnicodeString& text) {
    std::wstring out;
    out.reserve(static_cast<size_t>(text.length()));
    for (int32_t i = 0; i < text.length();) {
        const UChar32 c = text.char32At(i);
        out.push_back(static_cast<wchar_t>(c));
        i += U16_LENGTH(c);
    }
    return out;
}

// The wide index of a UTF-16 index (offsets as toIcu fills them).
int wideIndexOf(const std::vector<int32_t>& offsets, int32_t unitIndex) {
    const auto it = std::lower_bound(offsets.begin(), offsets.end(), unitIndex);
    return static_cast<int>(it - offsets.begin());
}

template <typename T>
T fail(DWORD code, T result) {
    setLastError(code);
    return result;
}

// ---------------------------------------------------------------------------
// Locales

// The locale named by the environment: LC_ALL, else LANG. "C", "POSIX" and
// nothing mean English (United States). The code set and modifier
// ("de_DE.UTF-8@euro") are dropped. Read on every call, so a changed
// environment takes effect at once.
std::string environmentLocaleId() {
    const char* names[] = {"LC_ALL", "LANG"};
    std::string value;
    for (const char* name : names) {
        const char* v = std::getenv(name);
        if (v && *v) {
            value = v;
            break;
        }
    }
    const auto cut = value.find_first_of(".@");
    if (cut != std::string::npos)
        value.erase(cut);
    if (value.empty() || value == "C" || value == "POSIX")
        return "en_US";
    return value;
}

// The ICU locale of a locale id; false for an id that names no locale.
bool resolveLcid(LCID lcid, icu::Locale& locale) {
    if (lcid == LOCALE_USER_DEFAULT || lcid == LOCALE_SYSTEM_DEFAULT) {
        locale = icu::Locale::createCanonical(environmentLocaleId().c_str());
    } else if (lcid == LOCALE_INVARIANT) {
        locale = icu::Locale::getRoot();
        return true;
    } else {
        char id[ULOC_FULLNAME_CAPACITY] = {};
        UErrorCode status = U_ZERO_ERROR;
        const int32_t n = uloc_getLocaleForLCID(lcid, id, sizeof id, &status);
        if (U_FAILURE(status) || n <= 0)
            return false;
        locale = icu::Locale(id);
    }
    return !locale.isBogus();
}

// The ICU locale of a locale name ("en-US"); empty is the invariant locale.
bool resolveLocaleName(std::wstring_view name, icu::Locale& locale) {
    if (name.empty()) {
        locale = icu::Locale::getRoot();
        return true;
    }
    std::string tag;
    for (wchar_t c : name) {
        if (c <= 0 || c > 0x7E)
            return false;
        tag.push_back(static_cast<char>(c));
    }
    UErrorCode status = U_ZERO_ERROR;
    locale = icu::Locale::forLanguageTag(tag, status);
    return U_SUCCESS(status) && !locale.isBogus() && locale.getLanguage()[0] != '\0';
}

// ---------------------------------------------------------------------------
// Collation

constexpr DWORD kCompareFlags = NORM_IGNORECASE | NORM_IGNORENONSPACE | NORM_IGNORESYMBOLS | LINGUISTIC_IGNORECASE |
                                LINGUISTIC_IGNOREDIACRITIC | SORT_STRINGSORT;
constexpr DWORD kFindFlags = kCompareFlags | FIND_STARTSWITH | FIND_ENDSWITH | FIND_FROMSTART | FIND_FROMEND;

// A collator set up for the flags. Each thread keeps its own, one per locale
// and flag set, since building one is costly and a collator is not shared
// across threads.
const icu::Collator* collatorFor(const icu::Locale& locale, DWORD flags) {
    thread_local std::map<std::string, std::unique_ptr<icu::Collator>> cache;
    const DWORD relevant = flags & kCompareFlags & ~SORT_STRINGSORT;
    const std::string key = std::string(locale.getName()) + "|" + std::to_string(relevant);
    if (const auto found = cache.find(key); found != cache.end())
        return found->second.get();
    if (cache.size() >= 64) // callers use a handful; never let it grow unbounded
        cache.clear();
    auto& slot = cache[key];

    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::Collator> collator(icu::Collator::createInstance(locale, status));
    if (U_FAILURE(status) || !collator)
        return nullptr;
    const bool ignoreCase = (flags & (NORM_IGNORECASE | LINGUISTIC_IGNORECASE)) != 0;
    const bool ignoreMarks = (flags & (NORM_IGNORENONSPACE | LINGUISTIC_IGNOREDIACRITIC)) != 0;
    if (ignoreMarks) {
        // Primary strength ignores accents and case; keep case unless asked.
        collator->setStrength(icu::Collator::PRIMARY);
        if (!ignoreCase)
            collator->setAttribute(UCOL_CASE_LEVEL, UCOL_ON, status);
    } else if (ignoreCase) {
        collator->setStrength(icu::Collator::SECONDARY);
    }
    if (flags & NORM_IGNORESYMBOLS)
        collator->setAttribute(UCOL_ALTERNATE_HANDLING, UCOL_SHIFTED, status);
    // Canonically equivalent texts (composed and decomposed) compare equal.
    collator->setAttribute(UCOL_NORMALIZATION_MODE, UCOL_ON, status);
    if (U_FAILURE(status))
        return nullptr;
    slot = std::move(collator);
    return slot.get();
}

// ---------------------------------------------------------------------------
// Number texts

struct DecimalText {
    bool negative = false;
    std::string integer;  // digits, no leading zeros (may be empty)
    std::string fraction; // digits
};

// Reads "-1234.5": optional '-', digits, optional '.' and digits; at least one digit.
bool parseDecimalText(std::wstring_view text, DecimalText& out) {
    size_t i = 0;
    if (i < text.size() && text[i] == L'-') {
        out.negative = true;
        ++i;
    }
    bool any = false;
    for (; i < text.size() && text[i] >= L'0' && text[i] <= L'9'; ++i, any = true)
        out.integer.push_back(static_cast<char>(text[i]));
    if (i < text.size() && text[i] == L'.') {
        ++i;
        for (; i < text.size() && text[i] >= L'0' && text[i] <= L'9'; ++i, any = true)
            out.fraction.push_back(static_cast<char>(text[i]));
    }
    if (!any || i != text.size())
        return false;
    const auto firstNonZero = out.integer.find_first_not_of('0');
    out.integer.erase(0, firstNonZero == std::string::npos ? out.integer.size() : firstNonZero);
    return true;
}

// Rounds to the number of fraction digits, half away from zero.
void roundDecimal(DecimalText& value, size_t digits) {
    if (value.fraction.size() <= digits) {
        value.fraction.append(digits - value.fraction.size(), '0');
        return;
    }
    const bool up = value.fraction[digits] >= '5';
    value.fraction.erase(digits);
    if (!up)
        return;
    std::string all = value.integer + value.fraction;
    int i = static_cast<int>(all.size()) - 1;
    for (; i >= 0 && all[static_cast<size_t>(i)] == '9'; --i)
        all[static_cast<size_t>(i)] = '0';
    if (i >= 0)
        ++all[static_cast<size_t>(i)];
    else
        all.insert(all.begin(), '1');
    value.integer = all.substr(0, all.size() - digits);
    value.fraction = all.substr(all.size() - digits);
}

// Group sizes of the record's encoding: 3 -> {3} repeating, 32 -> {3, 2}
// with 2 repeating, 30 -> {3} not repeating, 0 -> no grouping.
void decodeGrouping(UINT grouping, std::vector<int>& sizes, bool& repeatLast) {
    sizes.clear();
    repeatLast = true;
    if (grouping == 0)
        return;
    if (grouping % 10 == 0) {
        repeatLast = false;
        grouping /= 10;
    }
    std::string digits = std::to_string(grouping);
    for (char d : digits)
        if (d != '0')
            sizes.push_back(d - '0');
}

std::wstring groupDigits(const std::string& integer, UINT grouping, std::wstring_view separator) {
    std::vector<int> sizes;
    bool repeatLast = true;
    decodeGrouping(grouping, sizes, repeatLast);
    // Split from the right into groups, then write from the left.
    std::vector<std::string> groups;
    size_t end = integer.size();
    size_t g = 0;
    while (end > 0) {
        int size = 0;
        if (g < sizes.size())
            size = sizes[g];
        else if (repeatLast && !sizes.empty())
            size = sizes.back();
        if (size <= 0 || static_cast<size_t>(size) >= end) {
            groups.push_back(integer.substr(0, end));
            break;
        }
        groups.push_back(integer.substr(end - static_cast<size_t>(size), static_cast<size_t>(size)));
        end -= static_cast<size_t>(size);
        ++g;
    }
    std::wstring out;
    for (auto it = groups.rbegin(); it != groups.rend(); ++it) {
        if (it != groups.rbegin())
            out.append(separator);
        out.append(it->begin(), it->end());
    }
    return out;
}

// ---------------------------------------------------------------------------
// Locale values through ICU's number format of the locale

std::unique_ptr<icu::DecimalFormat> decimalFormatOf(const icu::Locale& locale) {
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::NumberFormat> nf(icu::NumberFormat::createInstance(locale, status));
    if (U_FAILURE(status) || !nf)
        return nullptr;
    auto* df = dynamic_cast<icu::DecimalFormat*>(nf.get());
    if (!df)
        return nullptr;
    nf.release();
    return std::unique_ptr<icu::DecimalFormat>(df);
}

std::wstring groupingText(const icu::DecimalFormat& df) {
    if (!df.isGroupingUsed() || df.getGroupingSize() <= 0)
        return L"0;0";
    const int primary = df.getGroupingSize();
    const int secondary = df.getSecondaryGroupingSize();
    std::wstring text = std::to_wstring(primary);
    if (secondary > 0 && secondary != primary)
        text += L";" + std::to_wstring(secondary);
    return text + L";0";
}

bool isMinusSign(UChar32 c) { return c == u'-' || c == 0x2212 || c == 0x2012 || c == 0x2013; }

// The negative-number pattern: 0 "(1.1)", 1 "-1.1", 2 "- 1.1", 3 "1.1-", 4 "1.1 -".
int negativeOrder(const icu::DecimalFormat& df) {
    icu::UnicodeString prefix;
    icu::UnicodeString suffix;
    df.getNegativePrefix(prefix);
    df.getNegativeSuffix(suffix);
    if (prefix.startsWith(u"("))
        return 0;
    if (!suffix.isEmpty() && isMinusSign(suffix.char32At(suffix.length() - 1)))
        return suffix.length() > 1 ? 4 : 3;
    if (prefix.length() > 1 && isMinusSign(prefix.char32At(0)))
        return 2;
    return 1;
}

std::optional<std::wstring> numberLocaleInfo(const icu::Locale& locale, LCTYPE type) {
    const auto df = decimalFormatOf(locale);
    if (!df)
        return fail(ERROR_INVALID_PARAMETER, std::optional<std::wstring>());
    const icu::DecimalFormatSymbols* symbols = df->getDecimalFormatSymbols();
    switch (type) {
    case LOCALE_SDECIMAL:
        return fromIcu(symbols->getSymbol(icu::DecimalFormatSymbols::kDecimalSeparatorSymbol));
    case LOCALE_STHOUSAND:
        return fromIcu(symbols->getSymbol(icu::DecimalFormatSymbols::kGroupingSeparatorSymbol));
    case LOCALE_SGROUPING:
        return groupingText(*df);
    case LOCALE_IDIGITS:
        // Locale number formats written for people show two decimals.
        return std::wstring(L"2");
    case LOCALE_ILZERO:
        return std::wstring(df->getMinimumIntegerDigits() > 0 ? L"1" : L"0");
    case LOCALE_INEGNUMBER:
        return std::to_wstring(negativeOrder(*df));
    default:
        return fail(ERROR_INVALID_FLAGS, std::optional<std::wstring>());
    }
}

// The locale's own number record, with buffers for its separators.
struct LocaleNumberFormat {
    NUMBERFMTW record;
    std::wstring decimal;
    std::wstring thousand;
};

bool localeNumberFormat(const icu::Locale& locale, LocaleNumberFormat& out) {
    const auto df = decimalFormatOf(locale);
    if (!df)
        return false;
    const icu::DecimalFormatSymbols* symbols = df->getDecimalFormatSymbols();
    out.decimal = fromIcu(symbols->getSymbol(icu::DecimalFormatSymbols::kDecimalSeparatorSymbol));
    out.thousand = fromIcu(symbols->getSymbol(icu::DecimalFormatSymbols::kGroupingSeparatorSymbol));
    out.record.NumDigits = 2;
    out.record.LeadingZero = df->getMinimumIntegerDigits() > 0 ? 1 : 0;
    // The record's encoding of the grouping text "p;s;0" is ps; "p;0" is p.
    if (!df->isGroupingUsed() || df->getGroupingSize() <= 0) {
        out.record.Grouping = 0;
    } else {
        const int primary = df->getGroupingSize();
        const int secondary = df->getSecondaryGroupingSize();
        out.record.Grouping = static_cast<UINT>(secondary > 0 && secondary != primary ? primary * 10 + secondary
                                                                                      : primary);
    }
    out.record.NegativeOrder = static_cast<UINT>(negativeOrder(*df));
    out.record.lpDecimalSep = out.decimal.c_str();
    out.record.lpThousandSep = out.thousand.c_str();
    return true;
}

std::wstring formatWithRecord(DecimalText value, const NUMBERFMTW& format) {
    roundDecimal(value, format.NumDigits);
    const bool isZero = value.integer.find_first_not_of('0') == std::string::npos &&
                        value.fraction.find_first_not_of('0') == std::string::npos;
    std::wstring number;
    if (value.integer.empty()) {
        if (format.LeadingZero || format.NumDigits == 0)
            number = L"0";
    } else {
        number = groupDigits(value.integer, format.Grouping, format.lpThousandSep);
    }
    if (format.NumDigits > 0) {
        number.append(format.lpDecimalSep);
        number.append(value.fraction.begin(), value.fraction.end());
    }
    if (!value.negative || isZero)
        return number;
    switch (format.NegativeOrder) {
    case 0: return L"(" + number + L")";
    case 2: return L"- " + number;
    case 3: return number + L"-";
    case 4: return number + L" -";
    default: return L"-" + number;
    }
}

// ---------------------------------------------------------------------------
// Dates and times

bool isLeapYear(int year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

bool isValidDate(const SYSTEMTIME& t) {
    static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (t.wYear < 1601 || t.wYear > 30827 || t.wMonth < 1 || t.wMonth > 12 || t.wDay < 1)
        return false;
    const int days = kDays[t.wMonth - 1] + (t.wMonth == 2 && isLeapYear(t.wYear) ? 1 : 0);
    return t.wDay <= days;
}

bool isValidTime(const SYSTEMTIME& t) {
    return t.wHour < 24 && t.wMinute < 60 && t.wSecond < 60 && t.wMilliseconds < 1000;
}

// The fields taken as they are (no zone conversion): the instant of those
// fields in GMT, formatted in GMT.
bool toUDate(const SYSTEMTIME& t, UDate& date) {
    UErrorCode status = U_ZERO_ERROR;
    icu::GregorianCalendar calendar(icu::TimeZone::getGMT()->clone(), status);
    if (U_FAILURE(status))
        return false;
    calendar.clear();
    calendar.set(t.wYear, t.wMonth - 1, t.wDay, t.wHour, t.wMinute, t.wSecond);
    calendar.set(UCAL_MILLISECOND, t.wMilliseconds);
    date = calendar.getTime(status);
    return U_SUCCESS(status);
}

// Formats with the locale's pattern of the style; fix rewrites the pattern.
std::optional<std::wstring> formatDateTime(const icu::Locale& locale, const SYSTEMTIME& time, bool dateNotTime,
                                           icu::DateFormat::EStyle style) {
    UDate date = 0;
    if (!toUDate(time, date))
        return fail(ERROR_INVALID_PARAMETER, std::optional<std::wstring>());
    std::unique_ptr<icu::DateFormat> format(dateNotTime ? icu::DateFormat::createDateInstance(style, locale)
                                                        : icu::DateFormat::createTimeInstance(style, locale));
    auto* simple = dynamic_cast<icu::SimpleDateFormat*>(format.get());
    if (!simple)
        return fail(ERROR_INVALID_PARAMETER, std::optional<std::wstring>());
    if (dateNotTime) {
        // Short dates show the full year ("M/d/yy" -> "M/d/y").
        icu::UnicodeString pattern;
        simple->toPattern(pattern);
        icu::UnicodeString fixed;
        for (int32_t i = 0; i < pattern.length();) {
            if (pattern[i] == u'\'') { // quoted literal: copy to the closing quote
                const int32_t close = pattern.indexOf(u'\'', i + 1);
                const int32_t end = close < 0 ? pattern.length() : close + 1;
                fixed.append(pattern, i, end - i);
                i = end;
            } else if (pattern[i] == u'y') {
                while (i < pattern.length() && pattern[i] == u'y')
                    ++i;
                fixed.append(u'y');
            } else {
                fixed.append(pattern[i++]);
            }
        }
        simple->applyPattern(fixed);
    }
    simple->setTimeZone(*icu::TimeZone::getGMT());
    icu::UnicodeString text;
    simple->format(date, text);
    std::wstring out = fromIcu(text);
    if (!dateNotTime) {
        // Some locales put a narrow no-break space before the day period;
        // times are shown with a plain blank.
        for (auto& c : out)
            if (c == 0x202F || c == 0x00A0)
                c = L' ';
    }
    return out;
}

} // namespace

// ---------------------------------------------------------------------------

int compareStringEx(std::wstring_view localeName, DWORD flags, std::wstring_view a, std::wstring_view b) {
    if (flags & ~kCompareFlags)
        return fail(ERROR_INVALID_FLAGS, 0);
    icu::Locale locale;
    if (!resolveLocaleName(localeName, locale))
        return fail(ERROR_INVALID_PARAMETER, 0);
    const icu::Collator* collator = collatorFor(locale, flags);
    icu::UnicodeString ua;
    icu::UnicodeString ub;
    if (!collator || !toIcu(a, ua) || !toIcu(b, ub))
        return fail(ERROR_INVALID_PARAMETER, 0);
    UErrorCode status = U_ZERO_ERROR;
    const UCollationResult result = collator->compare(ua, ub, status);
    if (U_FAILURE(status))
        return fail(ERROR_INVALID_PARAMETER, 0);
    setLastError(ERROR_SUCCESS);
    return result == UCOL_LESS ? CSTR_LESS_THAN : result == UCOL_EQUAL ? CSTR_EQUAL : CSTR_GREATER_THAN;
}

int findNlsStringEx(std::wstring_view localeName, DWORD flags, std::wstring_view source, std::wstring_view value,
                    int* foundLength) {
    if (flags & ~kFindFlags)
        return fail(ERROR_INVALID_FLAGS, -1);
    const DWORD where = flags & (FIND_STARTSWITH | FIND_ENDSWITH | FIND_FROMSTART | FIND_FROMEND);
    if (where != 0 && (where & (where - 1)) != 0) // at most one position flag
        return fail(ERROR_INVALID_FLAGS, -1);
    icu::Locale locale;
    if (!resolveLocaleName(localeName, locale))
        return fail(ERROR_INVALID_PARAMETER, -1);
    if (source.size() > static_cast<size_t>(INT_MAX / 2) || value.size() > static_cast<size_t>(INT_MAX / 2))
        return fail(ERROR_INVALID_PARAMETER, -1);

    const bool fromEnd = where == FIND_FROMEND || where == FIND_ENDSWITH;
    if (value.empty()) {
        if (foundLength)
            *foundLength = 0;
        setLastError(ERROR_SUCCESS);
        return fromEnd ? static_cast<int>(source.size()) : 0;
    }

    const icu::Collator* shared = collatorFor(locale, flags);
    icu::UnicodeString text;
    icu::UnicodeString pattern;
    std::vector<int32_t> offsets;
    if (!shared || !toIcu(source, text, &offsets) || !toIcu(value, pattern))
        return fail(ERROR_INVALID_PARAMETER, -1);
    // The search object changes its collator's settings: give it a copy.
    std::unique_ptr<icu::Collator> copy(shared->clone());
    auto* collator = dynamic_cast<icu::RuleBasedCollator*>(copy.get());
    if (!collator)
        return fail(ERROR_INVALID_PARAMETER, -1);
    UErrorCode status = U_ZERO_ERROR;
    icu::StringSearch search(pattern, text, collator, nullptr, status);
    if (U_FAILURE(status))
        return fail(ERROR_INVALID_PARAMETER, -1);
    if (where == FIND_ENDSWITH)
        search.setAttribute(USEARCH_OVERLAP, USEARCH_ON, status);
    const int32_t start = fromEnd ? search.last(status) : search.first(status);
    if (U_FAILURE(status))
        return fail(ERROR_INVALID_PARAMETER, -1);
    setLastError(ERROR_SUCCESS);
    if (start == USEARCH_DONE)
        return -1;
    const int32_t end = start + search.getMatchedLength();
    if (where == FIND_STARTSWITH && start != 0)
        return -1;
    if (where == FIND_ENDSWITH && end != text.length())
        return -1;
    const int wideStart = wideIndexOf(offsets, start);
    if (foundLength)
        *foundLength = wideIndexOf(offsets, end) - wideStart;
    return wideStart;
}

std::optional<std::wstring> normalizeString(NormForm form, std::wstring_view text) {
    for (wchar_t c : text)
        if (!isScalarValue(c))
            return fail(ERROR_NO_UNICODE_TRANSLATION, std::optional<std::wstring>());
    icu::UnicodeString source;
    if (!toIcu(text, source))
        return fail(ERROR_INVALID_PARAMETER, std::optional<std::wstring>());
    UErrorCode status = U_ZERO_ERROR;
    const icu::Normalizer2* normalizer = nullptr;
    switch (form) {
    case NormForm::C: normalizer = icu::Normalizer2::getNFCInstance(status); break;
    case NormForm::D: normalizer = icu::Normalizer2::getNFDInstance(status); break;
    case NormForm::KC: normalizer = icu::Normalizer2::getNFKCInstance(status); break;
    case NormForm::KD: normalizer = icu::Normalizer2::getNFKDInstance(status); break;
    }
    if (U_FAILURE(status) || !normalizer)
        return fail(ERROR_INVALID_PARAMETER, std::optional<std::wstring>());
    const icu::UnicodeString result = normalizer->normalize(source, status);
    if (U_FAILURE(status))
        return fail(ERROR_INVALID_PARAMETER, std::optional<std::wstring>());
    setLastError(ERROR_SUCCESS);
    return fromIcu(result);
}

std::optional<std::wstring> getLocaleInfo(LCID lcid, LCTYPE type) {
    icu::Locale locale;
    if (!resolveLcid(lcid, locale))
        return fail(ERROR_INVALID_PARAMETER, std::optional<std::wstring>());
    if (type == LOCALE_SENGCOUNTRY) {
        icu::UnicodeString name;
        locale.getDisplayCountry(icu::Locale::getEnglish(), name);
        if (name.isEmpty())
            return fail(ERROR_INVALID_PARAMETER, std::optional<std::wstring>());
        setLastError(ERROR_SUCCESS);
        return fromIcu(name);
    }
    auto value = numberLocaleInfo(locale, type);
    if (value)
        setLastError(ERROR_SUCCESS);
    return value;
}

std::optional<std::wstring> getDateFormat(LCID lcid, DWORD flags, const SYSTEMTIME& time) {
    if (flags != 0)
        return fail(ERROR_INVALID_FLAGS, std::optional<std::wstring>());
    icu::Locale locale;
    if (!resolveLcid(lcid, locale) || !isValidDate(time))
        return fail(ERROR_INVALID_PARAMETER, std::optional<std::wstring>());
    auto text = formatDateTime(locale, time, true, icu::DateFormat::kShort);
    if (text)
        setLastError(ERROR_SUCCESS);
    return text;
}

std::optional<std::wstring> getTimeFormat(LCID lcid, DWORD flags, const SYSTEMTIME& time) {
    if (flags & ~TIME_NOSECONDS)
        return fail(ERROR_INVALID_FLAGS, std::optional<std::wstring>());
    icu::Locale locale;
    if (!resolveLcid(lcid, locale) || !isValidTime(time))
        return fail(ERROR_INVALID_PARAMETER, std::optional<std::wstring>());
    // The date part is irrelevant to the text; a fixed valid day keeps the
    // calendar happy whatever the caller left in it.
    SYSTEMTIME t = time;
    t.wYear = 2000;
    t.wMonth = 1;
    t.wDay = 1;
    auto text = formatDateTime(locale, t, false,
                               (flags & TIME_NOSECONDS) ? icu::DateFormat::kShort : icu::DateFormat::kMedium);
    if (text)
        setLastError(ERROR_SUCCESS);
    return text;
}

std::optional<std::wstring> getNumberFormat(LCID lcid, DWORD flags, std::wstring_view value, const NUMBERFMTW* format) {
    if (flags != 0)
        return fail(ERROR_INVALID_FLAGS, std::optional<std::wstring>());
    DecimalText number;
    if (!parseDecimalText(value, number))
        return fail(ERROR_INVALID_PARAMETER, std::optional<std::wstring>());
    LocaleNumberFormat own;
    if (!format) {
        icu::Locale locale;
        if (!resolveLcid(lcid, locale) || !localeNumberFormat(locale, own))
            return fail(ERROR_INVALID_PARAMETER, std::optional<std::wstring>());
        format = &own.record;
    }
    if (!format->lpDecimalSep || !format->lpThousandSep || format->NumDigits > 9 || format->NegativeOrder > 4)
        return fail(ERROR_INVALID_PARAMETER, std::optional<std::wstring>());
    setLastError(ERROR_SUCCESS);
    return formatWithRecord(std::move(number), *format);
}

std::optional<std::wstring> getCurrencyFormat(LCID lcid, DWORD flags, std::wstring_view value) {
    if (flags != 0)
        return fail(ERROR_INVALID_FLAGS, std::optional<std::wstring>());
    DecimalText number;
    icu::Locale locale;
    if (!parseDecimalText(value, number) || !resolveLcid(lcid, locale))
        return fail(ERROR_INVALID_PARAMETER, std::optional<std::wstring>());
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::NumberFormat> nf(icu::NumberFormat::createCurrencyInstance(locale, status));
    if (U_FAILURE(status) || !nf)
        return fail(ERROR_INVALID_PARAMETER, std::optional<std::wstring>());
    nf->setRoundingMode(icu::NumberFormat::kRoundHalfUp);
    std::string digits = number.negative ? "-" : "";
    digits += number.integer.empty() ? "0" : number.integer;
    if (!number.fraction.empty())
        digits += "." + number.fraction;
    icu::UnicodeString text;
    nf->format(icu::StringPiece(digits), text, nullptr, status);
    if (U_FAILURE(status))
        return fail(ERROR_INVALID_PARAMETER, std::optional<std::wstring>());
    setLastError(ERROR_SUCCESS);
    return fromIcu(text);
}

} // namespace platform

namespace platform {

namespace {

// One shown value of a byte size: scaled / 10^decimals units of 1024^unit.
struct ByteSizeFigure {
    unsigned unit = 1;
    unsigned decimals = 2;
    std::uint64_t scaled = 0;
};

// The size in the unit with the decimals, rounded or cut to a whole number.
std::uint64_t scaleByteSize(std::uint64_t size, unsigned unit, unsigned decimals, bool round) {
    static constexpr unsigned kPowersOfTen[] = {1, 10, 100};
    const unsigned __int128 divisor = static_cast<unsigned __int128>(1) << (10 * unit);
    const unsigned __int128 numerator = static_cast<unsigned __int128>(size) * kPowersOfTen[decimals];
    unsigned __int128 scaled = numerator / divisor;
    if (round && (numerator % divisor) * 2 >= divisor)
        ++scaled;
    return static_cast<std::uint64_t>(scaled);
}

ByteSizeFigure byteSizeFigure(std::uint64_t size, bool round) {
    constexpr unsigned kLargestUnit = 6; // EB
    ByteSizeFigure figure;
    while (figure.unit < kLargestUnit && (size >> (10 * figure.unit)) >= 1000)
        ++figure.unit;
    const std::uint64_t whole = size >> (10 * figure.unit);
    figure.decimals = whole < 10 ? 2 : whole < 100 ? 1 : 0;
    figure.scaled = scaleByteSize(size, figure.unit, figure.decimals, round);
    // Rounding up may add a fourth digit (9.996 -> 10.00): show one decimal
    // fewer, or move to the next unit once no decimals are left.
    while (figure.scaled >= 1000) {
        if (figure.decimals > 0) {
            --figure.decimals;
        } else if (figure.unit < kLargestUnit) {
            ++figure.unit;
            figure.decimals = 2;
        } else {
            break;
        }
        figure.scaled = scaleByteSize(size, figure.unit, figure.decimals, round);
    }
    return figure;
}

} // namespace

std::optional<std::wstring> strFormatByteSizeEx(std::uint64_t size, DWORD flags) {
    if (flags != SFBS_FLAGS_ROUND_TO_NEAREST_DISPLAYED_DIGIT && flags != SFBS_FLAGS_TRUNCATE_UNDISPLAYED_DECIMAL_DIGITS)
        return fail(ERROR_INVALID_FLAGS, std::optional<std::wstring>());
    if (size < 1024) {
        setLastError(ERROR_SUCCESS);
        return std::to_wstring(size) + L" bytes";
    }
    const auto decimal = getLocaleInfo(LOCALE_USER_DEFAULT, LOCALE_SDECIMAL);
    if (!decimal)
        return std::nullopt;
    static constexpr const wchar_t* kUnits[] = {L"", L"KB", L"MB", L"GB", L"TB", L"PB", L"EB"};
    const ByteSizeFigure figure = byteSizeFigure(size, flags == SFBS_FLAGS_ROUND_TO_NEAREST_DISPLAYED_DIGIT);
    std::wstring digits = std::to_wstring(figure.scaled);
    if (figure.decimals > 0) {
        if (digits.size() <= figure.decimals)
            digits.insert(0, figure.decimals + 1 - digits.size(), L'0');
        digits.insert(digits.size() - figure.decimals, *decimal);
    }
    setLastError(ERROR_SUCCESS);
    return digits + L" " + kUnits[figure.unit];
}

} // namespace platform
