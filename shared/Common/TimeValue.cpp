#include "shared/Common/TimeValue.h"

#include "shared/Common/Loggers.h"
#include "shared/Common/xlogger.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <limits>

namespace {

// Fixed-format texts are printed into buffers of these sizes, cut short
// rather than overflowing.
constexpr std::size_t kFixedBufferSize = 64;
constexpr std::size_t kCompactBufferSize = 24;
// The locale's date and time share one buffer of this many characters,
// terminators included.
constexpr std::size_t kLocaleBufferSize = 100;

constexpr const char* kDayNames[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
constexpr const char* kMonthNames[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                       "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
constexpr int kDaysPerMonth[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
constexpr std::int64_t kDaysPer400Years = 146097;

// ---------------------------------------------------------------------------
// Calendar conversions

std::tm convertChecked(std::int64_t time, bool local) {
    if (time < 0)
        time = 0;
    const std::int64_t maximum = local ? kMaxLocalTimeValue : kMaxUtcTimeValue;
    if (time > maximum) {
        XLOG_WARN(loggers::server(),
                  L"Time value [" << std::to_wstring(time) << L"] has been clamped to the maximum ["
                                  << std::to_wstring(maximum) << L"]");
        time = maximum;
    }
    const std::time_t t = static_cast<std::time_t>(time);
    std::tm result{};
    if ((local ? ::localtime_r(&t, &result) : ::gmtime_r(&t, &result)) == nullptr) {
        XLOG_WARN(loggers::server(),
                  (local ? L"_localtime64_s" : L"_gmtime64_s")
                      << L" failed to convert the time point. Default value being returned: "
                         L"\"Sun, 00 Jan 1900 00:00:00 GMT\"");
        return std::tm{};
    }
    return result;
}

const char* dayName(const std::tm& time) {
    return time.tm_wday >= 0 && time.tm_wday <= 6 ? kDayNames[time.tm_wday] : "???";
}

const char* monthName(const std::tm& time) {
    return time.tm_mon >= 0 && time.tm_mon <= 11 ? kMonthNames[time.tm_mon] : "???";
}

// ---------------------------------------------------------------------------
// Fixed-format printing

__attribute__((format(printf, 2, 3))) std::string printBounded(std::size_t capacity, const char* format, ...) {
    char buffer[kFixedBufferSize] = {};
    va_list args;
    va_start(args, format);
    const int written = std::vsnprintf(buffer, std::min(capacity, sizeof buffer), format, args);
    va_end(args);
    return written < 0 ? std::string() : std::string(buffer);
}

// The texts printed here are ASCII.
std::wstring widen(const std::string& text) { return std::wstring(text.begin(), text.end()); }

std::string httpDate(std::int64_t time) {
    const std::tm t = checked_gmtime64_s(time);
    return printBounded(kFixedBufferSize, "%s, %2.2d %s %4.4d %2.2d:%2.2d:%2.2d GMT", dayName(t), t.tm_mday,
                        monthName(t), t.tm_year + 1900, t.tm_hour, t.tm_min, t.tm_sec);
}

std::string iso8601Utc(std::int64_t time) {
    const std::tm t = checked_gmtime64_s(time);
    return printBounded(kFixedBufferSize, "%4.4d-%2.2d-%2.2dT%2.2d:%2.2d:%2.2dZ", t.tm_year + 1900, t.tm_mon + 1,
                        t.tm_mday, t.tm_hour, t.tm_min, t.tm_sec);
}

std::wstring timestamp(const std::tm& t) {
    return widen(printBounded(kFixedBufferSize, "%4.4d-%2.2d-%2.2d %2.2d:%2.2d:%2.2d", t.tm_year + 1900,
                              t.tm_mon + 1, t.tm_mday, t.tm_hour, t.tm_min, t.tm_sec));
}

// ---------------------------------------------------------------------------
// Windows time records

// The UTC fields of a time value, through its file time; empty when the
// value is before 1601 or beyond what a file time holds.
std::optional<SYSTEMTIME> utcSystemTimeOf(std::int64_t time) {
    constexpr std::int64_t kTicks = static_cast<std::int64_t>(kFileTimeTicksPerSecond);
    constexpr std::int64_t kLargest = std::numeric_limits<std::int64_t>::max() / kTicks - kFileTimeEpochSeconds;
    if (time < -kFileTimeEpochSeconds || time > kLargest)
        return std::nullopt;
    const auto ticks = static_cast<FileTimeTicks>(time + kFileTimeEpochSeconds) * kFileTimeTicksPerSecond;
    SYSTEMTIME utc;
    if (!platform::fileTimeToSystemTime(ticks, utc))
        return std::nullopt;
    return utc;
}

// The fields in the current zone, or unchanged when they cannot be converted.
SYSTEMTIME localOrUnchanged(const SYSTEMTIME& utc) {
    SYSTEMTIME local;
    return platform::systemTimeToTzSpecificLocalTime(utc, local) ? local : utc;
}

// The locale's short date, a blank and its time, as long as they fit the
// shared buffer: a date that does not fit gives nothing, a time that does
// not fit is left out (the date and the blank remain).
std::wstring localeDateAndTime(const SYSTEMTIME& time, LCID locale, bool withSeconds) {
    const auto date = platform::getDateFormat(locale, 0, time);
    if (!date || date->size() + 1 > kLocaleBufferSize - 2)
        return std::wstring();
    std::wstring text = *date + L" ";
    const auto clock = platform::getTimeFormat(locale, withSeconds ? 0 : TIME_NOSECONDS, time);
    if (clock && clock->size() + 1 <= kLocaleBufferSize - text.size())
        text += *clock;
    return text;
}

// ---------------------------------------------------------------------------
// Reading fields

bool isDigit(wchar_t c) { return c >= L'0' && c <= L'9'; }

bool allDigits(std::wstring_view text, std::size_t position, std::size_t count) {
    if (position + count > text.size())
        return false;
    for (std::size_t i = position; i < position + count; ++i)
        if (!isDigit(text[i]))
            return false;
    return true;
}

// The number of digits known to be there.
WORD digitsValue(std::wstring_view text, std::size_t position, std::size_t count) {
    unsigned value = 0;
    for (std::size_t i = position; i < position + count; ++i)
        value = value * 10 + static_cast<unsigned>(text[i] - L'0');
    return static_cast<WORD>(value);
}

// Reads a field of digits into target; false when a character is no digit.
bool readField(std::wstring_view text, std::size_t position, std::size_t count, WORD& target) {
    if (!allDigits(text, position, count))
        return false;
    target = digitsValue(text, position, count);
    return true;
}

// "YYYY-MM-DD" then optionally "Thh:mm" or " hh:mm", then optionally ":ss";
// the separators between the date's fields are not looked at.
bool readDateTimeFields(std::wstring_view text, SYSTEMTIME& fields) {
    if (text.size() < 10)
        return false;
    fields = SYSTEMTIME{};
    if (!readField(text, 0, 4, fields.wYear) || !readField(text, 5, 2, fields.wMonth) ||
        !readField(text, 8, 2, fields.wDay))
        return false;
    if (text.size() > 15 && (text[10] == L'T' || text[10] == L' ')) {
        if (!readField(text, 11, 2, fields.wHour) || !readField(text, 14, 2, fields.wMinute))
            return false;
        if (text.size() > 18 && text[16] == L':' && !readField(text, 17, 2, fields.wSecond))
            return false;
    }
    return true;
}

// The day of week of valid UTC fields.
bool fillDayOfWeek(SYSTEMTIME& fields) {
    FileTimeTicks ticks = 0;
    return platform::systemTimeToFileTime(fields, ticks) && platform::fileTimeToSystemTime(ticks, fields);
}

// ---------------------------------------------------------------------------
// Date arithmetic

bool isLeapYear(int year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

// Days of the month (0-11) of the tm year.
int daysInMonth(int tmYear, int month) {
    return kDaysPerMonth[month] + (month == 1 && isLeapYear(tmYear + 1900) ? 1 : 0);
}

} // namespace

// ---------------------------------------------------------------------------

std::tm checked_localtime64_s(std::int64_t time) { return convertChecked(time, true); }

std::tm checked_gmtime64_s(std::int64_t time) { return convertChecked(time, false); }

std::wstring formatHttpDate(std::int64_t time) { return widen(httpDate(time)); }

std::string formatHttpDateA(std::int64_t time) { return httpDate(time); }

std::wstring formatIso8601Utc(std::int64_t time) { return widen(iso8601Utc(time)); }

std::string formatIso8601UtcA(std::int64_t time) { return iso8601Utc(time); }

std::wstring formatIso8601UtcCompact(std::int64_t time) {
    const std::tm t = checked_gmtime64_s(time);
    return widen(printBounded(kFixedBufferSize, "%4.4d%2.2d%2.2dT%2.2d%2.2d%2.2dZ", t.tm_year + 1900, t.tm_mon + 1,
                              t.tm_mday, t.tm_hour, t.tm_min, t.tm_sec));
}

std::wstring formatUtcTimestamp(std::int64_t time) { return timestamp(checked_gmtime64_s(time)); }

std::wstring formatLocalTimestamp(std::int64_t time) { return timestamp(checked_localtime64_s(time)); }

std::wstring formatLocalTimestampCompact(std::int64_t time) {
    const std::tm t = checked_localtime64_s(time);
    return widen(printBounded(kCompactBufferSize, "%4.4d%2.2d%2.2d_%2.2d%2.2d%2.2d", t.tm_year + 1900,
                              t.tm_mon + 1, t.tm_mday, t.tm_hour, t.tm_min, t.tm_sec));
}

std::wstring formatDateMDY(std::int64_t time) {
    const std::tm t = checked_localtime64_s(time);
    return widen(printBounded(kFixedBufferSize, "%2.2d/%2.2d/%4.4d", t.tm_mon + 1, t.tm_mday, t.tm_year + 1900));
}

std::wstring formatLocalDateTimeMDY(std::int64_t time, bool forFileName) {
    const std::tm t = checked_localtime64_s(time);
    if (forFileName)
        return widen(printBounded(kFixedBufferSize, "%2.2d_%2.2d_%4.4d__%2.2d_%2.2d_%2.2d", t.tm_mon + 1, t.tm_mday,
                                  t.tm_year + 1900, t.tm_hour, t.tm_min, t.tm_sec));
    return widen(printBounded(kFixedBufferSize, "%2.2d/%2.2d/%4.4d  %2.2d:%2.2d:%2.2d", t.tm_mon + 1, t.tm_mday,
                              t.tm_year + 1900, t.tm_hour, t.tm_min, t.tm_sec));
}

std::wstring formatLocalDateTimeMDY(std::int64_t time) { return formatLocalDateTimeMDY(time, true); }

std::wstring formatDateMDYTime12(std::int64_t time) {
    const std::tm t = checked_localtime64_s(time);
    const int hour12 = t.tm_hour % 12 == 0 ? 12 : t.tm_hour % 12;
    return widen(printBounded(kFixedBufferSize, "%2.2d/%2.2d/%4.4d %2.2d:%2.2d %cM", t.tm_mon + 1, t.tm_mday,
                              t.tm_year + 1900, hour12, t.tm_min, t.tm_hour < 12 ? 'A' : 'P'));
}

std::wstring formatListDate(std::int64_t time, std::optional<bool> recent) {
    if (!recent) {
        const std::int64_t age = static_cast<std::int64_t>(std::time(nullptr)) - time;
        recent = age >= 0 && age < kRecentListDateSeconds;
    }
    const std::time_t t = static_cast<std::time_t>(time);
    std::tm local{};
    if (::localtime_r(&t, &local) == nullptr)
        return std::wstring();
    if (*recent)
        return widen(printBounded(kFixedBufferSize, "%4s %2d %2.2d:%2.2d", monthName(local), local.tm_mday,
                                  local.tm_hour, local.tm_min));
    return widen(printBounded(kFixedBufferSize, "%4s %2d%6lld", monthName(local), local.tm_mday,
                              static_cast<long long>(local.tm_year) + 1900));
}

std::wstring formatLocalDateTime(std::int64_t time, LCID locale, bool withSeconds) {
    const auto utc = utcSystemTimeOf(time);
    if (!utc)
        return std::wstring();
    return localeDateAndTime(localOrUnchanged(*utc), locale, withSeconds);
}

std::wstring formatLocalDate(std::int64_t time) {
    const auto utc = utcSystemTimeOf(time);
    if (!utc)
        return std::wstring();
    return platform::getDateFormat(LOCALE_SYSTEM_DEFAULT, 0, localOrUnchanged(*utc)).value_or(std::wstring());
}

std::wstring formatDateTimeForLocale(std::int64_t time, bool withSeconds) {
    const auto utc = utcSystemTimeOf(time);
    if (!utc)
        return std::wstring();
    return formatSystemTime(*utc, withSeconds, true);
}

std::wstring formatSystemTime(const SYSTEMTIME& time, bool withSeconds, bool toLocal) {
    return localeDateAndTime(toLocal ? localOrUnchanged(time) : time, LOCALE_SYSTEM_DEFAULT, withSeconds);
}

// ---------------------------------------------------------------------------

bool isTimeValueText(std::wstring_view text) {
    const std::size_t length = text.size();
    if (length == 8 || length == 12 || length == 14)
        return allDigits(text, 0, length);
    if (length >= 16 && length <= 18)
        return allDigits(text, 0, 14) && text[14] == L'.' && allDigits(text, 15, length - 15);
    return false;
}

bool parseTimeValue(std::wstring_view text, bool keepUtc, SYSTEMTIME& out) {
    out = SYSTEMTIME{};
    if (!isTimeValueText(text))
        return false;
    SYSTEMTIME utc;
    utc.wYear = digitsValue(text, 0, 4);
    utc.wMonth = digitsValue(text, 4, 2);
    utc.wDay = digitsValue(text, 6, 2);
    if (text.size() > 11) {
        utc.wHour = digitsValue(text, 8, 2);
        utc.wMinute = digitsValue(text, 10, 2);
    }
    if (text.size() > 13)
        utc.wSecond = digitsValue(text, 12, 2);
    if (text.size() > 15) {
        // A fraction of a second at its scale: ".5" is 500 ms, ".05" 50 ms.
        const std::size_t digits = text.size() - 15;
        static constexpr unsigned kScale[] = {1, 100, 10, 1};
        utc.wMilliseconds = static_cast<WORD>(digitsValue(text, 15, digits) * kScale[digits]);
    }
    if (!platform::isValidCalendarTime(utc) || !fillDayOfWeek(utc))
        return false;
    SYSTEMTIME result = utc;
    if (!keepUtc && !platform::systemTimeToTzSpecificLocalTime(utc, result))
        return false;
    if (!isValidSystemTime(result))
        return false;
    out = result;
    return true;
}

bool isDateText(std::wstring_view text) {
    return text.size() >= 10 && allDigits(text, 0, 4) && text[4] == L'-' && allDigits(text, 5, 2) &&
           text[7] == L'-' && allDigits(text, 8, 2);
}

bool parseIso8601DateTime(std::int64_t* out, std::wstring_view text) {
    SYSTEMTIME fields;
    FileTimeTicks ticks = 0;
    if (!readDateTimeFields(text, fields) || !platform::systemTimeToFileTime(fields, ticks) || out == nullptr)
        return false;
    *out = (static_cast<std::int64_t>(ticks) - static_cast<std::int64_t>(kFileTimeUnixEpoch)) /
           static_cast<std::int64_t>(kFileTimeTicksPerSecond);
    return true;
}

bool parseLocalDateTime(std::wstring_view text, SYSTEMTIME& out) {
    out = SYSTEMTIME{};
    SYSTEMTIME local;
    SYSTEMTIME utc;
    if (!isDateText(text) || !readDateTimeFields(text, local) ||
        !platform::tzSpecificLocalTimeToSystemTime(local, utc))
        return false;
    out = utc;
    return true;
}

// ---------------------------------------------------------------------------

void timeToTimestampStruct(std::int64_t time, OdbcTimestamp& out) {
    const std::tm t = checked_gmtime64_s(time);
    out.year = static_cast<std::int16_t>(t.tm_year + 1900);
    out.month = static_cast<std::uint16_t>(t.tm_mon + 1);
    out.day = static_cast<std::uint16_t>(t.tm_mday);
    out.hour = static_cast<std::uint16_t>(t.tm_hour);
    out.minute = static_cast<std::uint16_t>(t.tm_min);
    out.second = static_cast<std::uint16_t>(t.tm_sec);
    out.fraction = 0;
}

std::int64_t timestampStructToTime(const OdbcTimestamp& timestamp, std::int64_t* out) {
    std::tm fields{};
    fields.tm_year = timestamp.year - 1900;
    fields.tm_mon = timestamp.month - 1;
    fields.tm_mday = timestamp.day;
    fields.tm_hour = timestamp.hour;
    fields.tm_min = timestamp.minute;
    fields.tm_sec = timestamp.second;
    const auto time = static_cast<std::int64_t>(::timegm(&fields));
    if (out != nullptr)
        *out = time;
    return time;
}

bool isValidSystemTime(const SYSTEMTIME& time) {
    return time.wDayOfWeek <= 6 && platform::isValidCalendarTime(time);
}

// ---------------------------------------------------------------------------

bool isLeapFebruary(const std::tm& time) { return time.tm_mon == 1 && isLeapYear(time.tm_year + 1900); }

void subtractDays(std::tm& time, std::int64_t days) {
    // Whole Gregorian cycles first, so that long periods take few steps.
    const std::int64_t cycles = days / kDaysPer400Years;
    time.tm_year -= static_cast<int>(cycles * 400);
    time.tm_mday -= static_cast<int>(days - cycles * kDaysPer400Years);
    while (time.tm_mday <= 0) {
        if (time.tm_mon == 0) {
            time.tm_mon = 11;
            --time.tm_year;
        } else {
            --time.tm_mon;
        }
        time.tm_mday += daysInMonth(time.tm_year, time.tm_mon);
    }
}

void subtractMonths(std::tm& time, int months) {
    time.tm_mon -= months;
    if (time.tm_mon < 0) {
        time.tm_mon += 12;
        --time.tm_year;
    }
}

void subtractHours(std::tm& time, int hours) {
    time.tm_hour -= hours;
    if (time.tm_hour < 0) {
        time.tm_hour += 24;
        subtractDays(time, 1);
    }
}

bool subtractFromTime(std::tm& time, int hours, int days, int months, int years) {
    if (hours < 0 || days < 0 || months < 0 || years < 0)
        return false;
    if (time.tm_hour < 0 || time.tm_hour > 23 || time.tm_mon < 0 || time.tm_mon > 11 || time.tm_mday < 0 ||
        time.tm_mday > daysInMonth(time.tm_year, time.tm_mon))
        return false;
    const std::int64_t yearsBack = static_cast<std::int64_t>(years) + months / 12;
    const std::int64_t daysBack = static_cast<std::int64_t>(days) + hours / 24;
    // The year must stay within what a tm holds, with room for the borrows.
    if (static_cast<std::int64_t>(time.tm_year) - yearsBack - daysBack / 365 - 3 < std::numeric_limits<int>::min())
        return false;
    time.tm_year -= static_cast<int>(yearsBack);
    subtractMonths(time, months % 12);
    time.tm_mday = std::min(time.tm_mday, daysInMonth(time.tm_year, time.tm_mon));
    subtractDays(time, daysBack);
    subtractHours(time, hours % 24);
    return true;
}

std::int64_t unixTimeNow()
{
    return static_cast<std::int64_t>(std::time(nullptr));
}
