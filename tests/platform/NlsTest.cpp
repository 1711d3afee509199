#include "platform/Nls.h"

#include "platform/LastError.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace {

// Sets the environment's locale for one test and puts the old one back.
class LocaleEnvironment {
public:
    explicit LocaleEnvironment(const char* locale) {
        for (const char* name : kNames) {
            const char* old = std::getenv(name);
            saved_.push_back(old ? std::optional<std::string>(old) : std::nullopt);
            unsetenv(name);
        }
        setenv("LC_ALL", locale, 1);
    }
    ~LocaleEnvironment() {
        for (size_t i = 0; i < std::size(kNames); ++i) {
            if (saved_[i])
                setenv(kNames[i], saved_[i]->c_str(), 1);
            else
                unsetenv(kNames[i]);
        }
    }
    LocaleEnvironment(const LocaleEnvironment&) = delete;
    LocaleEnvironment& operator=(const LocaleEnvironment&) = delete;

private:
    static constexpr const char* kNames[] = {"LC_ALL", "LC_MESSAGES", "LANG"};
    std::vector<std::optional<std::string>> saved_;
};

SYSTEMTIME makeTime(WORD year, WORD month, WORD day, WORD hour, WORD minute, WORD second) {
    SYSTEMTIME t;
    t.wYear = year;
    t.wMonth = month;
    t.wDay = day;
    t.wHour = hour;
    t.wMinute = minute;
    t.wSecond = second;
    return t;
}

TEST(NlsCompare, InvariantOrderingWithFlags) {
    struct Case {
        std::wstring a, b;
        DWORD flags;
        int result;
    };
    const Case cases[] = {
        {L"alice", L"ALICE", LINGUISTIC_IGNORECASE, CSTR_EQUAL},
        {L"alice", L"ALICE", NORM_IGNORECASE, CSTR_EQUAL},
        {L"alice", L"ALICE", 0, CSTR_LESS_THAN},
        {L"ALICE", L"alice", 0, CSTR_GREATER_THAN},
        {L"alice", L"Bob", LINGUISTIC_IGNORECASE, CSTR_LESS_THAN},
        {L"a", L"", 0, CSTR_GREATER_THAN},
        {L"", L"", 0, CSTR_EQUAL},
        {L"cote", L"c\u00f4te", LINGUISTIC_IGNORECASE, CSTR_LESS_THAN},
        {L"cote", L"C\u00d4TE", LINGUISTIC_IGNORECASE | LINGUISTIC_IGNOREDIACRITIC, CSTR_EQUAL},
        {L"cote", L"C\u00d4TE", NORM_IGNORENONSPACE, CSTR_LESS_THAN}, // case still counts
        {L"o\u0308", L"\u00f6", 0, CSTR_EQUAL},
        {L"a-b", L"ab", NORM_IGNORESYMBOLS, CSTR_EQUAL},
        {L"\U0001F600", L"\U0001F601", 0, CSTR_LESS_THAN},
    };
    for (const auto& c : cases)
        EXPECT_EQ(platform::compareStringEx(LOCALE_NAME_INVARIANT, c.flags, c.a, c.b), c.result)
            << c.a << L" vs " << c.b << L" flags " << c.flags;
}

TEST(NlsCompare, RefusesUnknownFlagsAndLocales) {
    EXPECT_EQ(platform::compareStringEx(L"", 0x80000000u, L"a", L"a"), 0);
    EXPECT_EQ(platform::getLastError(), ERROR_INVALID_FLAGS);
    EXPECT_EQ(platform::compareStringEx(L"not a locale!", 0, L"a", L"a"), 0);
    EXPECT_EQ(platform::getLastError(), ERROR_INVALID_PARAMETER);
    EXPECT_EQ(platform::compareStringEx(L"de-DE", LINGUISTIC_IGNORECASE, L"STRASSE", L"strasse"), CSTR_EQUAL);
    // Text that is no Unicode still compares (as U+FFFD), it never crashes.
    const std::wstring bad(1, static_cast<wchar_t>(0x110000));
    EXPECT_NE(platform::compareStringEx(L"", 0, bad, L"a"), 0);
}

