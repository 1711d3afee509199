#include "shared/File/Directories.h"

#include "FileTestSupport.h"
#include "platform/LastError.h"

#include <gtest/gtest.h>

namespace {

using filetest::TempDir;
namespace fs = filetest::fs;

TEST(CreateDirectory, ExistingFolderCountsAsSuccessUnlessRefused) {
    TempDir dir;
    std::wstring error = L"stale";
    EXPECT_TRUE(createDirectory(dir.wide("new"), error, true));
    EXPECT_TRUE(error.empty());
    EXPECT_TRUE(fs::is_directory(dir / "new"));

    EXPECT_TRUE(createDirectory(dir.wide("new"), error, false));
    EXPECT_TRUE(error.empty());

    EXPECT_FALSE(createDirectory(dir.wide("new"), error, true));
    EXPECT_EQ(error, L"Cannot create a file when that file already exists.");
    EXPECT_EQ(platform::getLastError(), ERROR_ALREADY_EXISTS);

    EXPECT_FALSE(createDirectory(dir.wide("missing/child"), error, false));
    EXPECT_EQ(platform::getLastError(), ERROR_PATH_NOT_FOUND);
    EXPECT_EQ(error, L"The system cannot find the path specified.");
}

TEST(CreateDirectoryPath, CreatesEveryMissingParent) {
    TempDir dir;
    std::wstring error;
    const char* cases[] = {"a/b/c/d", "a/b/e", "x//y/", "a/b/c/d"};
    for (const char* relative : cases) {
        EXPECT_TRUE(createDirectoryPath(dir.wide(relative), error)) << relative;
        EXPECT_TRUE(error.empty()) << relative;
        EXPECT_TRUE(fs::is_directory(dir / relative)) << relative;
    }
}

TEST(CreateDirectoryPath, AFileInTheWayIsReported) {
    TempDir dir;
    filetest::writeFile(dir / "file", "x");
    std::wstring error;
    for (const char* relative : {"file", "file/sub/deeper"}) {
        EXPECT_FALSE(createDirectoryPath(dir.wide(relative), error)) << relative;
        EXPECT_EQ(error, L"Could not create directory because a file with the same name exists") << relative;
    }
}

TEST(CreateDirectories, ListsWhatItCreatedTopmostFirst) {
    TempDir dir;
    fs::create_directory(dir / "a");
    const DirectoryCreationResult result = createDirectories(dir.wide("a/b/c"));
    EXPECT_TRUE(result.succeeded);
    EXPECT_TRUE(result.errorText.empty());
    const std::vector<std::wstring> expected = {dir.wide("a/b"), dir.wide("a/b/c")};
    EXPECT_EQ(result.createdDirectories, expected);
    EXPECT_TRUE(fs::is_directory(dir / "a/b/c"));

    const DirectoryCreationResult again = createDirectories(dir.wide("a/b/c/"));
    EXPECT_TRUE(again.succeeded);
    EXPECT_TRUE(again.createdDirectories.empty());
}

TEST(CreateDirectories, EmptyPathAndFailures) {
    const DirectoryCreationResult empty = createDirectories(L"");
    EXPECT_FALSE(empty.succeeded);
    EXPECT_EQ(empty.errorText, L"No path was specified");
    EXPECT_TRUE(empty.createdDirectories.empty());

    // A file in the middle: the folders above it stay, the rest fail.
    TempDir dir;
    filetest::writeFile(dir / "a/file", "x");
    const DirectoryCreationResult blocked = createDirectories(dir.wide("a/file/b/c"));
    EXPECT_FALSE(blocked.succeeded);
    EXPECT_FALSE(blocked.errorText.empty());
    EXPECT_TRUE(blocked.createdDirectories.empty());

    const DirectoryCreationResult partly = createDirectories(dir.wide("new/file2"));
    EXPECT_TRUE(partly.succeeded);
    EXPECT_EQ(partly.createdDirectories.size(), 2u);
}

TEST(CreateDirectories, RelativePathsStopAtTheirFirstComponent) {
    TempDir dir;
    const fs::path previous = fs::current_path();
    fs::current_path(dir.path());
    const DirectoryCreationResult result = createDirectories(L"rel/sub");
    fs::current_path(previous);
    EXPECT_TRUE(result.succeeded);
    const std::vector<std::wstring> expected = {L"rel", L"rel/sub"};
    EXPECT_EQ(result.createdDirectories, expected);
    EXPECT_TRUE(fs::is_directory(dir / "rel/sub"));
}

TEST(RemoveDirectory, OnlyEmptyFolders) {
    TempDir dir;
    filetest::writeFile(dir / "full/f", "x");
    fs::create_directory(dir / "empty");
    EXPECT_TRUE(removeDirectory(dir.wide("empty")));
    EXPECT_FALSE(filetest::pathExists(dir / "empty"));
    EXPECT_FALSE(removeDirectory(dir.wide("full")));
    EXPECT_EQ(platform::getLastError(), ERROR_DIR_NOT_EMPTY);
    EXPECT_FALSE(removeDirectory(dir.wide("missing")));
}

} // namespace
