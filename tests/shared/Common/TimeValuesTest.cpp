#include "shared/Common/TimeValue.h"

#include "shared/Common/xlogger.h"
#include "tests/TestEnv.h"
#include "tests/shared/Common/LogTestAppender.h"
#include "tests/shared/Common/TimeValueTestSupport.h"

#include <gtest/gtest.h>

#include <log4cxx/helpers/transcoder.h>

#include <cstdlib>
#include <ctime>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace {

using testenv::ScopedEnv;

// Every test runs with local time in Berlin (CET/CEST) and English (US).
class TimeValueTest : public ::testing::Test {
protected:
    ScopedEnv m_zone{"TZ", "Europe/Berlin"};
    ScopedEnv m_locale{"LC_ALL", "en_US.UTF-8"};
};

SYSTEMTIME makeTime(WORD year, WORD month, WORD day, WORD hour = 0, WORD minute = 0, WORD second = 0,
                    WORD milliseconds = 0) {
    SYSTEMTIME t;
    t.wYear = year;
    t.wMonth = month;
    t.wDay = day;
    t.wHour = hour;
    t.wMinute = minute;
    t.wSecond = second;
    t.wMilliseconds = milliseconds;
    return t;
}

using timetest::fieldsText;

std::wstring tmText(const std::tm& t) {
    wchar_t buffer[64];
    std::swprintf(buffer, 64, L"%04d-%02d-%02d %02d:%02d:%02d", t.tm_year + 1900, t.tm_mon + 1, t.tm_mday, t.tm_hour,
                  t.tm_min, t.tm_sec);
    return buffer;
}

// ---------------------------------------------------------------------------
// Checked conversions

TEST_F(TimeValueTest, CheckedConversionsClampAndNeverFail) {
    struct Case {
        std::int64_t time;
        bool local;
        const wchar_t* text;
        bool clamped;
    };
    const Case cases[] = {
        {0, false, L"1970-01-01 00:00:00", false},
        {-5, false, L"1970-01-01 00:00:00", false},
        {-5, true, L"1970-01-01 01:00:00", false},
        {2147483647, false, L"2038-01-19 03:14:07", false},
        {2147483648, false, L"2038-01-19 03:14:08", false},
        {2147483648, true, L"2038-01-19 04:14:08", false},
        {kMaxUtcTimeValue, false, L"3000-12-31 23:59:00", false},
        {kMaxUtcTimeValue + 1, false, L"3000-12-31 23:59:00", true},
        {INT64_MAX, false, L"3000-12-31 23:59:00", true},
        {kMaxLocalTimeValue, true, L"3001-01-19 08:59:59", false},
        {kMaxLocalTimeValue + 1, true, L"3001-01-19 08:59:59", true},
    };
    for (const auto& c : cases) {
        logtest::LogCapture log(L"server", log4cxx::Level::getTrace());
        const std::tm t = c.local ? checked_localtime64_s(c.time) : checked_gmtime64_s(c.time);
        EXPECT_EQ(tmText(t), c.text) << c.time << (c.local ? " local" : " UTC");
        const auto warnings = log.texts(log4cxx::Level::WARN_INT);
        if (c.clamped) {
            ASSERT_EQ(warnings.size(), 1u) << c.time;
            const std::int64_t maximum = c.local ? kMaxLocalTimeValue : kMaxUtcTimeValue;
            EXPECT_EQ(warnings[0], L"Time value [" + std::to_wstring(c.time) + L"] has been clamped to the maximum [" +
                                       std::to_wstring(maximum) + L"]");
        } else {
            EXPECT_EQ(log.size(), 0u) << c.time;
        }
    }
}

TEST_F(TimeValueTest, CheckedConversionFillsWeekdayYearDayAndDaylightFlag) {
    const std::tm summer = checked_localtime64_s(1719835200); // 2024-07-01 12:00 UTC
    EXPECT_EQ(summer.tm_hour, 14);
    EXPECT_EQ(summer.tm_wday, 1); // Monday
    EXPECT_EQ(summer.tm_yday, 182);
    EXPECT_GT(summer.tm_isdst, 0);
    EXPECT_EQ(checked_localtime64_s(1700000000).tm_isdst, 0);
}

// ---------------------------------------------------------------------------
// Fixed text forms

