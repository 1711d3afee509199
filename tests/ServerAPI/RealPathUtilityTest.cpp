// Listing patterns, folder splits and separator conversions of real paths.

#include "ServerAPI/RealPathUtility.h"
#include "tests/shared/File/FileTestSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using filetest::TempDir;
using filetest::writeFile;

TEST(RealPathUtilityTest, ListingPatternAppendsTheWildcardToFoldersOnly) {
    TempDir dir;
    writeFile(dir / "data/a.txt", "a");
    const std::wstring data = dir.wide("data");

    struct Case {
        std::wstring path;
        std::wstring pattern;
    };
    const std::vector<Case> cases = {
        {L"/", L"/*"},
        {data, data + L"/*"},
        {data + L"/", data + L"/*"},
        {data + L"/*.txt", data + L"/*.txt"},   // the client's own pattern
        {data + L"/a?c", data + L"/a?c"},
        {data + L"/a.txt", data + L"/a.txt"},   // an existing file
        {data + L"/missing", data + L"/missing/*"}, // unreadable: treated as a folder
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.path.begin(), c.path.end()));
        const auto [pattern, valid] = makeListingPattern(c.path);
        EXPECT_TRUE(valid);
        EXPECT_EQ(pattern, c.pattern);
    }

    const auto [pattern, valid] = makeListingPattern(L"");
    EXPECT_FALSE(valid);
    EXPECT_TRUE(pattern.empty());
}

TEST(RealPathUtilityTest, SplitFolderPath) {
    struct Case {
        std::wstring path;
        wchar_t separator;
        bool result;
        std::wstring folder;
        std::wstring name;
    };
    const std::vector<Case> cases = {
        {L"/srv/data/ftp", L'/', true, L"/srv/data/ftp", L"ftp"},
        {L"/srv/data/", L'/', true, L"/srv/data/", L""},
        {L"/", L'/', true, L"/", L""},
        {L"  /srv/my dir \t", L'/', true, L"/srv/my dir", L"my dir"},
        {L"C:\\data\\ftp", L'\\', true, L"C:\\data\\ftp", L"ftp"},
        {L"nofolder", L'/', false, L"untouched", L"untouched"},
        {L"", L'/', false, L"untouched", L"untouched"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.path.begin(), c.path.end()));
        std::wstring folder = L"untouched";
        std::wstring name = L"untouched";
        EXPECT_EQ(splitFolderPath(c.path, folder, name, c.separator), c.result);
        EXPECT_EQ(folder, c.folder);
        EXPECT_EQ(name, c.name);
    }
}

TEST(RealPathUtilityTest, RootAndSeparatorConversions) {
    EXPECT_TRUE(isDriveRoot(L"/"));
    EXPECT_FALSE(isDriveRoot(L"//"));
    EXPECT_FALSE(isDriveRoot(L"/srv"));
    EXPECT_FALSE(isDriveRoot(L""));
    EXPECT_FALSE(isDriveRoot(L"C:\\")) << "no drive letters on this platform";

    std::wstring text = L"/a/b\\c/";
    toBackslashes(text);
    EXPECT_EQ(text, L"\\a\\b\\c\\");
    EXPECT_EQ(toForwardSlashes(L"\\a\\b/c"), L"/a/b/c");
}

} // namespace