TEST(NlsFind, PositionsAndLengths) {
    struct Case {
        std::wstring source, value;
        DWORD flags;
        int index;
        int length;
    };
    const Case cases[] = {
        {L"Hello World", L"WORLD", LINGUISTIC_IGNORECASE, 6, 5},
        {L"Hello World", L"WORLD", 0, -1, 0},
        {L"abcabc", L"BC", LINGUISTIC_IGNORECASE | FIND_FROMSTART, 1, 2},
        {L"abcabc", L"BC", LINGUISTIC_IGNORECASE | FIND_FROMEND, 4, 2},
        {L"abcabc", L"AB", LINGUISTIC_IGNORECASE | FIND_STARTSWITH, 0, 2},
        {L"abcabc", L"BC", LINGUISTIC_IGNORECASE | FIND_STARTSWITH, -1, 0},
        {L"abcabc", L"BC", LINGUISTIC_IGNORECASE | FIND_ENDSWITH, 4, 2},
        {L"abcabc", L"AB", LINGUISTIC_IGNORECASE | FIND_ENDSWITH, -1, 0},
        {L"\U0001F600caf\u00e9", L"CAFE\u0301", LINGUISTIC_IGNORECASE, 1, 4}, // wide indexes, not UTF-16
        {L"abc", L"", 0, 0, 0},
    };
    for (const auto& c : cases) {
        int length = -7;
        EXPECT_EQ(platform::findNlsStringEx(L"", c.flags, c.source, c.value, &length), c.index)
            << c.source << L" / " << c.value;
        if (c.index >= 0) {
            EXPECT_EQ(length, c.length) << c.source << L" / " << c.value;
        }
    }
    EXPECT_EQ(platform::findNlsStringEx(L"", FIND_STARTSWITH | FIND_ENDSWITH, L"a", L"a"), -1);
    EXPECT_EQ(platform::getLastError(), ERROR_INVALID_FLAGS);
}

TEST(NlsNormalize, FormsAndInvalidText) {
    EXPECT_EQ(platform::normalizeString(NormForm::C, L"e\u0301"), std::optional<std::wstring>(L"\u00e9"));
    EXPECT_EQ(platform::normalizeString(NormForm::D, L"\u00e9"), std::optional<std::wstring>(L"e\u0301"));
    EXPECT_EQ(platform::normalizeString(NormForm::KC, L"\ufb01"), std::optional<std::wstring>(L"fi"));
    EXPECT_EQ(platform::normalizeString(NormForm::C, L"\u1e9b\u0323"),
              std::optional<std::wstring>(L"\u1e9b\u0323"));
    EXPECT_EQ(platform::normalizeString(NormForm::C, L""), std::optional<std::wstring>(L""));
    EXPECT_FALSE(platform::normalizeString(NormForm::C, std::wstring(L"a") + static_cast<wchar_t>(0xDC00)));
    EXPECT_EQ(platform::getLastError(), ERROR_NO_UNICODE_TRANSLATION);
}

