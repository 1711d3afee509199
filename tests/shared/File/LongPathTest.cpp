#include "shared/File/LongPath.h"

#include <gtest/gtest.h>

namespace {

// Every path is handed to the system as it is, whatever its length, its
// trailing dots or the force flag.
TEST(LongPath, EveryPathIsItsOwnLongForm) {
    const std::wstring longPath = L"/data/" + std::wstring(300, L'x');
    const std::wstring cases[] = {
        longPath, L"/data/name.", L"/data/a./b", L"dir./x", L"relative/file", L"/", L"", L"\\\\server\\share\\f",
    };
    for (const auto& path : cases) {
        EXPECT_FALSE(needsLongPathPrefix(path)) << path;
        EXPECT_EQ(toLongPath(path), path) << path;
        EXPECT_EQ(toLongPath(path, true), path) << path;
        std::wstring output = L"stale";
        EXPECT_EQ(addLongPathPrefix(path, output), path) << path;
        EXPECT_EQ(output, path);
        std::wstring storage;
        EXPECT_EQ(longPathArgument(path, storage), path.c_str()) << path;
    }
}

TEST(LongPath, PrefixTestReadsTheTextCaseSensitively) {
    struct Case {
        std::wstring path;
        std::size_t length;
        bool present;
    };
    const Case cases[] = {
        {L"\\\\?\\UNC\\server\\share", 8, true},
        {L"\\\\?\\C:\\dir", 4, true},
        {L"\\\\?\\unc\\server", 4, true}, // lower-case UNC is no UNC prefix
        {L"\\\\?", 0, false},
        {L"\\\\server\\share", 0, false},
        {L"/data/file", 0, false},
        {L"", 0, false},
    };
    for (const auto& c : cases) {
        const auto [length, present] = hasLongPathPrefix(c.path);
        EXPECT_EQ(present, c.present) << c.path;
        EXPECT_EQ(length, c.length) << c.path;
    }
}

} // namespace
