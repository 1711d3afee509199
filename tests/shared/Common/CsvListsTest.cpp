#include "tests/TestEnv.h"
#include "tests/TestPaths.h"
#include "shared/Common/CharConvert.h"
#include "shared/Common/CsvLists.h"
#include "shared/Common/EditDistance.h"
#include "shared/Common/ErrnoText.h"

#include "tests/shared/Common/LogTestSupport.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <optional>
#include <string>

namespace {

using CountryMap = std::map<std::wstring, std::wstring>;

using testenv::ScopedEnv;

CountryMap readList(const std::string& content) {
    logtest::TempDir dir;
    const auto path = dir.path() / "list.csv";
    logtest::writeFile(path, content);
    CountryMap entries;
    EXPECT_TRUE(readKeyValueCsv(path.wstring(), entries));
    return entries;
}

// ------------------------------------------------------------ list files

TEST(KeyValueCsv, MapsNamesToCodes) {
    const CountryMap entries = readList("\xEF\xBB\xBF\"Code\",\"Name\"\r\n"
                                        "\"DE\",\"Germany\"\r\n"
                                        " KR , \"Korea, Republic of\" \r\n"
                                        "FR,France\n"
                                        "no comma here\r\n"
                                        "XX,\r\n"
                                        "D2,Germany\r\n"
                                        "\"US\",\"United States\"");
    const CountryMap expected{
        {L"Germany", L"DE"},
        {L"Korea, Republic of", L"KR"},
        {L"France", L"FR"},
        {L"", L"XX"},              // nothing after the comma: the empty name
        {L"United States", L"US"}, // a last line without a line break is read
    };
    EXPECT_EQ(entries, expected); // the first "Germany" wins
}

TEST(KeyValueCsv, ALongLineEndsTheReading) {
    const std::string fits = "AA," + std::string(kKeyValueCsvMaxLine - 3, 'a');
    const std::string tooLong = "BB," + std::string(kKeyValueCsvMaxLine - 2, 'b');
    const CountryMap entries = readList("h\r\n" + fits + "\r\n" + tooLong + "\r\nCC,later\r\n");
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries.begin()->second, L"AA");
}

TEST(KeyValueCsv, AddsToTheMapAndFailsOnlyWithoutAFile) {
    logtest::TempDir dir;
    CountryMap entries{{L"Kept", L"KP"}};
    EXPECT_FALSE(readKeyValueCsv((dir.path() / "none.csv").wstring(), entries));
    const auto path = dir.path() / "header-only.csv";
    logtest::writeFile(path, "Code,Name\r\n");
    EXPECT_TRUE(readKeyValueCsv(path.wstring(), entries));
    EXPECT_EQ(entries, (CountryMap{{L"Kept", L"KP"}}));
}

// The countries list the program ships: every line a code and a name, and
// the name of every region the locale service knows is in it.
TEST(KeyValueCsv, ShippedCountriesListHoldsTheLocaleCountryNames) {
    const std::filesystem::path path = testpaths::sourceDir() / "data" / "text" / "countries.csv";
    CountryMap entries;
    ASSERT_TRUE(readKeyValueCsv(path.wstring(), entries));
    EXPECT_GT(entries.size(), 240u);
    EXPECT_EQ(entries.at(L"Germany"), L"DE");
    EXPECT_EQ(entries.at(L"United States"), L"US");
    EXPECT_EQ(entries.at(L"Japan"), L"JP");
    for (const auto& [name, code] : entries) {
        EXPECT_EQ(code.size(), 2u) << convert::WideToUtf8(name);
        EXPECT_FALSE(name.empty());
    }
    for (const char* locale : {"de_DE.UTF-8", "fr_CA.UTF-8", "pt_BR.UTF-8", "ko_KR.UTF-8"}) {
        ScopedEnv env("LC_ALL", locale);
        std::wstring match;
        ASSERT_TRUE(matchUserCountry(entries, match)) << locale;
        std::wstring country;
        ASSERT_TRUE(getUserCountryName(country));
        EXPECT_EQ(match, country) << locale; // found exactly, not just nearby
    }
    const std::string text = logtest::readFile(path);
    EXPECT_EQ(text.rfind("\xEF\xBB\xBF\"Code\",\"Name\"\r\n", 0), 0u);
}

// ------------------------------------------------------------- splitOnce