TEST(NlsLocaleInfo, NumberValuesFollowTheEnvironment) {
    struct Case {
        const char* environment;
        const wchar_t* decimal;
        const wchar_t* thousand;
        const wchar_t* grouping;
        const wchar_t* country;
    };
    const Case cases[] = {
        {"en_US.UTF-8", L".", L",", L"3;0", L"United States"},
        {"de_DE.UTF-8", L",", L".", L"3;0", L"Germany"},
        {"hi_IN", L".", L",", L"3;2;0", L"India"},
        {"C", L".", L",", L"3;0", L"United States"},
    };
    for (const auto& c : cases) {
        LocaleEnvironment env(c.environment);
        for (LCID id : {LOCALE_USER_DEFAULT, LOCALE_SYSTEM_DEFAULT}) {
            EXPECT_EQ(platform::getLocaleInfo(id, LOCALE_SDECIMAL), c.decimal) << c.environment;
            EXPECT_EQ(platform::getLocaleInfo(id, LOCALE_STHOUSAND), c.thousand) << c.environment;
            EXPECT_EQ(platform::getLocaleInfo(id, LOCALE_SGROUPING), c.grouping) << c.environment;
            EXPECT_EQ(platform::getLocaleInfo(id, LOCALE_SENGCOUNTRY), c.country) << c.environment;
            EXPECT_EQ(platform::getLocaleInfo(id, LOCALE_IDIGITS), L"2");
            EXPECT_EQ(platform::getLocaleInfo(id, LOCALE_ILZERO), L"1");
            EXPECT_EQ(platform::getLocaleInfo(id, LOCALE_INEGNUMBER), L"1");
        }
    }
    EXPECT_EQ(platform::getLocaleInfo(0x0407, LOCALE_SDECIMAL), L","); // German (Germany) by id
    EXPECT_FALSE(platform::getLocaleInfo(0x0409, 0x7FFF));
    EXPECT_EQ(platform::getLastError(), ERROR_INVALID_FLAGS);
    EXPECT_FALSE(platform::getLocaleInfo(0x7FFE, LOCALE_SDECIMAL));
    EXPECT_EQ(platform::getLastError(), ERROR_INVALID_PARAMETER);
}