TEST_F(TimeValueTest, FixedFormsInUtcAndLocalTime) {
    struct Case {
        std::int64_t time;
        const wchar_t* http;
        const wchar_t* iso;
        const wchar_t* isoCompact;
        const wchar_t* utcStamp;
        const wchar_t* localStamp;
        const wchar_t* localCompact;
        const wchar_t* mdy;
        const wchar_t* mdyTime;
        const wchar_t* mdyFile;
        const wchar_t* mdy12;
    };
    const Case cases[] = {
        {0, L"Thu, 01 Jan 1970 00:00:00 GMT", L"1970-01-01T00:00:00Z", L"19700101T000000Z", L"1970-01-01 00:00:00",
         L"1970-01-01 01:00:00", L"19700101_010000", L"01/01/1970", L"01/01/1970  01:00:00",
         L"01_01_1970__01_00_00", L"01/01/1970 01:00 AM"},
        // Winter (CET, UTC+1).
        {1700000000, L"Tue, 14 Nov 2023 22:13:20 GMT", L"2023-11-14T22:13:20Z", L"20231114T221320Z",
         L"2023-11-14 22:13:20", L"2023-11-14 23:13:20", L"20231114_231320", L"11/14/2023", L"11/14/2023  23:13:20",
         L"11_14_2023__23_13_20", L"11/14/2023 11:13 PM"},
        // Summer (CEST, UTC+2).
        {1719835200, L"Mon, 01 Jul 2024 12:00:00 GMT", L"2024-07-01T12:00:00Z", L"20240701T120000Z",
         L"2024-07-01 12:00:00", L"2024-07-01 14:00:00", L"20240701_140000", L"07/01/2024", L"07/01/2024  14:00:00",
         L"07_01_2024__14_00_00", L"07/01/2024 02:00 PM"},
        // Leap day.
        {1709208000, L"Thu, 29 Feb 2024 12:00:00 GMT", L"2024-02-29T12:00:00Z", L"20240229T120000Z",
         L"2024-02-29 12:00:00", L"2024-02-29 13:00:00", L"20240229_130000", L"02/29/2024", L"02/29/2024  13:00:00",
         L"02_29_2024__13_00_00", L"02/29/2024 01:00 PM"},
        // 2100 is no leap year: the day after 28 February is 1 March.
        {4107538800 + 3600, L"Mon, 01 Mar 2100 00:00:00 GMT", L"2100-03-01T00:00:00Z", L"21000301T000000Z",
         L"2100-03-01 00:00:00", L"2100-03-01 01:00:00", L"21000301_010000", L"03/01/2100", L"03/01/2100  01:00:00",
         L"03_01_2100__01_00_00", L"03/01/2100 01:00 AM"},
        // Beyond 2038.
        {2147483648, L"Tue, 19 Jan 2038 03:14:08 GMT", L"2038-01-19T03:14:08Z", L"20380119T031408Z",
         L"2038-01-19 03:14:08", L"2038-01-19 04:14:08", L"20380119_041408", L"01/19/2038", L"01/19/2038  04:14:08",
         L"01_19_2038__04_14_08", L"01/19/2038 04:14 AM"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.time);
        EXPECT_EQ(formatHttpDate(c.time), c.http);
        EXPECT_EQ(formatHttpDateA(c.time), std::string(c.http, c.http + std::wcslen(c.http)));
        EXPECT_EQ(formatIso8601Utc(c.time), c.iso);
        EXPECT_EQ(formatIso8601UtcA(c.time), std::string(c.iso, c.iso + std::wcslen(c.iso)));
        EXPECT_EQ(formatIso8601UtcCompact(c.time), c.isoCompact);
        EXPECT_EQ(formatUtcTimestamp(c.time), c.utcStamp);
        EXPECT_EQ(formatLocalTimestamp(c.time), c.localStamp);
        EXPECT_EQ(formatLocalTimestampCompact(c.time), c.localCompact);
        EXPECT_EQ(formatDateMDY(c.time), c.mdy);
        EXPECT_EQ(formatLocalDateTimeMDY(c.time, false), c.mdyTime);
        EXPECT_EQ(formatLocalDateTimeMDY(c.time, true), c.mdyFile);
        EXPECT_EQ(formatLocalDateTimeMDY(c.time), c.mdyFile);
        EXPECT_EQ(formatDateMDYTime12(c.time), c.mdy12);
    }
}

