#include "shared/File/FileNameEscape.h"

#include <gtest/gtest.h>

namespace {

struct Case {
    std::wstring in;
    std::wstring out;
    bool changed;
};

TEST(FileNameEscape, NamesFromUserInputBecomeOneSafeComponent) {
    const Case cases[] = {
        {L"..", L"%2E%2E", true},
        {L"...", L"%2E%2E%2E", true},
        {L".", L"%2E", true},
        {L"a:b?", L"a%3Ab%3F", true},
        {L"report.txt", L"report.txt", false},
        {L"../x", L"%2E%2E%2Fx", true},
        {L"..\\x", L"%2E%2E%5Cx", true},
        {L"a/../b", L"a%2F%2E%2E%2Fb", true},
        {L"a/../../b", L"a%2F%2E%2E%2F%2E%2E%2Fb", true},
        {L"x/..", L"x%2F%2E%2E", true},
        {L"a%b", L"a%b", false},
        {L".hidden", L".hidden", false},
        {L"a..b", L"a..b", false},
        {L"\"*<>|", L"%22%2A%3C%3E%7C", true},
        {L"", L"", false},
    };
    for (const auto& c : cases) {
        std::wstring name = c.in;
        EXPECT_EQ(escapeFileNameChars(name), c.changed) << c.in;
        EXPECT_EQ(name, c.out) << c.in;
        // An escaped name holds no separator and is never "." or "..".
        EXPECT_EQ(name.find_first_of(L"/\\"), std::wstring::npos) << c.in;
        EXPECT_NE(name, L"..");
        EXPECT_NE(name, L".");
    }
}

TEST(FileNameEscape, RelativePatternsKeepTheirSeparators) {
    const Case cases[] = {
        {L"...", L"%2E%2E%2E", true},
        {L"../x", L"%2E%2E/x", true},
        {L"x\\..", L"x\\%2E%2E", true},
        {L"a/./b", L"a/./b", false}, // a single inner dot is no pattern
        {L"a/../../b", L"a/%2E%2E/%2E%2E/b", true},
        {L"a.b/c", L"a.b/c", false},
    };
    for (const auto& c : cases) {
        std::wstring name = c.in;
        EXPECT_EQ(escapeRelativePathPattern(name), c.changed) << c.in;
        EXPECT_EQ(name, c.out) << c.in;
    }
}

} // namespace
