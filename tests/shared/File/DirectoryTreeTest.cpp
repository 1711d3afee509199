#include "shared/File/DirectoryTree.h"

#include "FileTestSupport.h"
#include "platform/LastError.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <unistd.h>

namespace {

using filetest::pathExists;
using filetest::readFile;
using filetest::TempDir;
using filetest::writeFile;
namespace fs = filetest::fs;

TEST(DeleteDirectoryTree, RemovesEverythingIncludingDotEntries) {
    TempDir dir;
    writeFile(dir / "tree/a.txt", "x");
    writeFile(dir / "tree/.hidden", "x");
    writeFile(dir / "tree/.git/objects/pack/p1", "x");
    writeFile(dir / "tree/sub/..name", "x");
    writeFile(dir / "tree/sub/deeper/.env", "x");
    fs::create_directories(dir / "tree/empty/.dotdir");

    std::wstring error = L"stale";
    EXPECT_TRUE(deleteDirectoryTree(dir.wide("tree"), error));
    EXPECT_TRUE(error.empty());
    EXPECT_FALSE(pathExists(dir / "tree"));
}

// Makes a file undeletable (even for root) while it lives, where the file
// system supports the immutable flag.
class ImmutableFile {
public:
    explicit ImmutableFile(const fs::path& path) : m_fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC)) {
        int flags = 0;
        if (m_fd >= 0 && ::ioctl(m_fd, FS_IOC_GETFLAGS, &flags) == 0) {
            flags |= FS_IMMUTABLE_FL;
            m_set = ::ioctl(m_fd, FS_IOC_SETFLAGS, &flags) == 0;
        }
    }
    ~ImmutableFile() {
        int flags = 0;
        if (m_set && ::ioctl(m_fd, FS_IOC_GETFLAGS, &flags) == 0) {
            flags &= ~FS_IMMUTABLE_FL;
            ::ioctl(m_fd, FS_IOC_SETFLAGS, &flags);
        }
        if (m_fd >= 0)
            ::close(m_fd);
    }
    ImmutableFile(const ImmutableFile&) = delete;
    ImmutableFile& operator=(const ImmutableFile&) = delete;
    bool isSet() const { return m_set; }

private:
    int m_fd;
    bool m_set = false;
};

TEST(DeleteDirectoryTree, AnEntryThatCannotGoStopsTheWalkWithItsError) {
    TempDir dir;
    writeFile(dir / "tree/a-first", "x");
    writeFile(dir / "tree/m-locked/file", "x");
    const ImmutableFile locked(dir / "tree/m-locked/file");
    if (!locked.isSet())
        GTEST_SKIP() << "the file system cannot make files immutable here";

    std::wstring error;
    EXPECT_FALSE(deleteDirectoryTree(dir.wide("tree"), error));
    EXPECT_EQ(error, L"Access is denied.");
    EXPECT_EQ(platform::getLastError(), ERROR_ACCESS_DENIED);
    EXPECT_TRUE(pathExists(dir / "tree/m-locked/file"));

    std::wstring message;
    EXPECT_FALSE(deleteFolderWithShell(dir.wide("tree"), message));
    EXPECT_EQ(message, L"Folder delete error: Security settings denied access to the source");
}

TEST(DeleteDirectoryTree, MissingFolderCountsAsDeleted) {
    TempDir dir;
    std::wstring error = L"stale";
    EXPECT_TRUE(deleteDirectoryTree(dir.wide("missing"), error));
    EXPECT_TRUE(error.empty());
    EXPECT_EQ(removeTreeRecursive(dir.wide("missing")), ERROR_SUCCESS);
}

TEST(DeleteDirectoryTree, LinksInsideTheTreeGoAsLinksAndTheirTargetsStay) {
    TempDir dir;
    writeFile(dir / "outside/keep.txt", "precious");
    writeFile(dir / "outside/nested/keep2.txt", "precious");
    writeFile(dir / "outside-file", "precious");
    writeFile(dir / "tree/own.txt", "x");
    fs::create_directories(dir / "tree/sub");
    fs::create_directory_symlink(dir / "outside", dir / "tree/sub/folder-link");
    fs::create_symlink(dir / "outside-file", dir / "tree/file-link");
    fs::create_symlink(dir / "nowhere", dir / "tree/dangling");

    std::wstring error;
    EXPECT_TRUE(deleteDirectoryTree(dir.wide("tree"), error)) << error;
    EXPECT_FALSE(pathExists(dir / "tree"));
    EXPECT_EQ(readFile(dir / "outside/keep.txt"), "precious");
    EXPECT_EQ(readFile(dir / "outside/nested/keep2.txt"), "precious");
    EXPECT_EQ(readFile(dir / "outside-file"), "precious");
}

TEST(DeleteDirectoryTree, ALinkGivenAsTheTreeIsRemovedAsALink) {
    TempDir dir;
    writeFile(dir / "outside/keep.txt", "precious");
    fs::create_directory_symlink(dir / "outside", dir / "link");
    std::wstring error;
    EXPECT_TRUE(deleteDirectoryTree(dir.wide("link"), error));
    EXPECT_FALSE(pathExists(dir / "link"));
    EXPECT_EQ(readFile(dir / "outside/keep.txt"), "precious");
}