TEST_F(TimeValueTest, LocalFormsFollowTheDaylightSavingChanges) {
    struct Case {
        std::int64_t time;
        const wchar_t* local;
    };
    const Case cases[] = {
        {1711846800 - 1, L"2024-03-31 01:59:59"}, // last second of CET
        {1711846800, L"2024-03-31 03:00:00"},     // first of CEST: 02:00-02:59 never happens
        {1729990800 - 1, L"2024-10-27 02:59:59"}, // last second of CEST
        {1729990800, L"2024-10-27 02:00:00"},     // the hour 02:00 comes again in CET
    };
    for (const auto& c : cases)
        EXPECT_EQ(formatLocalTimestamp(c.time), c.local) << c.time;
}

TEST_F(TimeValueTest, UtcFormsIgnoreTheZone) {
    ScopedEnv zone("TZ", "UTC");
    EXPECT_EQ(formatLocalTimestamp(1700000000), formatUtcTimestamp(1700000000));
    EXPECT_EQ(formatLocalTimestamp(1700000000), L"2023-11-14 22:13:20");
}

TEST_F(TimeValueTest, ClampedTimesStillFormat) {
    logtest::LogCapture log(L"server", log4cxx::Level::getTrace());
    EXPECT_EQ(formatHttpDate(-1), L"Thu, 01 Jan 1970 00:00:00 GMT");
    EXPECT_EQ(formatIso8601Utc(INT64_MAX), L"3000-12-31T23:59:00Z");
    EXPECT_EQ(log.texts(log4cxx::Level::WARN_INT).size(), 1u);
}

