#pragma once
// A calendar time broken into fields, as the Windows time and locale
// functions take it: year, month 1-12, day of week 0-6 (0 = Sunday), day
// 1-31, hour, minute, second, milliseconds. Beside it, file times (100-ns
// ticks since 1601-01-01 UTC) and the conversions between the two and
// between UTC and the current time zone (the zone TZ names, as tzset reads
// it). Every conversion reports failure by false and sets the thread's last
// error (ERROR_INVALID_PARAMETER).

#include "platform/Win32Types.h"

#include <cstdint>

struct SYSTEMTIME {
    WORD wYear = 0;
    WORD wMonth = 0;
    WORD wDayOfWeek = 0;
    WORD wDay = 0;
    WORD wHour = 0;
    WORD wMinute = 0;
    WORD wSecond = 0;
    WORD wMilliseconds = 0;
};

// A file time as one 64-bit number: 100-nanosecond intervals since
// 1601-01-01 00:00:00 UTC.
using FileTimeTicks = std::uint64_t;

inline constexpr std::uint64_t kFileTimeTicksPerSecond = 10'000'000;
// Seconds from 1601-01-01 to 1970-01-01, and the file time of 1970-01-01.
inline constexpr std::int64_t kFileTimeEpochSeconds = 11'644'473'600;
inline constexpr FileTimeTicks kFileTimeUnixEpoch = 116'444'736'000'000'000;

namespace platform {

// True when the fields are a real calendar time in 1601-30827: month 1-12,
// day within its month (29 February only in leap years), hour 0-23, minute
// and second 0-59, milliseconds 0-999. The day of week is not looked at.
bool isValidCalendarTime(const SYSTEMTIME& time);

// The UTC fields of a file time (day of week filled in); false for times at
// or beyond 2^63 ticks.
bool fileTimeToSystemTime(FileTimeTicks time, SYSTEMTIME& out);

// The file time of UTC fields; false unless isValidCalendarTime holds.
bool systemTimeToFileTime(const SYSTEMTIME& time, FileTimeTicks& out);

// UTC fields to the fields of the same moment in the current time zone;
// milliseconds are kept. False for invalid fields or a result outside
// 1601-30827.
bool systemTimeToTzSpecificLocalTime(const SYSTEMTIME& utc, SYSTEMTIME& local);

// Local fields of the current time zone to UTC. A local time that a
// daylight-saving change skips is read with the offset in force before the
// change; one that occurs twice is read as the earlier of the two.
bool tzSpecificLocalTimeToSystemTime(const SYSTEMTIME& local, SYSTEMTIME& utc);

} // namespace platform
