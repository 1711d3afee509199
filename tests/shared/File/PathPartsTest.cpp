#include "shared/File/PathParts.h"

#include <gtest/gtest.h>

namespace {

TEST(PathParts, FileNameIsTheLastComponent) {
    struct Case {
        std::wstring path;
        std::wstring name;
    };
    const Case cases[] = {
        {L"/dir/file.txt", L"file.txt"}, {L"file.txt", L"file.txt"}, {L"/a/dir/", L"dir/"},
        {L"/", L"/"},                    {L"/a//b", L"b"},           {L"dir\\file", L"dir\\file"},
    };
    for (const auto& c : cases) {
        std::wstring name = L"stale";
        EXPECT_TRUE(getFileNameFromPath(c.path, name)) << c.path;
        EXPECT_EQ(name, c.name) << c.path;
    }
    std::wstring untouched = L"stale";
    EXPECT_FALSE(getFileNameFromPath(L"", untouched));
    EXPECT_EQ(untouched, L"stale");
}

TEST(PathParts, FolderIsTheTextBeforeTheLastSeparator) {
    struct Case {
        std::wstring path;
        bool found;
        std::wstring folder;
    };
    const Case cases[] = {
        {L"/dir/file.txt", true, L"/dir"},
        {L"/a/b/c", true, L"/a/b"},
        {L"rel/file", true, L"rel"},
        {L"/a/dir/", true, L"/a"},
        {L"file.txt", false, L""}, // the name starts at 0
        {L"/file", false, L""},    // the name starts at 1
        {L"", false, L""},
    };
    for (const auto& c : cases) {
        std::wstring folder;
        EXPECT_EQ(getFolderFromPath(c.path, folder), c.found) << c.path;
        EXPECT_EQ(folder, c.folder) << c.path;
    }
}

TEST(PathParts, ExtensionFollowsTheLastDotOfTheName) {
    struct Case {
        std::wstring path;
        bool found;
        std::wstring extension;
    };
    const Case cases[] = {
        {L"archive.tar.gz", true, L"gz"},
        {L"/dir.d/file.txt", true, L"txt"},
        {L"name.", true, L""},
        {L".htaccess", false, L"untouched"},
        {L"/dir.d/plain", false, L"untouched"},
        {L".", false, L"untouched"},
        {L"/a/..", false, L"untouched"},
        {L"dir/", false, L"untouched"},
        {L"", false, L"untouched"},
    };
    for (const auto& c : cases) {
        std::wstring extension = L"untouched";
        EXPECT_EQ(getFileExtension(c.path, extension), c.found) << c.path;
        EXPECT_EQ(extension, c.extension) << c.path;
    }
}

} // namespace
