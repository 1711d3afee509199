#include "shared/Common/TimeValue.h"
#include "tests/shared/Common/TimeValueTestSupport.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdlib>
#include <ctime>
#include <optional>
#include <string>

namespace {

// Local time is Berlin's (CET/CEST) for the life of the object.
class BerlinTime {
public:
    BerlinTime() {
        if (const char* old = std::getenv("TZ"))
            m_old = old;
        ::setenv("TZ", "Europe/Berlin", 1);
        ::tzset();
    }
    ~BerlinTime() {
        if (m_old)
            ::setenv("TZ", m_old->c_str(), 1);
        else
            ::unsetenv("TZ");
        ::tzset();
    }
    BerlinTime(const BerlinTime&) = delete;
    BerlinTime& operator=(const BerlinTime&) = delete;

private:
    std::optional<std::string> m_old;
};

class TimeValueParseTest : public ::testing::Test {
protected:
    BerlinTime m_zone;
};

using timetest::fieldsText;

bool isAllZero(const SYSTEMTIME& t) {
    return t.wYear == 0 && t.wMonth == 0 && t.wDayOfWeek == 0 && t.wDay == 0 && t.wHour == 0 && t.wMinute == 0 &&
           t.wSecond == 0 && t.wMilliseconds == 0;
}

SYSTEMTIME garbage() {
    SYSTEMTIME t;
    t.wYear = 1234;
    t.wMonth = 5;
    t.wDay = 6;
    t.wHour = 7;
    t.wMilliseconds = 8;
    return t;
}

std::tm makeTm(int year, int month, int day, int hour = 0, int minute = 0) {
    std::tm t{};
    t.tm_year = year - 1900;
    t.tm_mon = month - 1;
    t.tm_mday = day;
    t.tm_hour = hour;
    t.tm_min = minute;
    return t;
}

std::wstring tmTextToTheMinute(const std::tm& t) {
    wchar_t buffer[64];
    std::swprintf(buffer, 64, L"%04d-%02d-%02d %02d:%02d", t.tm_year + 1900, t.tm_mon + 1, t.tm_mday, t.tm_hour,
                  t.tm_min);
    return buffer;
}

// ---------------------------------------------------------------------------
// FTP time values

TEST_F(TimeValueParseTest, TimeValueShapes) {
    struct Case {
        const wchar_t* text;
        bool accepted;
    };
    const Case cases[] = {
        {L"20240229", true},
        {L"202402291200", true},
        {L"20240229120000", true},
        {L"20240229120000.1", true},
        {L"20240229120000.12", true},
        {L"20240229120000.123", true},
        {L"", false},
        {L"2024022", false},
        {L"2024022912", false},
        {L"2024022912000", false},
        {L"20240229120000.", false},
        {L"20240229120000.1234", false},
        {L"20240229120000,123", false},
        {L"20240229120000.1x", false},
        {L"2024022912000a", false},
        {L" 20240229", false},
        {L"2024-02-29", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(isTimeValueText(c.text), c.accepted) << c.text;
}

TEST_F(TimeValueParseTest, TimeValuesInUtc) {
    struct Case {
        const wchar_t* text;
        const wchar_t* fields; // nullptr: refused
    };
    const Case cases[] = {
        {L"20240229", L"2024-02-29 00:00:00.000"},
        {L"202402291200", L"2024-02-29 12:00:00.000"},
        {L"20240229120000", L"2024-02-29 12:00:00.000"},
        {L"20240229235959", L"2024-02-29 23:59:59.000"},
        // Fractions of a second at their scale.
        {L"20240229120000.123", L"2024-02-29 12:00:00.123"},
        {L"20240229120000.5", L"2024-02-29 12:00:00.500"},
        {L"20240229120000.05", L"2024-02-29 12:00:00.050"},
        {L"20240229120000.005", L"2024-02-29 12:00:00.005"},
        {L"20240229120000.999", L"2024-02-29 12:00:00.999"},
        // Beyond 2038, and the ends of the range.
        {L"21000101000000", L"2100-01-01 00:00:00.000"},
        {L"16010101", L"1601-01-01 00:00:00.000"},
        {L"30271231235959", L"3027-12-31 23:59:59.000"},
        {L"20000229", L"2000-02-29 00:00:00.000"},
        // Dates and times that do not exist.
        {L"20241301", nullptr},
        {L"20240001", nullptr},
        {L"20240100", nullptr},
        {L"20240230", nullptr},
        {L"20230229", nullptr},
        {L"21000229", nullptr},
        {L"20240431", nullptr},
        {L"202402292400", nullptr},
        {L"202402291260", nullptr},
        {L"20240229120060", nullptr},
        {L"16001231", nullptr},
        {L"00000101", nullptr},
        {L"2024022912", nullptr},
    };
    for (const auto& c : cases) {
        SYSTEMTIME out = garbage();
        const bool parsed = parseTimeValue(c.text, true, out);
        EXPECT_EQ(parsed, c.fields != nullptr) << c.text;
        if (c.fields)
            EXPECT_EQ(fieldsText(out), c.fields) << c.text;
        else
            EXPECT_TRUE(isAllZero(out)) << c.text;
    }
}

TEST_F(TimeValueParseTest, TimeValueFillsTheDayOfWeek) {
    SYSTEMTIME out;
    ASSERT_TRUE(parseTimeValue(L"20240229", true, out));
    EXPECT_EQ(out.wDayOfWeek, 4); // Thursday
    ASSERT_TRUE(parseTimeValue(L"20231231233000", false, out));
    EXPECT_EQ(out.wDayOfWeek, 1); // Monday 1 January 2024 in Berlin
}

TEST_F(TimeValueParseTest, TimeValuesConvertedToLocalTime) {
    struct Case {
        const wchar_t* text;
        const wchar_t* local;
    };
    const Case cases[] = {
        {L"20240229120000.250", L"2024-02-29 13:00:00.250"},
        {L"20240701120000", L"2024-07-01 14:00:00.000"},
        {L"20231231233000", L"2024-01-01 00:30:00.000"},
        {L"20240331005959", L"2024-03-31 01:59:59.000"},
        {L"20240331010000", L"2024-03-31 03:00:00.000"},
        {L"20241027003000", L"2024-10-27 02:30:00.000"}, // still summer time
        {L"20241027013000", L"2024-10-27 02:30:00.000"}, // winter time again
        {L"21000701120000", L"2100-07-01 14:00:00.000"},
    };
    for (const auto& c : cases) {
        SYSTEMTIME out;
        ASSERT_TRUE(parseTimeValue(c.text, false, out)) << c.text;
        EXPECT_EQ(fieldsText(out), c.local) << c.text;
    }
    SYSTEMTIME out = garbage();
    EXPECT_FALSE(parseTimeValue(L"20240230", false, out));
    EXPECT_TRUE(isAllZero(out));
}

TEST_F(TimeValueParseTest, TimeValueInUtcZoneIsUnchanged) {
    ::setenv("TZ", "UTC", 1);
    ::tzset();
    SYSTEMTIME local;
    SYSTEMTIME utc;
    ASSERT_TRUE(parseTimeValue(L"20240701120000.5", false, local));
    ASSERT_TRUE(parseTimeValue(L"20240701120000.5", true, utc));
    EXPECT_EQ(fieldsText(local), fieldsText(utc));
}

// ---------------------------------------------------------------------------
// ISO dates

TEST_F(TimeValueParseTest, IsoDateTimesReadAsUtc) {
    struct Case {
        const wchar_t* text;
        std::optional<std::int64_t> time;
    };
    const Case cases[] = {
        {L"2024-03-01T10:20", 1709288400},
        {L"2024-03-01 10:20", 1709288400},
        {L"2024-03-01 10:20:30", 1709288430},
        {L"2024-03-01T10:20:30Z", 1709288430},
        {L"2024-03-01T10:20Z", 1709288400},
        {L"2024-03-01", 1709251200},
        {L"2024-03-01X10:20", 1709251200}, // no time part
        {L"2100-01-01T00:00:00", 4102444800},
        {L"1969-12-31T23:59:59", -1},
        {L"1601-01-01", -kFileTimeEpochSeconds},
        {L"2024-3-1", std::nullopt},
        {L"", std::nullopt},
        {L"2024-02-30", std::nullopt},
        {L"2023-02-29T00:00", std::nullopt},
        {L"2024-04-31", std::nullopt},
        {L"2024-03-01T24:00", std::nullopt},
        {L"2024-03-01T10:60", std::nullopt},
        {L"2024-03-01T10:20:60", std::nullopt},
        {L"2024-0:-01", std::nullopt},
        {L"2024-03-01T1a:20", std::nullopt},
        {L"1600-12-31", std::nullopt},
    };
    for (const auto& c : cases) {
        std::int64_t out = 42;
        EXPECT_EQ(parseIso8601DateTime(&out, c.text), c.time.has_value()) << c.text;
        EXPECT_EQ(out, c.time.value_or(42)) << c.text;
    }
    EXPECT_FALSE(parseIso8601DateTime(nullptr, L"2024-03-01"));
}

TEST_F(TimeValueParseTest, DateTextShape) {
    EXPECT_TRUE(isDateText(L"2024-03-01"));
    EXPECT_TRUE(isDateText(L"2024-03-01 anything"));
    EXPECT_TRUE(isDateText(L"2024-99-99")); // the shape only
    EXPECT_FALSE(isDateText(L"2024-03-1"));
    EXPECT_FALSE(isDateText(L"2024/03/01"));
    EXPECT_FALSE(isDateText(L"2024-O3-01"));
    EXPECT_FALSE(isDateText(L""));
}

TEST_F(TimeValueParseTest, LocalDateTimesGiveUtcFields) {
    struct Case {
        const wchar_t* text;
        const wchar_t* utc; // nullptr: refused
    };
    const Case cases[] = {
        {L"2024-01-15T12:00", L"2024-01-15 11:00:00.000"},
        {L"2024-07-01 14:00:00", L"2024-07-01 12:00:00.000"},
        {L"2024-01-01", L"2023-12-31 23:00:00.000"},
        {L"2024-03-31 03:00", L"2024-03-31 01:00:00.000"},
        {L"2024-03-31 02:30", L"2024-03-31 01:30:00.000"},   // skipped hour: winter offset
        {L"2024-10-27 02:30", L"2024-10-27 00:30:00.000"},   // repeated hour: the earlier one
        {L"2100-07-01 14:00:00", L"2100-07-01 12:00:00.000"}, // beyond 2038
        {L"2024/07/01 14:00", nullptr},
        {L"2024-02-30", nullptr},
        {L"2024-07-01 24:00", nullptr},
        {L"2024-7-1", nullptr},
    };
    for (const auto& c : cases) {
        SYSTEMTIME out = garbage();
        EXPECT_EQ(parseLocalDateTime(c.text, out), c.utc != nullptr) << c.text;
        if (c.utc)
            EXPECT_EQ(fieldsText(out), c.utc) << c.text;
        else
            EXPECT_TRUE(isAllZero(out)) << c.text;
    }
}

// ---------------------------------------------------------------------------
// Date arithmetic

TEST_F(TimeValueParseTest, SubtractFromTime) {
    struct Case {
        std::tm start;
        int hours, days, months, years;
        const wchar_t* result;
    };
    const Case cases[] = {
        {makeTm(2024, 3, 31, 10), 0, 0, 1, 0, L"2024-02-29 10:00"},
        {makeTm(2023, 3, 31, 10), 0, 0, 1, 0, L"2023-02-28 10:00"},
        {makeTm(2024, 7, 31), 0, 0, 1, 0, L"2024-06-30 00:00"},
        {makeTm(2024, 1, 1, 0, 30), 1, 0, 0, 0, L"2023-12-31 23:30"},
        {makeTm(2024, 3, 15), 0, 0, 13, 0, L"2023-02-15 00:00"},
        {makeTm(2024, 12, 31), 0, 0, 12, 0, L"2023-12-31 00:00"},
        {makeTm(2024, 1, 31), 0, 0, 3, 0, L"2023-10-31 00:00"},
        {makeTm(2024, 3, 1), 0, 1, 0, 0, L"2024-02-29 00:00"},
        {makeTm(2100, 3, 1), 0, 1, 0, 0, L"2100-02-28 00:00"},
        {makeTm(2000, 3, 1), 0, 1, 0, 0, L"2000-02-29 00:00"},
        {makeTm(2024, 1, 15), 0, 45, 0, 0, L"2023-12-01 00:00"},
        {makeTm(2024, 1, 10, 12), 48, 0, 0, 0, L"2024-01-08 12:00"},
        {makeTm(2024, 1, 10, 5), 30, 0, 0, 0, L"2024-01-08 23:00"},
        {makeTm(2024, 2, 29), 0, 0, 0, 1, L"2023-02-28 00:00"},
        {makeTm(2024, 2, 29), 0, 0, 0, 4, L"2020-02-29 00:00"},
        {makeTm(2024, 3, 31, 1), 2, 31, 1, 1, L"2023-01-27 23:00"},
        {makeTm(2024, 3, 0), 0, 0, 0, 0, L"2024-02-29 00:00"}, // day 0 is the last of the month before
        // Long periods: 400 Gregorian years are 146097 days.
        {makeTm(2024, 3, 15, 6), 0, 146097, 0, 0, L"1624-03-15 06:00"},
        {makeTm(2024, 3, 1), 0, 146097 * 2 + 1, 0, 0, L"1224-02-29 00:00"},
        {makeTm(2024, 3, 15), 23, 0, 0, 2000, L"0024-03-14 01:00"},
    };
    for (const auto& c : cases) {
        std::tm t = c.start;
        ASSERT_TRUE(subtractFromTime(t, c.hours, c.days, c.months, c.years)) << tmTextToTheMinute(c.start);
        EXPECT_EQ(tmTextToTheMinute(t), c.result) << tmTextToTheMinute(c.start);
    }
}

TEST_F(TimeValueParseTest, SubtractFromTimeRefusesInvalidInput) {
    struct Case {
        std::tm start;
        int hours, days, months, years;
    };
    const Case cases[] = {
        {makeTm(2024, 1, 1, 24), 0, 0, 0, 0},
        {makeTm(2024, 1, 1, -1), 0, 0, 0, 0},
        {makeTm(2024, 13, 1), 0, 0, 0, 0},
        {makeTm(2024, 0, 1), 0, 0, 0, 0}, // month -1
        {makeTm(2024, 1, -1), 0, 0, 0, 0},
        {makeTm(2024, 4, 31), 0, 0, 0, 0},
        {makeTm(2023, 2, 29), 0, 0, 0, 0},
        {makeTm(2024, 1, 1), -1, 0, 0, 0},
        {makeTm(2024, 1, 1), 0, -1, 0, 0},
        {makeTm(2024, 1, 1), 0, 0, -1, 0},
        {makeTm(2024, 1, 1), 0, 0, 0, -1},
        // Periods that would take the year out of range.
        {makeTm(2024, 1, 1), 0, 0, INT_MAX, INT_MAX},
        {makeTm(2024, 1, 1), INT_MAX, INT_MAX, INT_MAX, INT_MAX},
    };
    for (const auto& c : cases) {
        std::tm t = c.start;
        EXPECT_FALSE(subtractFromTime(t, c.hours, c.days, c.months, c.years)) << tmTextToTheMinute(c.start);
        EXPECT_EQ(tmTextToTheMinute(t), tmTextToTheMinute(c.start));
    }
}

TEST_F(TimeValueParseTest, SubtractedTimeBecomesATimeValue) {
    // 31 March 2024 10:00 in Berlin (summer time) minus one month is
    // 29 February 10:00 (winter time), one hour more than 31 days earlier.
    std::tm t = makeTm(2024, 3, 31, 10);
    ASSERT_TRUE(subtractFromTime(t, 0, 0, 1, 0));
    t.tm_isdst = -1;
    EXPECT_EQ(static_cast<std::int64_t>(std::mktime(&t)), 1709197200); // 2024-02-29 09:00 UTC
}

TEST_F(TimeValueParseTest, SingleStepsAndLeapFebruary) {
    std::tm t = makeTm(2024, 2, 10);
    subtractMonths(t, 2);
    EXPECT_EQ(tmTextToTheMinute(t), L"2023-12-10 00:00");
    subtractMonths(t, 12);
    EXPECT_EQ(tmTextToTheMinute(t), L"2022-12-10 00:00");
    subtractHours(t, 1);
    EXPECT_EQ(tmTextToTheMinute(t), L"2022-12-09 23:00");
    subtractDays(t, 365);
    EXPECT_EQ(tmTextToTheMinute(t), L"2021-12-09 23:00");

    EXPECT_TRUE(isLeapFebruary(makeTm(2024, 2, 1)));
    EXPECT_TRUE(isLeapFebruary(makeTm(2000, 2, 1)));
    EXPECT_FALSE(isLeapFebruary(makeTm(2100, 2, 1)));
    EXPECT_FALSE(isLeapFebruary(makeTm(2023, 2, 1)));
    EXPECT_FALSE(isLeapFebruary(makeTm(2024, 3, 1)));
}

} // namespace
