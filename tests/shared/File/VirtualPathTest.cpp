#include "shared/File/VirtualPath.h"
#include "shared/File/VirtualPathWildcard.h"

#include "shared/Common/CharConvert.h"

#include <gtest/gtest.h>

#include <array>
#include <string>

namespace {

std::string utf8(const std::wstring& text) { return convert::WideToUtf8(text); }

TEST(VirtualPath, SmallTests) {
    EXPECT_TRUE(isRootPath(L"/"));
    for (const wchar_t* path : {L"", L"//", L"/a", L"\\", L" /"})
        EXPECT_FALSE(isRootPath(path)) << utf8(path);

    EXPECT_TRUE(startsWithSlash(L"/"));
    EXPECT_TRUE(startsWithSlash(L"/a"));
    EXPECT_FALSE(startsWithSlash(L""));
    EXPECT_FALSE(startsWithSlash(L"a/"));
    EXPECT_FALSE(startsWithSlash(L"\\a"));

    std::wstring text = L"\\a\\b/c\\";
    replaceBackslashes(text);
    EXPECT_EQ(text, L"/a/b/c/");

    struct Case {
        std::wstring in, out;
    };
    for (const Case& c : {Case{L"//a///b////", L"/a/b/"}, Case{L"a", L"a"}, Case{L"", L""}, Case{L"////", L"/"}}) {
        std::wstring path = c.in;
        collapseDoubleSlashes(path);
        EXPECT_EQ(path, c.out) << utf8(c.in);
    }
}

TEST(VirtualPath, NormalizeResolvesDotSegmentsAndRefusesClimbingOut) {
    struct Case {
        std::wstring in;
        bool ok;
        std::wstring out;
    };
    const Case cases[] = {
        {L"/a/./b/../c", true, L"/a/c"},
        {L"/a/b/..", true, L"/a"},
        {L"/a/.", true, L"/a"},
        {L"/", true, L"/"},
        {L"/a/..name/b", true, L"/a/..name/b"},
        {L"/..", false, L""},
        {L"/a/../..", false, L""},
        {L"/a/../../b", false, L""},
    };
    for (const auto& c : cases) {
        std::wstring path = c.in;
        EXPECT_EQ(normalizeVirtualPath(path), c.ok) << utf8(c.in);
        EXPECT_EQ(path, c.out) << utf8(c.in);
    }
}

TEST(VirtualPath, DotSegmentsInBuffers) {
    struct Case {
        std::wstring in;
        bool ok;
        std::wstring out;
    };
    const Case cases[] = {
        {L"/a/b/../c", true, L"/a/c"},
        {L"/a/./b", true, L"/a/b"},
        {L"/a/.", true, L"/a"},
        {L"/a/..", true, L"/"},
        {L"/a/b/c/...", true, L"/a"}, // three dots climb two levels
        {L"/a/b/.../c", true, L"/c"},
        {L"/a.b/c..d/..x/x..", true, L"/a.b/c..d/..x/x.."},
        {L"../a", true, L"../a"},     // dots at the very start stay
        {L"/..", false, L""},
        {L"/a/../..", false, L""},
        {L"/a/....", false, L""},
        {L"a/..", false, L""},
    };
    for (const auto& c : cases) {
        std::array<wchar_t, kVirtualPathBufferSize> output{};
        output[0] = L'?';
        EXPECT_EQ(normalizeDotSegmentsBuffer(c.in.c_str(), output.data(), output.size()), c.ok) << utf8(c.in);
        if (c.ok) {
            EXPECT_EQ(std::wstring(output.data()), c.out) << utf8(c.in);
        }
    }
}

TEST(VirtualPath, BufferOutputIsCutToItsSize) {
    std::array<wchar_t, 5> small{};
    ASSERT_TRUE(normalizeDotSegmentsBuffer(L"/abcdef/./g", small.data(), small.size()));
    EXPECT_EQ(std::wstring(small.data()), L"/abc");
    EXPECT_FALSE(normalizeDotSegmentsBuffer(L"/a", small.data(), 0));
    EXPECT_FALSE(normalizeDotSegmentsBuffer(nullptr, small.data(), small.size()));

    // Input beyond the working buffer is cut, never overrun.
    const std::wstring longPath = L"/" + std::wstring(3 * kVirtualPathBufferSize, L'x');
    std::array<wchar_t, kVirtualPathBufferSize + 16> output{};
    ASSERT_TRUE(normalizeDotSegmentsBuffer(longPath.c_str(), output.data(), output.size()));
    EXPECT_EQ(std::wstring(output.data()).size(), kVirtualPathBufferSize - 1);
    ASSERT_TRUE(combineVirtualPathBuffers(L"/base", output.data(), output.size(), longPath.c_str() + 1));
    EXPECT_EQ(std::wstring(output.data()).size(), kVirtualPathBufferSize - 1);
}

TEST(VirtualPath, CombinesClientPathsWithTheBase) {
    struct Case {
        std::wstring base, relative;
        bool ok;
        std::wstring out;
    };
    const Case cases[] = {
        {L"/home", L"docs\\sub", true, L"/home/docs/sub"},
        {L"/home", L"docs\\sub\\", true, L"/home/docs/sub"},
        {L"/home", L"docs//sub///", true, L"/home/docs/sub"},
        {L"/home", L"", true, L"/home"},
        {L"/home", L"/other/x", true, L"/other/x"},
        {L"/home", L"\\other", true, L"/other"},
        {L"/", L"docs", true, L"/docs"},
        {L"/", L"/", true, L"/"},
        {L"/home", L"a/../b", true, L"/home/b"},
        {L"/home", L"..", true, L"/"},
        {L"/home", L"..\\..", false, L""},
        {L"/home", L"../../etc", false, L""},
        {L"/home", L"a\\..\\..\\..", false, L""},
        {L"/home", L"/../x", false, L""},
    };
    for (const auto& c : cases) {
        std::array<wchar_t, kVirtualPathBufferSize> output{};
        EXPECT_EQ(combineVirtualPathBuffers(c.base.c_str(), output.data(), output.size(), c.relative.c_str()), c.ok)
            << utf8(c.base) << " + " << utf8(c.relative);
        if (c.ok) {
            EXPECT_EQ(std::wstring(output.data()), c.out) << utf8(c.base) << " + " << utf8(c.relative);
        }
    }
}

TEST(VirtualPath, SplitsTheFileNameFromARealPath) {
    struct Case {
        std::wstring path, folder, name;
    };
    const Case cases[] = {
        {L"/data/file.txt", L"/data", L"file.txt"},
        {L"file.txt", L"", L"file.txt"},
        {L"/data/", L"/data", L""},
        {L"/file", L"", L"file"},
        {L"/srv/a\\b.txt", L"/srv", L"a\\b.txt"}, // '\' is part of a real name here
        {L"", L"", L""},
    };
    for (const auto& c : cases) {
        std::wstring folder = L"old";
        EXPECT_EQ(splitFileNameFromPath(c.path, folder), c.name) << utf8(c.path);
        EXPECT_EQ(folder, c.folder) << utf8(c.path);
    }
}

// ---------------------------------------------------------------- wildcards

TEST(Wildcard, ConvertsToARegularExpression) {
    struct Case {
        std::wstring pattern, expression;
    };
    const Case cases[] = {
        {L"*.txt", L".*[.]txt"},
        {L"a?c", L"a.c"},
        {L"a+b(1)", L"a\\+b\\(1\\)"},
        {L"^x$|{y}[z]", L"\\^x\\$\\|\\{y\\}\\[z\\]"},
        {L"a\\b/c", L"a\\\\b\\/c"},
        {L"<>\"", L".*.[.]"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(wildcardToRegex(c.pattern), c.expression) << utf8(c.pattern);
}

TEST(Wildcard, MatchesWholeNamesWithoutRegardToCase) {
    struct Case {
        std::wstring name, pattern;
        bool matches;
    };
    const Case cases[] = {
        {L"Report.TXT", L"*.txt", true},
        {L"report.txt.bak", L"*.txt", false},
        {L"reportXtxt", L"*.txt", false},
        {L"a+b.txt", L"a+b.*", true},
        {L"ab", L"a?", true},
        {L"abc", L"a?", false},
        {L"a", L"a?", false},
        {L"anything", L"*", true},
        {L"", L"*", true},
        {L"noext", L"*.*", false},
        {L"has.ext", L"*.*", true},
        {L"file(1).log", L"file(?).log", true},
        {L"price$5^[x]", L"price$5^[x]", true},
        {L"pricex5", L"price$5", false},
        {L"dir\\name", L"dir\\name", true},
        {L"dir/name", L"dir/*", true},
        {L"file.txt", L"file\"txt", true},   // '"' is a literal dot
        {L"fileXtxt", L"file\"txt", false},
        {L"data2024.csv", L"data<.csv", true}, // '<' any run
        {L"dataX.csv", L"data>.csv", true},    // '>' one character
        {L"data.csv", L"data>.csv", false},
        {L"\u00c9t\u00c9.TXT", L"\u00e9t\u00e9.txt", true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(matchesWildcard(c.name, c.pattern), c.matches) << utf8(c.name) << " vs " << utf8(c.pattern);
}

TEST(Wildcard, TheCacheKeepsTheFirstPatternsCompiledForm) {
    std::optional<CRegEx::Compiled> cache;
    EXPECT_TRUE(matchesWildcard(L"a.log", L"*.log", cache));
    ASSERT_TRUE(cache);
    EXPECT_FALSE(matchesWildcard(L"a.txt", L"*.log", cache));
    // The cached expression decides, whatever pattern comes with it.
    EXPECT_TRUE(matchesWildcard(L"b.log", L"*.txt", cache));
}

} // namespace
