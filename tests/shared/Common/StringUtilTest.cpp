#include "shared/Common/StringUtil.h"

#include "platform/Nls.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cstdint>
#include <limits>

namespace {

using Strings = std::vector<std::wstring>;

TEST(StringUtilSplit, TokenizeDropsEmptyTokensAndAppends) {
    struct Case {
        std::wstring text;
        std::wstring separators;
        Strings tokens;
    };
    const Case cases[] = {
        {L"-Service", L"-/ ", {L"Service"}},
        {L"  ", L" ", {}},
        {L"", L",", {}},
        {L",a,,b c,", L", ", {L"a", L"b", L"c"}},
        {L"6,408", L",", {L"6", L"408"}},
        {L"abc", L"", {L"abc"}},
    };
    for (const auto& c : cases) {
        Strings tokens;
        tokenizeString(c.text, tokens, c.separators);
        EXPECT_EQ(tokens, c.tokens) << c.text;
        EXPECT_EQ(splitToVector(c.text, c.separators), c.tokens) << c.text;
    }
    Strings kept{L"first"};
    tokenizeString(L"x y", kept, L" ");
    EXPECT_EQ(kept, (Strings{L"first", L"x", L"y"}));
}

TEST(StringUtilSplit, WideSplitKeepsEmptyFieldsNarrowDoesNot) {
    struct Case {
        std::wstring text;
        Strings fields;
    };
    const Case cases[] = {
        {L"a;;b;", {L"a", L"", L"b", L""}},
        {L"", {}},
        {L";", {L"", L""}},
        {L";a", {L"", L"a"}},
        {L"a", {L"a"}},
        {L"a,b;c", {L"a", L"b", L"c"}},
    };
    for (const auto& c : cases) {
        Strings fields{L"kept"};
        splitString(c.text, fields, L";,");
        Strings expected{L"kept"};
        expected.insert(expected.end(), c.fields.begin(), c.fields.end());
        EXPECT_EQ(fields, expected) << c.text;
    }
    std::vector<std::string> narrow;
    splitString(std::string_view("a;;b;"), narrow, ";");
    EXPECT_EQ(narrow, (std::vector<std::string>{"a", "b"}));
}

TEST(StringUtilTrim, TrimsTheSetAtBothEnds) {
    struct Case {
        std::wstring text;
        std::wstring set;
        std::wstring trimmed;
    };
    const Case cases[] = {
        {L" \tx\r\n", kWhitespaceChars, L"x"},
        {L"   ", kWhitespaceChars, L""},
        {L"", kWhitespaceChars, L""},
        {L" a b ", kWhitespaceChars, L"a b"},
        {L"\" quoted\"\r\n", L"\" \t\r\n", L"quoted"},
        {L"..name.", L".", L"name"},
        {L". x .", L". ", L"x"},
        {L"'it''s'", L"\"'", L"it''s"},
        {L"abc", L"", L"abc"},
    };
    for (const auto& c : cases) {
        std::wstring text = c.text;
        trim(text, c.set);
        EXPECT_EQ(text, c.trimmed) << c.text;
        EXPECT_EQ(trimCopy(c.text, c.set), c.trimmed) << c.text;
    }
    std::string narrow = " \tx y\r\n";
    trimA(narrow, kWhitespaceCharsA);
    EXPECT_EQ(narrow, "x y");
    std::string blanks = "\r\n";
    trimA(blanks, kWhitespaceCharsA);
    EXPECT_EQ(blanks, "");
}

TEST(StringUtilJoin, JoinsWithSeparatorsAndSpaces) {
    EXPECT_EQ(joinStrings(Strings{L"a", L"b", L"c"}, L", "), L"a, b, c");
    EXPECT_EQ(joinStrings(Strings{}, L", "), L"");
    EXPECT_EQ(joinStrings(Strings{L"", L""}, L","), L",");
    const std::set<std::wstring> names{L"b", L"a", L"c"};
    EXPECT_EQ(joinStrings(names.begin(), names.end(), L"|"), L"a|b|c");
    EXPECT_EQ(joinStrings(names.begin(), names.begin(), L"|"), L"");

    EXPECT_EQ(joinWithSpace(L"", L"Smith"), L"Smith");
    EXPECT_EQ(joinWithSpace(L"Ann", L""), L"Ann");
    EXPECT_EQ(joinWithSpace(L"Ann", L"Smith"), L"Ann Smith");
    EXPECT_EQ(joinWithSpace(L"", L""), L"");
}

TEST(StringUtilReplace, ReplacesLeftToRightWithoutRescanning) {
    struct Case {
        std::wstring text, search, replacement, result;
    };
    const Case cases[] = {
        {L"a.b.c", L".", L"\\.", L"a\\.b\\.c"},
        {L"aaa", L"a", L"aa", L"aaaaaa"}, // the replacement is not searched again
        {L"aaaa", L"aa", L"b", L"bb"},
        {L"abc", L"", L"x", L"abc"},
        {L"abc", L"d", L"x", L"abc"},
        {L"%USER%/%USER%", L"%USER%", L"", L"/"},
    };
    for (const auto& c : cases) {
        std::wstring text = c.text;
        replaceAll(text, c.search, c.replacement);
        EXPECT_EQ(text, c.result) << c.text << L" / " << c.search;
        std::string narrow(c.text.begin(), c.text.end());
        replaceAllA(narrow, std::string(c.search.begin(), c.search.end()),
                    std::string(c.replacement.begin(), c.replacement.end()));
        EXPECT_EQ(narrow, std::string(c.result.begin(), c.result.end()));
    }
}

TEST(StringUtilNames, AtSignAndUniqueNames) {
    EXPECT_TRUE(containsAtSign(L"ann@example.com"));
    EXPECT_FALSE(containsAtSign(L"DOMAIN\\ann"));

    std::wstring name = L"unchanged";
    EXPECT_TRUE(makeUniqueName(L"Rule copy", {}, name));
    EXPECT_EQ(name, L"Rule copy 1");
    EXPECT_TRUE(makeUniqueName(L"Rule copy", {L"Rule copy 2", L"Rule copy 1", L"Rule copy"}, name));
    EXPECT_EQ(name, L"Rule copy 3");
    // Exact, case-sensitive comparison; gaps are filled.
    EXPECT_TRUE(makeUniqueName(L"Rule", {L"rule 1", L"Rule 2"}, name));
    EXPECT_EQ(name, L"Rule 1");
    EXPECT_TRUE(makeUniqueName(L"R", {L"R 1", L"R 3"}, name));
    EXPECT_EQ(name, L"R 2");
}

TEST(StringUtilAbbreviate, EndAndMiddleLengths) {
    const std::wstring fifty(50, L'x');
    const std::wstring end = abbreviateEnd(fifty, 40);
    EXPECT_EQ(end.size(), 43u);
    EXPECT_EQ(end.substr(40), L"...");
    EXPECT_EQ(abbreviateEnd(std::wstring(40, L'y'), 40), std::wstring(40, L'y'));
    EXPECT_EQ(abbreviateEndA(std::string(26, 'z'), 25), std::string(25, 'z') + "...");
    EXPECT_EQ(abbreviateEndA("short", 25), "short");

    std::wstring text;
    for (int i = 0; i < 120; ++i)
        text.push_back(static_cast<wchar_t>(L'A' + i % 26));
    struct Case {
        std::size_t n, head, tail;
    };
    const Case cases[] = {{70, 35, 32}, {40, 20, 17}, {60, 30, 27}, {100, 50, 47}, {5, 2, 0}, {6, 3, 0}, {7, 3, 1}};
    for (const auto& c : cases) {
        const std::wstring out = abbreviateMiddle(text, c.n);
        ASSERT_EQ(out.size(), c.n) << c.n;
        EXPECT_EQ(out.substr(0, c.head), text.substr(0, c.head)) << c.n;
        EXPECT_EQ(out.substr(c.head, 3), L"...") << c.n;
        EXPECT_EQ(out.substr(c.head + 3), text.substr(text.size() - c.tail)) << c.n;
    }
    EXPECT_EQ(abbreviateMiddle(text, 120), text);
    EXPECT_EQ(abbreviateMiddle(L"abcdef", 3), L"abc"); // no room for the dots
}

TEST(StringUtilEscape, LdapTableAndForwardSlashes) {
    EXPECT_EQ(ldapEscape(L"Smith, John (HR)*"), L"Smith\\2C John \\28HR\\29\\2A");
    struct Case {
        wchar_t c;
        std::wstring escaped;
    };
    const Case table[] = {
        {L'\n', L"\\0A"}, {L'\r', L"\\0D"}, {L'"', L"\\22"}, {L'(', L"\\28"}, {L')', L"\\29"},
        {L'*', L"\\2A"},  {L'+', L"\\2B"},  {L',', L"\\2C"}, {L'/', L"\\2F"}, {L';', L"\\3B"},
        {L'<', L"\\3C"},  {L'=', L"\\3D"},  {L'>', L"\\3E"}, {L'\\', L"\\5C"}, {L'#', L"#"},
        {L'\0', std::wstring(1, L'\0')},    {L'a', L"a"},    {L'\u00e9', L"\u00e9"},
    };
    for (const auto& c : table) {
        std::wstring out = L"x";
        appendLdapEscapedChar(out, c.c);
        EXPECT_EQ(out, L"x" + c.escaped) << static_cast<int>(c.c);
    }
    EXPECT_EQ(escapeForwardSlashes(L"CN=a/b,OU=c/d"), L"CN=a\\2Fb,OU=c\\2Fd");
    EXPECT_EQ(escapeForwardSlashes(L""), L"");
}

TEST(StringUtilEscape, HtmlWithAndWithoutKeepingAmpersands) {
    EXPECT_EQ(htmlEscape(L"<b>Tom & 'Jerry'</b>"), "&lt;b&gt;Tom &amp; &#039;Jerry&#039;&lt;/b&gt;");
    EXPECT_EQ(htmlEscape(L"say \"hi\""), "say &quot;hi&quot;");
    EXPECT_EQ(htmlEscape(L"a &amp; b", false), "a &amp;amp; b");
    EXPECT_EQ(htmlEscape(L"a &amp; b <", true), "a &amp; b &lt;");
    EXPECT_EQ(htmlEscape(L"caf\u00e9 \u201cq\u201d"), "caf\xc3\xa9 \xe2\x80\x9cq\xe2\x80\x9d");
    EXPECT_EQ(htmlEscape(L""), "");
}

TEST(StringUtilCompare, EqualsIgnoreCase) {
    EXPECT_TRUE(equalsIgnoreCase(L"ADMIN", L"admin"));
    EXPECT_FALSE(equalsIgnoreCase(L"admin", L"admin "));
    EXPECT_FALSE(equalsIgnoreCase(L"admin", L"admix"));
    EXPECT_TRUE(equalsIgnoreCase(L"", L""));
    EXPECT_TRUE(equalsIgnoreCaseA("Content-Type", "content-type"));
    EXPECT_FALSE(equalsIgnoreCaseA("abc", "abd"));
    EXPECT_FALSE(equalsIgnoreCaseA("abc", "ab"));
}

TEST(StringUtilCompare, InvariantComparisonAndSearch) {
    struct Case {
        std::wstring a, b;
        DWORD flags;
        int result;
    };
    const Case cases[] = {
        {L"ALICE", L"alice", LINGUISTIC_IGNORECASE, 0},
        {L"ALICE", L"alice", NORM_IGNORECASE, 0},
        {L"ALICE", L"alice", 0, 1},
        {L"alice", L"bob", LINGUISTIC_IGNORECASE, -1},
        {L"Bob", L"alice", LINGUISTIC_IGNORECASE, 1},
        {L"r\u00e9sum\u00e9", L"RESUME", LINGUISTIC_IGNORECASE, 1},
        {L"r\u00e9sum\u00e9", L"RESUME", LINGUISTIC_IGNORECASE | LINGUISTIC_IGNOREDIACRITIC, 0},
        {L"e\u0301", L"\u00e9", 0, 0},            // canonically equivalent
        {std::wstring(L"ab\0zz", 5), L"AB", LINGUISTIC_IGNORECASE, 0}, // ends at NUL
        {L"a", L"a", 0x40000000, -2},             // unknown flag
    };
    for (const auto& c : cases)
        EXPECT_EQ(compareInvariant(c.a, c.b, c.flags), c.result) << c.a << L" vs " << c.b;

    EXPECT_EQ(containsInvariant(L"Alice.Smith@Example.com", L"smith@example", LINGUISTIC_IGNORECASE), 1);
    EXPECT_EQ(containsInvariant(L"Alice.Smith@Example.com", L"smith@example", 0), -1);
    EXPECT_EQ(containsInvariant(L"Alice", L"al", LINGUISTIC_IGNORECASE | FIND_STARTSWITH), 1);
    EXPECT_EQ(containsInvariant(L"Alice", L"ce", LINGUISTIC_IGNORECASE | FIND_STARTSWITH), -1);
    EXPECT_EQ(containsInvariant(L"Alice", L"CE", LINGUISTIC_IGNORECASE | FIND_ENDSWITH), 1);
    EXPECT_EQ(containsInvariant(L"Alice", L"bob", LINGUISTIC_IGNORECASE), -1);
}

TEST(StringUtilCompare, NormalizeNfcComposesDecomposedText) {
    EXPECT_EQ(normalizeNfc(L"e\u0301t\u00e9"), std::optional<std::wstring>(L"\u00e9t\u00e9"));
    EXPECT_EQ(normalizeNfc(L"A\u030a"), std::optional<std::wstring>(L"\u00c5"));
    EXPECT_EQ(normalizeNfc(L"plain"), std::optional<std::wstring>(L"plain"));
    EXPECT_EQ(normalizeNfc(L"\U0001F600x"), std::optional<std::wstring>(L"\U0001F600x"));
    EXPECT_FALSE(normalizeNfc(L"").has_value());
    EXPECT_FALSE(normalizeNfc(std::wstring(1, static_cast<wchar_t>(0xD800))).has_value());
}

TEST(StringUtilCompare, ToLowerCaseKeepsLength) {
    EXPECT_EQ(toLowerCase(L"MiXeD 123"), L"mixed 123");
    const std::wstring other = L"\u00c9\U0001F600";
    EXPECT_EQ(toLowerCase(other).size(), other.size());
}

TEST(StringUtilMaps, CaseInsensitiveLookups) {
    CaseInsensitiveMultimap attributes{
        {L"mail", L"ann@example.com"},
        {L"memberOf", L"CN=Admins"},
        {L"MemberOf", L"CN=Users"},
        {L"cn", L"Ann"},
    };
    EXPECT_EQ(getMapValue(attributes, L"MAIL"), L"ann@example.com");
    EXPECT_EQ(getMapValue(attributes, L"missing"), L"");
    EXPECT_EQ(findMapValue(attributes, L"CN"), std::optional<std::wstring>(L"Ann"));
    EXPECT_FALSE(findMapValue(attributes, L"c").has_value());
    EXPECT_EQ(getMapValues(attributes, L"MEMBEROF"), (Strings{L"CN=Admins", L"CN=Users"}));
    EXPECT_EQ(getMapValue(attributes, L"memberof"), L"CN=Admins"); // first in map order
    EXPECT_TRUE(getMapValues(attributes, L"sn").empty());

    CaseInsensitiveLess less;
    EXPECT_FALSE(less(L"ABC", L"abc"));
    EXPECT_FALSE(less(L"abc", L"ABC"));
    EXPECT_TRUE(less(L"ab", L"ABC"));
    EXPECT_TRUE(less(L"Apple", L"banana"));
}

TEST(StringUtilNumbers, ToAndFromWideText) {
    EXPECT_EQ(toWideString(std::uint32_t{4294967295u}), L"4294967295");
    EXPECT_EQ(toWideString(std::uint64_t{18446744073709551615ull}), L"18446744073709551615");
    EXPECT_EQ(toWideString(-42L), L"-42");
    EXPECT_EQ(toWideString(0UL), L"0");
    EXPECT_EQ(toWideString<bool>(true), L"1");
    EXPECT_EQ(toWideString(false), L"0");

    EXPECT_EQ(fromWideString<int>(L" 42abc"), 42);
    EXPECT_EQ(fromWideString<int>(L"abc"), 0);
    EXPECT_EQ(fromWideString<int>(L"-17"), -17);
    EXPECT_EQ(fromWideString<int>(L"+8"), 8);
    EXPECT_EQ(fromWideString<int>(L""), 0);
    EXPECT_EQ(fromWideString<int>(L"1,000"), 1); // no grouping
    EXPECT_EQ(fromWideString<unsigned int>(L"\t4000000000"), 4000000000u);
    EXPECT_EQ(fromWideString<std::uint64_t>(L"18446744073709551615"), std::numeric_limits<std::uint64_t>::max());
    EXPECT_EQ(parseInt64(L"-9223372036854775807"), -9223372036854775807LL);
    EXPECT_EQ(parseInt64(L"x1"), 0);
    EXPECT_EQ(stringToUShort(L"123"), 123);
    EXPECT_EQ(stringToUShort(L"5"), 5);
}

TEST(StringUtilJson, MemberAsText) {
    const auto object = nlohmann::ordered_json::parse(R"({
        "name": "caf\u00e9",
        "on": true,
        "off": false,
        "big": 4294967301,
        "negative": -12,
        "real": 1.5,
        "list": [1, 2],
        "nested": {"a": 1},
        "nothing": null
    })");
    struct Case {
        const wchar_t* member;
        std::optional<std::wstring> text;
    };
    const Case cases[] = {
        {L"name", L"caf\u00e9"},   {L"on", L"true"},   {L"off", L"false"},
        {L"big", L"5"},            {L"negative", L"-12"}, {L"real", L"1.500000"},
        {L"list", std::nullopt},   {L"nested", std::nullopt}, {L"nothing", std::nullopt},
        {L"missing", std::nullopt}, {L"NAME", std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(getJsonMemberString(object, c.member), c.text) << c.member;
    EXPECT_FALSE(getJsonMemberString(nlohmann::ordered_json::array({1}), L"name").has_value());
    // The unsigned form above 2^63 keeps its low 32 bits.
    nlohmann::ordered_json huge;
    huge["u"] = std::uint64_t{0x8000000000000007ull};
    EXPECT_EQ(getJsonMemberString(huge, L"u"), std::optional<std::wstring>(L"7"));
}

} // namespace