TEST(NlsFormat, NumbersWithTheLocaleOrARecord) {
    {
        LocaleEnvironment env("en_US.UTF-8");
        EXPECT_EQ(platform::getNumberFormat(LOCALE_SYSTEM_DEFAULT, 0, L"1234.5"), L"1,234.50");
        EXPECT_EQ(platform::getNumberFormat(LOCALE_USER_DEFAULT, 0, L"-1234567.555"), L"-1,234,567.56");
        EXPECT_EQ(platform::getNumberFormat(LOCALE_USER_DEFAULT, 0, L"999.995"), L"1,000.00");
        EXPECT_EQ(platform::getNumberFormat(LOCALE_USER_DEFAULT, 0, L".5"), L"0.50");
        EXPECT_EQ(platform::getNumberFormat(LOCALE_USER_DEFAULT, 0, L"-0.001"), L"0.00");
    }
    {
        LocaleEnvironment env("de_DE.UTF-8");
        EXPECT_EQ(platform::getNumberFormat(LOCALE_USER_DEFAULT, 0, L"1234.5"), L"1.234,50");
    }
    {
        LocaleEnvironment env("hi_IN");
        EXPECT_EQ(platform::getNumberFormat(LOCALE_USER_DEFAULT, 0, L"123456789"), L"12,34,56,789.00");
    }

    const wchar_t* dot = L".";
    const wchar_t* comma = L",";
    struct Case {
        NUMBERFMTW format;
        const wchar_t* value;
        const wchar_t* text;
    };
    const Case cases[] = {
        {{2, 1, 3, dot, comma, 1}, L"1234567.891", L"1,234,567.89"},
        {{0, 1, 3, dot, comma, 1}, L"1234.5", L"1,235"},
        {{2, 0, 3, dot, comma, 1}, L"0.25", L".25"},
        {{2, 1, 30, dot, comma, 1}, L"1234567", L"1234,567.00"},  // "3": no repeat
        {{2, 1, 32, dot, comma, 1}, L"1234567", L"12,34,567.00"}, // "3;2;0"
        {{2, 1, 0, dot, comma, 1}, L"1234567", L"1234567.00"},
        {{1, 1, 3, dot, comma, 0}, L"-5", L"(5.0)"},
        {{1, 1, 3, dot, comma, 2}, L"-5", L"- 5.0"},
        {{1, 1, 3, dot, comma, 3}, L"-5", L"5.0-"},
        {{1, 1, 3, dot, comma, 4}, L"-5", L"5.0 -"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(platform::getNumberFormat(0x0409, 0, c.value, &c.format), c.text) << c.value;

    for (const wchar_t* bad : {L"", L"-", L"1e5", L"1,000", L" 1", L"abc", L"1.2.3"}) {
        EXPECT_FALSE(platform::getNumberFormat(0x0409, 0, bad)) << bad;
        EXPECT_EQ(platform::getLastError(), ERROR_INVALID_PARAMETER);
    }
    EXPECT_FALSE(platform::getNumberFormat(0x0409, 1, L"1"));
    EXPECT_EQ(platform::getLastError(), ERROR_INVALID_FLAGS);
}

TEST(NlsFormat, CurrencyOfTheLocale) {
    {
        LocaleEnvironment env("en_US.UTF-8");
        EXPECT_EQ(platform::getCurrencyFormat(LOCALE_USER_DEFAULT, 0, L"1234.5"), L"$1,234.50");
        EXPECT_EQ(platform::getCurrencyFormat(LOCALE_USER_DEFAULT, 0, L"0.125"), L"$0.13");
    }
    {
        LocaleEnvironment env("de_DE.UTF-8");
        const auto text = platform::getCurrencyFormat(LOCALE_USER_DEFAULT, 0, L"1234.5");
        ASSERT_TRUE(text);
        EXPECT_EQ(text->substr(0, 8), L"1.234,50");
        EXPECT_EQ(text->back(), L'\u20ac');
    }
    EXPECT_FALSE(platform::getCurrencyFormat(0x0409, 0, L"12x"));
}

TEST(NlsFormat, DatesAndTimes) {
    const SYSTEMTIME t = makeTime(2026, 3, 7, 14, 5, 9);
    {
        LocaleEnvironment env("en_US.UTF-8");
        EXPECT_EQ(platform::getDateFormat(LOCALE_USER_DEFAULT, 0, t), L"3/7/2026");
        EXPECT_EQ(platform::getTimeFormat(LOCALE_USER_DEFAULT, 0, t), L"2:05:09 PM");
        EXPECT_EQ(platform::getTimeFormat(LOCALE_USER_DEFAULT, TIME_NOSECONDS, t), L"2:05 PM");
    }
    {
        LocaleEnvironment env("de_DE.UTF-8");
        EXPECT_EQ(platform::getDateFormat(LOCALE_SYSTEM_DEFAULT, 0, t), L"07.03.2026");
        EXPECT_EQ(platform::getTimeFormat(LOCALE_SYSTEM_DEFAULT, 0, t), L"14:05:09");
        EXPECT_EQ(platform::getTimeFormat(LOCALE_SYSTEM_DEFAULT, TIME_NOSECONDS, t), L"14:05");
    }
    EXPECT_EQ(platform::getDateFormat(0x0407, 0, makeTime(2024, 2, 29, 0, 0, 0)), L"29.02.2024");

    for (const SYSTEMTIME& bad : {makeTime(2023, 2, 29, 0, 0, 0), makeTime(2024, 13, 1, 0, 0, 0),
                                  makeTime(2024, 0, 1, 0, 0, 0), makeTime(1600, 1, 1, 0, 0, 0)}) {
        EXPECT_FALSE(platform::getDateFormat(0x0409, 0, bad));
        EXPECT_EQ(platform::getLastError(), ERROR_INVALID_PARAMETER);
    }
    EXPECT_FALSE(platform::getTimeFormat(0x0409, 0, makeTime(2024, 1, 1, 24, 0, 0)));
    EXPECT_FALSE(platform::getDateFormat(0x0409, 4, t));
    EXPECT_EQ(platform::getLastError(), ERROR_INVALID_FLAGS);
}

} // namespace