TEST(DeleteDirectoryTree, AFileIsNoFolderAndStays) {
    TempDir dir;
    writeFile(dir / "file", "x");
    EXPECT_EQ(removeTreeRecursive(dir.wide("file")), ERROR_SUCCESS);
    EXPECT_TRUE(pathExists(dir / "file"));
}

TEST(DirectoryContainsFiles, AnyNonFolderEntryAnywhereBelowCounts) {
    struct Case {
        const char* name;
        void (*build)(const fs::path& root);
        bool contains;
    };
    const Case cases[] = {
        {"empty folder", [](const fs::path&) {}, false},
        {"tree of empty folders",
         [](const fs::path& root) {
             fs::create_directories(root / "a/b/c");
             fs::create_directories(root / "d/.e");
         },
         false},
        {"file five levels down", [](const fs::path& root) { writeFile(root / "1/2/3/4/5/f", "x"); }, true},
        {"only a dot-file", [](const fs::path& root) { writeFile(root / ".hidden", ""); }, true},
        {"dot-file in a dot-folder", [](const fs::path& root) { writeFile(root / ".git/.keep", ""); }, true},
        {"a link to an empty folder",
         [](const fs::path& root) {
             fs::create_directories(root / "../link-target-empty");
             fs::create_directory_symlink(root / "../link-target-empty", root / "link");
         },
         true},
    };
    for (const auto& c : cases) {
        TempDir dir;
        fs::create_directory(dir / "root");
        c.build(dir / "root");
        EXPECT_EQ(directoryContainsFiles(dir.wide("root")), c.contains) << c.name;
    }
    TempDir dir;
    EXPECT_FALSE(directoryContainsFiles(dir.wide("missing")));
    EXPECT_FALSE(directoryContainsFiles(L""));
}

TEST(DeleteFolderWithShell, DeletesTreesAndFilesAndExplainsFailures) {
    TempDir dir;
    writeFile(dir / "tree/.x/y", "x");
    writeFile(dir / "file", "x");
    std::wstring message = L"stale";
    EXPECT_TRUE(deleteFolderWithShell(dir.wide("tree"), message));
    EXPECT_TRUE(message.empty());
    EXPECT_FALSE(pathExists(dir / "tree"));
    EXPECT_TRUE(deleteFolderWithShell(dir.wide("file"), message));
    EXPECT_FALSE(pathExists(dir / "file"));

    EXPECT_FALSE(deleteFolderWithShell(dir.wide("missing"), message));
    EXPECT_EQ(message, L"The path was invalid");
}

TEST(CopyDirectoryTree, CopiesTheTreeOverwritingFilesAndKeepingLinksAsLinks) {
    TempDir dir;
    writeFile(dir / "src/a.txt", "A");
    writeFile(dir / "src/.hidden", "H");
    writeFile(dir / "src/sub/deep/b.txt", "B");
    fs::create_directories(dir / "src/empty");
    writeFile(dir / "secret", "outside");
    fs::create_symlink(dir / "secret", dir / "src/link");
    writeFile(dir / "dst/a.txt", "old A");
    writeFile(dir / "dst/untouched", "U");

    ASSERT_TRUE(copyDirectoryTree(dir.wide("src"), dir.wide("dst")));
    EXPECT_EQ(readFile(dir / "dst/a.txt"), "A");
    EXPECT_EQ(readFile(dir / "dst/.hidden"), "H");
    EXPECT_EQ(readFile(dir / "dst/sub/deep/b.txt"), "B");
    EXPECT_TRUE(fs::is_directory(dir / "dst/empty"));
    EXPECT_EQ(readFile(dir / "dst/untouched"), "U");
    EXPECT_TRUE(fs::is_symlink(dir / "dst/link"));
    EXPECT_EQ(fs::read_symlink(dir / "dst/link"), dir / "secret");
}

TEST(CopyDirectoryTree, NeverWritesThroughALinkAtTheDestination) {
    TempDir dir;
    writeFile(dir / "src/f", "new");
    writeFile(dir / "victim", "precious");
    fs::create_directories(dir / "dst");
    fs::create_symlink(dir / "victim", dir / "dst/f");

    ASSERT_TRUE(copyDirectoryTree(dir.wide("src"), dir.wide("dst")));
    EXPECT_EQ(readFile(dir / "victim"), "precious");
    EXPECT_FALSE(fs::is_symlink(dir / "dst/f"));
    EXPECT_EQ(readFile(dir / "dst/f"), "new");
}

TEST(CopyDirectoryTree, IntoItsOwnSubfolderEnds) {
    TempDir dir;
    writeFile(dir / "src/f", "x");
    ASSERT_TRUE(copyDirectoryTree(dir.wide("src"), dir.wide("src/copy")));
    EXPECT_EQ(readFile(dir / "src/copy/f"), "x");
    EXPECT_FALSE(pathExists(dir / "src/copy/copy"));
}

TEST(CopyDirectoryTree, StopsAtTheFirstError) {
    TempDir dir;
    writeFile(dir / "src/sub/f", "x");
    writeFile(dir / "dst/sub", "a file where a folder must go");
    EXPECT_FALSE(copyDirectoryTree(dir.wide("src"), dir.wide("dst")));
    EXPECT_FALSE(copyDirectoryTree(dir.wide("missing"), dir.wide("dst2")));
    EXPECT_FALSE(pathExists(dir / "dst2"));
}

} // namespace
