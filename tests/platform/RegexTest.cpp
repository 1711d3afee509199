#include "platform/Regex.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

namespace {

using platform::Regex;
using platform::RegexError;
using platform::RegexOutcome;

TEST(Regex, WholeAndPartialMatches) {
    struct Case {
        std::wstring pattern, text;
        unsigned flags;
        RegexOutcome wholeMatch;
        RegexOutcome partMatch;
    };
    constexpr auto M = RegexOutcome::Match;
    constexpr auto N = RegexOutcome::NoMatch;
    const unsigned cs = platform::kRegexEcmaScript;
    const unsigned ci = platform::kRegexIgnoreCase;
    const Case cases[] = {
        {L"abc", L"xabcx", cs, N, M},
        {L"x.*x", L"xabcx", cs, M, M},
        {L"ABC", L"abc", ci, M, M},
        {L"ABC", L"abc", cs, N, N},
        {L"", L"", cs, M, M},
        {L"", L"a", cs, N, M},
        {L".*\\.txt", L"Report.TXT", ci, M, M},
        {L".*\\.txt", L"Report.TXT", cs, N, N},
        {L"^\\d{4}-\\d{2}$", L"2024-03", cs, M, M},
        {L"(?:ab|cd)+", L"abcdab", cs, M, M},
        {L"caf\u00e9", L"CAF\u00c9", ci, M, M},
        {L"\U0001F600+", L"\U0001F600\U0001F600", cs, M, M},
        {L"a\\w", L"a\u00e9", cs, M, M},
    };
    for (const auto& c : cases) {
        RegexError error;
        const auto regex = Regex::compile(c.pattern, c.flags, error);
        ASSERT_TRUE(regex) << c.pattern;
        EXPECT_EQ(regex->matchWhole(c.text, error), c.wholeMatch) << c.pattern << L" / " << c.text;
        EXPECT_EQ(regex->matchPart(c.text, error), c.partMatch) << c.pattern << L" / " << c.text;
        EXPECT_EQ(error.code, 0);
    }
}

TEST(Regex, BadPatternsFailWithTheEnginesError) {
    for (const wchar_t* pattern : {L"[", L"(", L"*a", L"+", L"a{2,1}", L"\\", L"(?<", L"a)"}) {
        RegexError error;
        EXPECT_FALSE(Regex::compile(pattern, platform::kRegexEcmaScript, error)) << pattern;
        EXPECT_NE(error.code, 0) << pattern;
        EXPECT_FALSE(error.description.empty()) << pattern;
    }
}

TEST(Regex, EmptyExpressionMatchesNothing) {
    const Regex none;
    RegexError error;
    EXPECT_TRUE(none.empty());
    EXPECT_EQ(none.matchWhole(L"", error), RegexOutcome::NoMatch);
    EXPECT_EQ(none.matchPart(L"abc", error), RegexOutcome::NoMatch);
}

TEST(Regex, SuccessLeavesTheErrorUntouched) {
    RegexError error{42, "kept"};
    const auto regex = Regex::compile(L"a+", platform::kRegexEcmaScript, error);
    ASSERT_TRUE(regex);
    EXPECT_EQ(regex->matchWhole(L"aaa", error), RegexOutcome::Match);
    EXPECT_EQ(regex->matchWhole(L"b", error), RegexOutcome::NoMatch);
    EXPECT_EQ(error.code, 42);
    EXPECT_EQ(error.description, "kept");
}

TEST(Regex, CatastrophicBacktrackingEndsWithAnError) {
    struct Case {
        std::wstring pattern;
        std::wstring text;
    };
    const Case cases[] = {
        {L"(a+)+$", std::wstring(5000, L'a') + L"!"},
        {L"(a|aa)+b", std::wstring(200, L'a')},
        {L"(x+x+)+y", std::wstring(100000, L'x')},
        {L"(.*a){20}c", std::wstring(3000, L'a') + L"b"},
    };
    for (const auto& c : cases) {
        RegexError error;
        const auto regex = Regex::compile(c.pattern, platform::kRegexEcmaScript, error);
        ASSERT_TRUE(regex) << c.pattern;
        const auto start = std::chrono::steady_clock::now();
        EXPECT_EQ(regex->matchWhole(c.text, error), RegexOutcome::Error) << c.pattern;
        EXPECT_NE(error.code, 0) << c.pattern;
        EXPECT_FALSE(error.description.empty()) << c.pattern;
        error = {};
        EXPECT_EQ(regex->matchPart(c.text, error), RegexOutcome::Error) << c.pattern;
        const auto elapsed = std::chrono::steady_clock::now() - start;
        EXPECT_LT(elapsed, std::chrono::seconds(30)) << c.pattern;
    }
}

TEST(Regex, DeepNestingFailsInsteadOfExhaustingTheStack) {
    const std::wstring deep = std::wstring(100000, L'(') + L"a" + std::wstring(100000, L')');
    RegexError error;
    EXPECT_FALSE(Regex::compile(deep, platform::kRegexEcmaScript, error));
    EXPECT_NE(error.code, 0);

    // A long text against a pattern that remembers every step of its way.
    const auto regex = Regex::compile(L"(?:a|b)*c", platform::kRegexEcmaScript, error);
    ASSERT_TRUE(regex);
    const std::wstring text(2'000'000, L'a');
    const RegexOutcome outcome = regex->matchWhole(text, error);
    EXPECT_NE(outcome, RegexOutcome::Match); // no match, or a bound reached; never a crash
}

TEST(Regex, CompiledExpressionIsSharedAcrossThreads) {
    RegexError error;
    const auto regex = Regex::compile(L"[a-z]+\\d*", platform::kRegexIgnoreCase, error);
    ASSERT_TRUE(regex);
    std::vector<std::thread> threads;
    std::vector<int> matches(8, 0);
    for (int t = 0; t < 8; ++t) {
        threads.emplace_back([copy = *regex, &matches, t] {
            RegexError local;
            for (int i = 0; i < 500; ++i)
                if (copy.matchWhole(i % 2 ? L"Name42" : L"42Name", local) == RegexOutcome::Match)
                    ++matches[static_cast<size_t>(t)];
        });
    }
    for (auto& thread : threads)
        thread.join();
    for (int count : matches)
        EXPECT_EQ(count, 250);
}

} // namespace