TEST(SplitOnce, SplitsAtTheFirstSeparator) {
    struct Case {
        std::wstring text, separator;
        bool found;
        std::wstring head, tail;
    };
    const Case cases[] = {
        {L" key = value ", L"=", true, L"key", L"value"},
        {L"a: b: c", L":", true, L"a", L"b: c"},
        {L"name=>x", L"=>", true, L"name", L"x"},
        {L"key=", L"=", true, L"key", L"tail before"},  // nothing after it: the tail stays
        {L"no separator", L"=", false, L"head before", L"tail before"},
        {L"=v", L"=", true, L"", L"v"},
    };
    for (const auto& c : cases) {
        std::wstring head = L"head before";
        std::wstring tail = L"tail before";
        EXPECT_EQ(splitOnce(c.text, head, tail, c.separator), c.found) << convert::WideToUtf8(c.text);
        EXPECT_EQ(head, c.head) << convert::WideToUtf8(c.text);
        EXPECT_EQ(tail, c.tail) << convert::WideToUtf8(c.text);
    }
}

// ------------------------------------------------------ country matching

TEST(CountryMatch, ExactNameFirstElseTheClosestFirstInOrder) {
    const CountryMap entries{{L"Austria", L"AT"}, {L"Australia", L"AU"}, {L"Germany", L"DE"}, {L"Germani", L"XG"}};
    EXPECT_EQ(closestCountryName(entries, L"Germany"), L"Germany");  // exact beats the earlier "Germani"
    EXPECT_EQ(closestCountryName(entries, L"Germanx"), L"Germani");  // distance 1 both: the first in order
    EXPECT_EQ(closestCountryName(entries, L"Germeny"), L"Germany");
    EXPECT_EQ(closestCountryName(entries, L"Austrija"), L"Austria");
    EXPECT_EQ(closestCountryName(entries, L"germani"), L"Germani"); // case counts one edit
    EXPECT_EQ(closestCountryName(entries, L"GERMANY"), L"Germani"); // six edits each: the first
    EXPECT_EQ(closestCountryName({}, L"Nowhere"), L"Nowhere");
}

TEST(CountryMatch, UsesTheUsersLocale) {
    ScopedEnv env("LC_ALL", "de_AT.UTF-8");
    std::wstring country;
    ASSERT_TRUE(getUserCountryName(country));
    EXPECT_EQ(country, L"Austria");
    std::wstring match = L"unchanged";
    ASSERT_TRUE(matchUserCountry({{L"Australia", L"AU"}, {L"Austri", L"AT"}}, match));
    EXPECT_EQ(match, L"Austri");
}

// ---------------------------------------------------------- edit distance

TEST(EditDistance, CountsInsertionsDeletionsAndReplacements) {
    struct Case {
        std::wstring a, b;
        std::uint32_t distance;
    };
    const Case cases[] = {
        {L"", L"", 0},
        {L"abc", L"", 3},
        {L"", L"abcd", 4},
        {L"kitten", L"sitting", 3},
        {L"Germany", L"germany", 1},
        {L"ab", L"ba", 2},
        {L"\U0001F600", L"", 2}, // two UTF-16 units
        {L"a\U0001F600", L"a\U0001F601", 1},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(editDistance(c.a, c.b), c.distance) << convert::WideToUtf8(c.a) << " / " << convert::WideToUtf8(c.b);
        EXPECT_EQ(editDistance(c.b, c.a), c.distance);
    }
}

TEST(EditDistance, DamerauCountsAnExchangeAsOne) {
    struct Case {
        std::string a, b;
        std::size_t distance;
    };
    const Case cases[] = {
        {"", "", 0},
        {"abc", "", 3},
        {"ab", "ba", 1},
        {"abcdef", "abdcef", 1},
        {"kitten", "sitting", 3},
        {"ca", "abc", 3}, // optimal string alignment: no edit of an exchanged pair
    };
    for (const auto& c : cases) {
        EXPECT_EQ(damerauDistance(c.a, c.b), c.distance) << c.a << " / " << c.b;
        EXPECT_EQ(damerauDistance(c.b, c.a), c.distance) << c.b << " / " << c.a;
    }
    // Longer than the 16384 cells a fixed table would hold.
    EXPECT_EQ(damerauDistance(std::string(300, 'a'), std::string(300, 'b')), 300u);
}

// ------------------------------------------------------------- errno text

TEST(ErrnoText, GivesTheLibrarysMessage) {
    std::wstring text = L"old";
    errnoText(text, ENOENT);
    EXPECT_EQ(text, L"No such file or directory");
    errnoText(text, EACCES);
    EXPECT_EQ(text, L"Permission denied");
    errnoText(text, 123456);
    EXPECT_FALSE(text.empty());
    EXPECT_LE(text.size(), kErrnoTextMaxLength);
}

} // namespace