TEST_F(TimeValueTest, TwelveHourClockAroundMidnightAndNoon) {
    struct Case {
        std::int64_t time;
        const wchar_t* text;
    };
    const Case cases[] = {
        {1700003100, L"11/15/2023 12:05 AM"}, // 00:05 local
        {1699961400, L"11/14/2023 12:30 PM"}, // 12:30 local
        {1699961400 - 3600, L"11/14/2023 11:30 AM"},
        {1699961400 + 3600, L"11/14/2023 01:30 PM"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(formatDateMDYTime12(c.time), c.text) << c.time;
}

TEST_F(TimeValueTest, FileNameFormHasOnlyDigitsAndUnderscores) {
    const std::wstring text = formatLocalDateTimeMDY(1700000000);
    EXPECT_EQ(text.find_first_not_of(L"0123456789_"), std::wstring::npos);
    EXPECT_NE(text.find(L"2023__23"), std::wstring::npos);
}

// ---------------------------------------------------------------------------
// Listing dates

TEST_F(TimeValueTest, ListDateRecentAndOldForms) {
    const std::int64_t localFive = 1704459780; // 2024-01-05 14:03 in Berlin
    EXPECT_EQ(formatListDate(localFive, true), L" Jan  5 14:03");
    EXPECT_EQ(formatListDate(localFive, false), L" Jan  5  2024");
    EXPECT_EQ(formatListDate(4102444800, false), L" Jan  1  2100"); // beyond 2038
    EXPECT_EQ(formatListDate(1729990800 + 10 * 86400, true), L" Nov  6 02:00");
}

TEST_F(TimeValueTest, ListDateChoosesTheFormByAge) {
    const std::int64_t now = static_cast<std::int64_t>(std::time(nullptr));
    struct Case {
        std::int64_t time;
        bool recent;
    };
    const Case cases[] = {
        {now - 3600, true},
        {now - 200 * 86400, false},
        {now + 3600, false}, // the future is never recent
        {now - kRecentListDateSeconds + 60, true},
        {now - kRecentListDateSeconds - 60, false},
    };
    for (const auto& c : cases) {
        const std::wstring text = formatListDate(c.time);
        EXPECT_EQ(text.size(), 13u) << text;
        EXPECT_EQ(text == formatListDate(c.time, true), c.recent) << text;
        EXPECT_EQ(text == formatListDate(c.time, false), !c.recent) << text;
    }
}

// ---------------------------------------------------------------------------
// Locale-dependent forms

TEST_F(TimeValueTest, LocaleFormsInEnglishAndGerman) {
    {
        ScopedEnv locale("LC_ALL", "en_US.UTF-8");
        EXPECT_EQ(formatLocalDateTime(1700000000, LOCALE_SYSTEM_DEFAULT, true), L"11/14/2023 11:13:20 PM");
        EXPECT_EQ(formatLocalDateTime(1700000000, LOCALE_USER_DEFAULT, false), L"11/14/2023 11:13 PM");
        EXPECT_EQ(formatLocalDateTime(1700000000, 0x0407, true), L"14.11.2023 23:13:20");
        EXPECT_EQ(formatLocalDate(1700000000), L"11/14/2023");
        EXPECT_EQ(formatDateTimeForLocale(1719835200, true), L"7/1/2024 2:00:00 PM");
        EXPECT_EQ(formatDateTimeForLocale(4102444800, false), L"1/1/2100 1:00 AM"); // beyond 2038
    }
    {
        ScopedEnv locale("LC_ALL", "de_DE.UTF-8");
        EXPECT_EQ(formatLocalDateTime(1700000000, LOCALE_SYSTEM_DEFAULT, true), L"14.11.2023 23:13:20");
        EXPECT_EQ(formatLocalDateTime(1700000000, LOCALE_SYSTEM_DEFAULT, false), L"14.11.2023 23:13");
        EXPECT_EQ(formatLocalDate(1709208000), L"29.02.2024");
        EXPECT_EQ(formatDateTimeForLocale(1711846800, true), L"31.03.2024 03:00:00");
    }
}

TEST_F(TimeValueTest, SystemTimeFormsConvertOnlyWhenAsked) {
    const SYSTEMTIME utc = makeTime(2024, 7, 1, 12, 0, 0);
    EXPECT_EQ(formatSystemTime(utc, true, false), L"7/1/2024 12:00:00 PM");
    EXPECT_EQ(formatSystemTime(utc, true, true), L"7/1/2024 2:00:00 PM");
    EXPECT_EQ(formatSystemTime(utc, false, true), L"7/1/2024 2:00 PM");
    // A date without a time that can be shown keeps the date and its blank;
    // a date that cannot be shown gives nothing.
    EXPECT_EQ(formatSystemTime(makeTime(2024, 7, 1, 12, 0, 60), true, true), L"7/1/2024 ");
    EXPECT_EQ(formatSystemTime(makeTime(2023, 2, 29, 12), true, false), L"");
}

TEST_F(TimeValueTest, LocaleFormsRefuseTimesWithoutACalendarDate) {
    EXPECT_EQ(formatLocalDateTime(-kFileTimeEpochSeconds - 1, LOCALE_SYSTEM_DEFAULT, true), L"");
    EXPECT_EQ(formatLocalDate(INT64_MAX), L"");
    EXPECT_EQ(formatDateTimeForLocale(INT64_MIN, true), L"");
    // Before 1970 is still a date.
    EXPECT_EQ(formatLocalDateTime(-86400, LOCALE_SYSTEM_DEFAULT, false), L"12/31/1969 1:00 AM");
}

// ---------------------------------------------------------------------------
// Record conversions

TEST_F(TimeValueTest, OdbcTimestampsRoundTripInUtc) {
    const std::int64_t times[] = {0, 1700000000, 1709208000, 2147483648, 4107538800, kMaxUtcTimeValue};
    for (std::int64_t time : times) {
        OdbcTimestamp stamp;
        stamp.fraction = 77;
        timeToTimestampStruct(time, stamp);
        EXPECT_EQ(stamp.fraction, 0u);
        std::int64_t back = -1;
        EXPECT_EQ(timestampStructToTime(stamp, &back), time);
        EXPECT_EQ(back, time);
    }
    OdbcTimestamp stamp;
    timeToTimestampStruct(1709208000, stamp);
    EXPECT_EQ(stamp.year, 2024);
    EXPECT_EQ(stamp.month, 2);
    EXPECT_EQ(stamp.day, 29);
    EXPECT_EQ(stamp.hour, 12);
    EXPECT_EQ(timestampStructToTime(stamp, nullptr), 1709208000);
}

TEST_F(TimeValueTest, ValidSystemTimes) {
    struct Case {
        SYSTEMTIME time;
        bool valid;
    };
    SYSTEMTIME badWeekday = makeTime(2024, 1, 1);
    badWeekday.wDayOfWeek = 7;
    const Case cases[] = {
        {makeTime(1601, 1, 1), true},
        {makeTime(30827, 12, 31, 23, 59, 59, 999), true},
        {makeTime(1600, 12, 31), false},
        {makeTime(30828, 1, 1), false},
        {makeTime(2024, 1, 1, 0, 0, 0, 1000), false},
        {makeTime(2024, 0, 1), false},
        {makeTime(2024, 13, 1), false},
        {makeTime(2024, 1, 0), false},
        {makeTime(2024, 2, 29), true},
        {makeTime(2023, 2, 29), false},
        {makeTime(2000, 2, 29), true},
        {makeTime(1900, 2, 29), false},
        {makeTime(2024, 4, 31), false},
        {makeTime(2024, 1, 1, 24), false},
        {makeTime(2024, 1, 1, 23, 60), false},
        {makeTime(2024, 1, 1, 23, 59, 60), false},
        {badWeekday, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(isValidSystemTime(c.time), c.valid) << fieldsText(c.time);
}

TEST_F(TimeValueTest, FileTimesAndLocalFieldsConvert) {
    SYSTEMTIME fields;
    ASSERT_TRUE(platform::fileTimeToSystemTime(kFileTimeUnixEpoch + 15'000'000, fields));
    EXPECT_EQ(fieldsText(fields), L"1970-01-01 00:00:01.500");
    EXPECT_EQ(fields.wDayOfWeek, 4);
    ASSERT_TRUE(platform::fileTimeToSystemTime(0, fields));
    EXPECT_EQ(fieldsText(fields), L"1601-01-01 00:00:00.000");
    EXPECT_FALSE(platform::fileTimeToSystemTime(FileTimeTicks{1} << 63, fields));

    FileTimeTicks ticks = 0;
    ASSERT_TRUE(platform::systemTimeToFileTime(makeTime(2038, 1, 19, 3, 14, 8, 250), ticks));
    EXPECT_EQ(ticks, kFileTimeUnixEpoch + 2147483648ULL * kFileTimeTicksPerSecond + 2'500'000);
    EXPECT_FALSE(platform::systemTimeToFileTime(makeTime(2023, 2, 29), ticks));

    SYSTEMTIME local;
    ASSERT_TRUE(platform::systemTimeToTzSpecificLocalTime(makeTime(2024, 12, 31, 23, 30, 0, 5), local));
    EXPECT_EQ(fieldsText(local), L"2025-01-01 00:30:00.005");
    EXPECT_EQ(local.wDayOfWeek, 3);
}

TEST_F(TimeValueTest, LocalToUtcAcrossDaylightSavingChanges) {
    struct Case {
        SYSTEMTIME local;
        const wchar_t* utc;
    };
    const Case cases[] = {
        {makeTime(2024, 1, 15, 12), L"2024-01-15 11:00:00.000"},
        {makeTime(2024, 7, 15, 12), L"2024-07-15 10:00:00.000"},
        {makeTime(2024, 3, 31, 1, 59, 59), L"2024-03-31 00:59:59.000"},
        {makeTime(2024, 3, 31, 3), L"2024-03-31 01:00:00.000"},
        // Skipped by the spring change: read with winter time's offset.
        {makeTime(2024, 3, 31, 2, 30), L"2024-03-31 01:30:00.000"},
        // Occurs twice in autumn: the earlier (summer time) one.
        {makeTime(2024, 10, 27, 2, 30), L"2024-10-27 00:30:00.000"},
        {makeTime(2024, 10, 27, 3), L"2024-10-27 02:00:00.000"},
        {makeTime(2100, 7, 1, 12, 0, 0, 9), L"2100-07-01 10:00:00.009"},
    };
    for (const auto& c : cases) {
        SYSTEMTIME utc;
        ASSERT_TRUE(platform::tzSpecificLocalTimeToSystemTime(c.local, utc)) << fieldsText(c.local);
        EXPECT_EQ(fieldsText(utc), c.utc) << fieldsText(c.local);
    }
    SYSTEMTIME utc;
    EXPECT_FALSE(platform::tzSpecificLocalTimeToSystemTime(makeTime(2024, 4, 31), utc));
}

} // namespace
