#include "platform/SystemTime.h"

#include "platform/LastError.h"

#include <algorithm>
#include <ctime>

namespace platform {

namespace {

static_assert(sizeof(std::time_t) >= sizeof(std::int64_t), "times are 64-bit seconds");

constexpr int kMinYear = 1601;
constexpr int kMaxYear = 30827;
constexpr std::int64_t kTicksPerMillisecond = 10'000;
// Time zones are never more than 14 hours from UTC; a window a little wider
// than that around a local time holds every instant it can stand for.
constexpr std::int64_t kZoneWindowSeconds = 18 * 3600;

bool fail() {
    setLastError(ERROR_INVALID_PARAMETER);
    return false;
}

bool isLeapYear(int year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

int daysInMonth(int year, int month) {
    static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return kDays[month - 1] + (month == 2 && isLeapYear(year) ? 1 : 0);
}

std::tm toTm(const SYSTEMTIME& time) {
    std::tm fields{};
    fields.tm_year = time.wYear - 1900;
    fields.tm_mon = time.wMonth - 1;
    fields.tm_mday = time.wDay;
    fields.tm_hour = time.wHour;
    fields.tm_min = time.wMinute;
    fields.tm_sec = time.wSecond;
    fields.tm_isdst = 0;
    return fields;
}

// The fields of a broken-down time; false when its year is out of range.
bool fromTm(const std::tm& fields, WORD milliseconds, SYSTEMTIME& out) {
    const long long year = static_cast<long long>(fields.tm_year) + 1900;
    if (year < kMinYear || year > kMaxYear)
        return false;
    out.wYear = static_cast<WORD>(year);
    out.wMonth = static_cast<WORD>(fields.tm_mon + 1);
    out.wDayOfWeek = static_cast<WORD>(fields.tm_wday);
    out.wDay = static_cast<WORD>(fields.tm_mday);
    out.wHour = static_cast<WORD>(fields.tm_hour);
    out.wMinute = static_cast<WORD>(fields.tm_min);
    out.wSecond = static_cast<WORD>(fields.tm_sec);
    out.wMilliseconds = milliseconds;
    return true;
}

// Seconds since 1970 of fields read as UTC (already validated).
std::int64_t secondsOfFields(const SYSTEMTIME& time) {
    std::tm fields = toTm(time);
    return static_cast<std::int64_t>(::timegm(&fields));
}

// The current zone's offset from UTC, in seconds east, at an instant.
bool zoneOffsetAt(std::int64_t seconds, std::int64_t& offset) {
    const std::time_t t = static_cast<std::time_t>(seconds);
    std::tm fields{};
    if (::localtime_r(&t, &fields) == nullptr)
        return false;
    offset = fields.tm_gmtoff;
    return true;
}

} // namespace

bool isValidCalendarTime(const SYSTEMTIME& time) {
    if (time.wYear < kMinYear || time.wYear > kMaxYear || time.wMonth < 1 || time.wMonth > 12)
        return false;
    if (time.wDay < 1 || time.wDay > daysInMonth(time.wYear, time.wMonth))
        return false;
    return time.wHour < 24 && time.wMinute < 60 && time.wSecond < 60 && time.wMilliseconds < 1000;
}

bool fileTimeToSystemTime(FileTimeTicks time, SYSTEMTIME& out) {
    if (time >= (FileTimeTicks{1} << 63))
        return fail();
    const std::int64_t seconds =
        static_cast<std::int64_t>(time / kFileTimeTicksPerSecond) - kFileTimeEpochSeconds;
    const auto milliseconds = static_cast<WORD>((time % kFileTimeTicksPerSecond) / kTicksPerMillisecond);
    const std::time_t t = static_cast<std::time_t>(seconds);
    std::tm fields{};
    if (::gmtime_r(&t, &fields) == nullptr || !fromTm(fields, milliseconds, out))
        return fail();
    return true;
}

bool systemTimeToFileTime(const SYSTEMTIME& time, FileTimeTicks& out) {
    if (!isValidCalendarTime(time))
        return fail();
    const std::int64_t seconds = secondsOfFields(time) + kFileTimeEpochSeconds;
    out = static_cast<FileTimeTicks>(seconds) * kFileTimeTicksPerSecond +
          static_cast<FileTimeTicks>(time.wMilliseconds) * kTicksPerMillisecond;
    return true;
}

bool systemTimeToTzSpecificLocalTime(const SYSTEMTIME& utc, SYSTEMTIME& local) {
    if (!isValidCalendarTime(utc))
        return fail();
    const std::time_t t = static_cast<std::time_t>(secondsOfFields(utc));
    std::tm fields{};
    if (::localtime_r(&t, &fields) == nullptr || !fromTm(fields, utc.wMilliseconds, local))
        return fail();
    return true;
}

bool tzSpecificLocalTimeToSystemTime(const SYSTEMTIME& local, SYSTEMTIME& utc) {
    if (!isValidCalendarTime(local))
        return fail();
    // The local fields as if they were UTC; the instant wanted is that minus
    // the offset in force at the instant. Around it there is at most one
    // change of offset, so the offsets before and after are the candidates.
    const std::int64_t asUtc = secondsOfFields(local);
    std::int64_t before = 0;
    std::int64_t after = 0;
    if (!zoneOffsetAt(asUtc - kZoneWindowSeconds, before) || !zoneOffsetAt(asUtc + kZoneWindowSeconds, after))
        return fail();
    std::int64_t check = 0;
    const bool beforeFits = zoneOffsetAt(asUtc - before, check) && check == before;
    const bool afterFits = zoneOffsetAt(asUtc - after, check) && check == after;
    std::int64_t instant = asUtc - before; // also the reading of a skipped local time
    if (beforeFits && afterFits)
        instant = std::min(asUtc - before, asUtc - after);
    else if (afterFits)
        instant = asUtc - after;
    const std::time_t t = static_cast<std::time_t>(instant);
    std::tm fields{};
    if (::gmtime_r(&t, &fields) == nullptr || !fromTm(fields, local.wMilliseconds, utc))
        return fail();
    return true;
}

} // namespace platform
