#pragma once
// Time values: signed 64-bit seconds since 1970-01-01 00:00:00 UTC. Safe
// conversion to broken-down calendar times, the fixed text forms that
// files, protocols, logs and pages use, the locale's date and time texts,
// the few text forms that come in (FTP time values, ISO dates, local
// date-times), conversions to and from the Windows and ODBC time records,
// and moving a calendar time back by years, months, days and hours.
// Every function is free, keeps no state and may be called from any thread;
// local times follow the time zone in effect at the call.

#include "platform/Nls.h"
#include "platform/SystemTime.h"

#include <cstdint>
#include <ctime>
#include <optional>
#include <string>
#include <string_view>

// The largest time values the calendar conversions take; larger ones are
// clamped to these (3001-01-19 07:59:59 UTC and 3000-12-31 23:59:00 UTC).
inline constexpr std::int64_t kMaxLocalTimeValue = 32536799999;
inline constexpr std::int64_t kMaxUtcTimeValue = 32535215940;

// A listing date is "recent" (hour and minute instead of the year) when it
// is at most this many seconds old (half a year).
inline constexpr std::int64_t kRecentListDateSeconds = 15768000;

// The ODBC timestamp record (same layout as the driver manager's
// TIMESTAMP_STRUCT).
struct OdbcTimestamp {
    std::int16_t year = 0;
    std::uint16_t month = 0;
    std::uint16_t day = 0;
    std::uint16_t hour = 0;
    std::uint16_t minute = 0;
    std::uint16_t second = 0;
    std::uint32_t fraction = 0;
};

// ---------------------------------------------------------------------------
// Checked conversions: never fail. Negative values are taken as 0; values
// above the maximum are clamped (WARN on "server"); a conversion that still
// fails logs a WARN and gives the all-zero tm.

std::tm checked_localtime64_s(std::int64_t time);
std::tm checked_gmtime64_s(std::int64_t time);

constexpr std::int64_t kSecondsPerMinute = 60;

// Seconds since 1970-01-01 UTC, now.
std::int64_t unixTimeNow();

// ---------------------------------------------------------------------------
// Fixed text forms

// "Thu, 01 Jan 1970 00:00:00 GMT" (English names whatever the locale).
std::wstring formatHttpDate(std::int64_t time);
std::string formatHttpDateA(std::int64_t time);
// "2023-11-14T22:13:20Z" and "20231114T221320Z".
std::wstring formatIso8601Utc(std::int64_t time);
std::string formatIso8601UtcA(std::int64_t time);
std::wstring formatIso8601UtcCompact(std::int64_t time);
// "2023-11-14 22:13:20" in UTC (database statements) or local time.
std::wstring formatUtcTimestamp(std::int64_t time);
std::wstring formatLocalTimestamp(std::int64_t time);
// "20231114_231320", local time (file names of exports).
std::wstring formatLocalTimestampCompact(std::int64_t time);
// "11/14/2023", local time.
std::wstring formatDateMDY(std::int64_t time);
// "11/14/2023  23:13:20" (two blanks), or for file names
// "11_14_2023__23_13_20"; the one-argument form is the file-name form.
std::wstring formatLocalDateTimeMDY(std::int64_t time, bool forFileName);
std::wstring formatLocalDateTimeMDY(std::int64_t time);
// "11/14/2023 11:13 PM", local time; hour 0 is 12 AM, hour 12 is 12 PM.
std::wstring formatDateMDYTime12(std::int64_t time);

// The 13-character date column of a directory listing, local time:
// " Jan  5 14:03" when recent, " Jan  5  2023" otherwise. Without the flag
// the time is recent when 0 <= now - time < kRecentListDateSeconds (a time
// in the future is not). Empty when the time has no calendar date.
std::wstring formatListDate(std::int64_t time, std::optional<bool> recent = std::nullopt);

// ---------------------------------------------------------------------------
// Locale-dependent forms: the locale's short date, one blank, its time
// (without seconds unless asked). Empty on failure.

// The time value in local time, in the given locale.
std::wstring formatLocalDateTime(std::int64_t time, LCID locale, bool withSeconds);
// The local date alone, in the system locale.
std::wstring formatLocalDate(std::int64_t time);
// formatSystemTime of the time value's UTC fields, converted to local time.
std::wstring formatDateTimeForLocale(std::int64_t time, bool withSeconds);
// The fields in the system locale; with toLocal they are UTC and are first
// converted to the current zone (kept as they are when that fails).
std::wstring formatSystemTime(const SYSTEMTIME& time, bool withSeconds, bool toLocal);

// ---------------------------------------------------------------------------
// Parsers

// True for the shapes of an FTP time value: 8, 12 or 14 digits
// (YYYYMMDD[hhmm[ss]]), or 14 digits, "." and one to three digits.
bool isTimeValueText(std::wstring_view text);

// Reads an FTP time value (UTC). The fraction after the point is read at its
// scale: ".5" is 500 ms, ".05" 50 ms, ".123" 123 ms. Unless keepUtc is set
// the result is converted to local time. False, with the fields zeroed, for
// a text of another shape or a date or time that does not exist
// (30 February, hour 24, minute 60...).
bool parseTimeValue(std::wstring_view text, bool keepUtc, SYSTEMTIME& out);

// True when the text is at least 10 characters and begins "YYYY-MM-DD".
bool isDateText(std::wstring_view text);

// Reads "YYYY-MM-DD", optionally followed by "T" or a blank and "hh:mm" and
// optionally ":ss", as UTC. False, out untouched, for a short text, a
// non-digit in a field, an impossible date or time, or no out location.
bool parseIso8601DateTime(std::int64_t* out, std::wstring_view text);

// The same layout read as local time (current zone), given as UTC fields.
// False, with the fields zeroed, when the text is not of that layout or the
// date or time does not exist.
bool parseLocalDateTime(std::wstring_view text, SYSTEMTIME& out);

// ---------------------------------------------------------------------------
// Record conversions

// The UTC fields of the time value (clamped as checked_gmtime64_s does);
// fraction 0.
void timeToTimestampStruct(std::int64_t time, OdbcTimestamp& out);
// The time value of UTC fields; also stored in out when it is given.
std::int64_t timestampStructToTime(const OdbcTimestamp& timestamp, std::int64_t* out);

// True when year 1601-30827, month 1-12, day of week 0-6, the day exists in
// its month, hour 0-23, minute and second 0-59, milliseconds 0-999.
bool isValidSystemTime(const SYSTEMTIME& time);

// ---------------------------------------------------------------------------
// Date arithmetic on a broken-down time (day of week and day of year are
// not updated; callers turn the result into a time value with mktime).

// Moves the time back by the hours, days, months and years. False, the time
// unchanged, when the time is not a valid one (hour 0-23, month 0-11, day
// of month 0 up to the days of its month), an amount is negative, or the
// year would leave the range of a tm. A day
// beyond the end of the month reached is set to its last day (31 March
// minus one month is 28 or 29 February).
bool subtractFromTime(std::tm& time, int hours, int days, int months, int years);
// Moves the day of month back across month and year ends.
void subtractDays(std::tm& time, std::int64_t days);
// Moves the month back by 0-12 months, borrowing a year when needed.
void subtractMonths(std::tm& time, int months);
// Moves the hour back by 0-23 hours, borrowing a day when needed.
void subtractHours(std::tm& time, int hours);
// True when the month is February of a (Gregorian) leap year.
bool isLeapFebruary(const std::tm& time);
