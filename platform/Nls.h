#pragma once
// National-language services over ICU: locale-aware comparison and search,
// Unicode normalisation, and the locale's date, time, number and currency
// formats and locale values. Wide text is UTF-32 here; ICU works on UTF-16,
// so every function converts at its edge. Failures return 0, -1 or an empty
// optional as documented and set the thread's last error
// (platform::getLastError).

#include "platform/SystemTime.h"
#include "platform/Win32Types.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

using LCID = DWORD;
using LCTYPE = DWORD;

// Locale ids. The user and system defaults are both the locale the
// environment names (LC_ALL, else LANG; "C", "POSIX" or none mean English
// (United States)); other ids are Windows language ids (0x0409 English
// (United States), 0x0407 German (Germany)...).
constexpr LCID LOCALE_USER_DEFAULT = 0x0400;
constexpr LCID LOCALE_SYSTEM_DEFAULT = 0x0800;
constexpr LCID LOCALE_INVARIANT = 0x007F;

// The invariant locale's name.
inline constexpr std::wstring_view LOCALE_NAME_INVARIANT = L"";

// Comparison flags (compareStringEx and, where they apply, findNlsStringEx).
constexpr DWORD NORM_IGNORECASE = 0x00000001;
constexpr DWORD NORM_IGNORENONSPACE = 0x00000002;
constexpr DWORD NORM_IGNORESYMBOLS = 0x00000004;
constexpr DWORD LINGUISTIC_IGNORECASE = 0x00000010;
constexpr DWORD LINGUISTIC_IGNOREDIACRITIC = 0x00000020;
constexpr DWORD SORT_STRINGSORT = 0x00001000;

// Where findNlsStringEx looks.
constexpr DWORD FIND_STARTSWITH = 0x00100000;
constexpr DWORD FIND_ENDSWITH = 0x00200000;
constexpr DWORD FIND_FROMSTART = 0x00400000;
constexpr DWORD FIND_FROMEND = 0x00800000;

// compareStringEx results; 0 is failure.
constexpr int CSTR_LESS_THAN = 1;
constexpr int CSTR_EQUAL = 2;
constexpr int CSTR_GREATER_THAN = 3;

// Time format flag.
constexpr DWORD TIME_NOSECONDS = 0x00000002;

// Byte-size text flags: exactly one of them.
constexpr DWORD SFBS_FLAGS_ROUND_TO_NEAREST_DISPLAYED_DIGIT = 0x00000001;
constexpr DWORD SFBS_FLAGS_TRUNCATE_UNDISPLAYED_DECIMAL_DIGITS = 0x00000002;

// Locale values that getLocaleInfo knows.
constexpr LCTYPE LOCALE_IDIGITS = 0x00000011;     // digits after the decimal separator
constexpr LCTYPE LOCALE_ILZERO = 0x00000012;      // 1: leading zero before the separator
constexpr LCTYPE LOCALE_INEGNUMBER = 0x00001010;  // negative-number pattern 0-4
constexpr LCTYPE LOCALE_SDECIMAL = 0x0000000E;    // decimal separator
constexpr LCTYPE LOCALE_STHOUSAND = 0x0000000F;   // thousands separator
constexpr LCTYPE LOCALE_SGROUPING = 0x00000010;   // digit grouping, e.g. "3;0" or "3;2;0"
constexpr LCTYPE LOCALE_SENGCOUNTRY = 0x00001002; // English name of the country

// A number format record (the locale's own when none is given).
struct NUMBERFMTW {
    UINT NumDigits = 0;
    UINT LeadingZero = 0;
    UINT Grouping = 0; // "3;0" -> 3, "3;2;0" -> 32, "3" -> 30
    const wchar_t* lpDecimalSep = nullptr;
    const wchar_t* lpThousandSep = nullptr;
    UINT NegativeOrder = 0;
};

enum class NormForm { C, D, KC, KD };

namespace platform {

// Compares two texts under the named locale (empty: invariant). Returns
// CSTR_LESS_THAN, CSTR_EQUAL or CSTR_GREATER_THAN; 0 with
// ERROR_INVALID_FLAGS for unknown flags or ERROR_INVALID_PARAMETER for an
// unknown locale.
int compareStringEx(std::wstring_view localeName, DWORD flags, std::wstring_view a, std::wstring_view b);

// Looks for `value` in `source` under the named locale and flags. Returns
// the index of the first (FIND_FROMEND: last) match, in wide characters, and
// its length through foundLength; -1 when not found (last error
// ERROR_SUCCESS) or on failure (ERROR_INVALID_FLAGS, ERROR_INVALID_PARAMETER).
int findNlsStringEx(std::wstring_view localeName, DWORD flags, std::wstring_view source, std::wstring_view value,
                    int* foundLength = nullptr);

// The text in the normalisation form; empty with ERROR_NO_UNICODE_TRANSLATION
// when the text holds a surrogate or a value beyond U+10FFFF.
std::optional<std::wstring> normalizeString(NormForm form, std::wstring_view text);

// A locale value as text (the numeric ones as decimal digits; LOCALE_IDIGITS
// is always 2, the digits the program's number texts show). Empty with
// ERROR_INVALID_FLAGS for an unknown type, ERROR_INVALID_PARAMETER for an
// unknown locale.
std::optional<std::wstring> getLocaleInfo(LCID locale, LCTYPE type);

// The date of the time in the locale's short date form (flags must be 0).
// Empty with ERROR_INVALID_PARAMETER for an invalid date or locale.
std::optional<std::wstring> getDateFormat(LCID locale, DWORD flags, const SYSTEMTIME& time);

// The time of day in the locale's time form, without seconds when the flags
// hold TIME_NOSECONDS.
std::optional<std::wstring> getTimeFormat(LCID locale, DWORD flags, const SYSTEMTIME& time);

// Formats a number text ("-1234.5": optional '-', digits, optional '.' and
// digits) with the record, or the locale's number format when it is null.
// Empty with ERROR_INVALID_PARAMETER for any other text.
std::optional<std::wstring> getNumberFormat(LCID locale, DWORD flags, std::wstring_view value,
                                            const NUMBERFMTW* format = nullptr);

// Formats a number text as the locale's currency.
std::optional<std::wstring> getCurrencyFormat(LCID locale, DWORD flags, std::wstring_view value);

// A byte count as people read it: below 1024 "N bytes"; otherwise three
// significant digits and the unit KB, MB, GB, TB, PB or EB (powers of 1024),
// the unit chosen so that fewer than 1000 of it are shown ("1.50 KB",
// "15.0 KB", "150 KB", "0.98 MB"), with the decimal separator of the user's
// locale. The digits beyond those shown are rounded or cut by the flag.
// Empty with ERROR_INVALID_FLAGS unless exactly one flag is given.
std::optional<std::wstring> strFormatByteSizeEx(std::uint64_t size, DWORD flags);

} // namespace platform
