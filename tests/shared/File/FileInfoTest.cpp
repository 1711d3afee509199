#include "shared/File/FileInfo.h"

#include "FileTestSupport.h"
#include "platform/LastError.h"
#include "shared/File/FileAttributes.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>

namespace {

using filetest::TempDir;
using filetest::writeFile;
namespace fs = filetest::fs;

// 2020-01-01T00:00:00Z in 100-ns units since 1601.
constexpr FileTime kJan2020 = 132223104000000000ULL;

void setTimes(const fs::path& path, time_t access, time_t write) {
    const struct timespec times[2] = {{access, 0}, {write, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW), 0);
}

TEST(FileInfo, NewRecordIsAnEmptyFolder) {
    const CFileInfo info;
    EXPECT_TRUE(info.fullPath.empty());
    EXPECT_TRUE(info.name.empty());
    EXPECT_EQ(info.type, CFileInfo::kTypeFolder);
    EXPECT_EQ(info.size, 0u);
    EXPECT_EQ(info.creationTime, 0u);
    EXPECT_FALSE(info.hidden || info.readOnly || info.system || info.archive || info.compressed || info.encrypted ||
                 info.sparse);
}

TEST(FileInfo, SetFullPathNamesTheLastComponent) {
    struct Case {
        std::wstring path;
        std::wstring name;
    };
    const Case cases[] = {
        {L"/dir/file.txt", L"file.txt"}, {L"file.txt", L"file.txt"}, {L"/dir/", L""}, {L"/a/b\\c", L"b\\c"},
    };
    for (const auto& c : cases) {
        CFileInfo info;
        info.setFullPath(c.path);
        EXPECT_EQ(info.fullPath, c.path);
        EXPECT_EQ(info.name, c.name) << c.path;
    }
}

TEST(FileInfo, FromAPathReadsTypeSizeTimesAndFlags) {
    TempDir dir;
    writeFile(dir / "data.bin", std::string(5000, 'x'));
    writeFile(dir / ".profile", "x");
    writeFile(dir / "locked", "x");
    ::chmod((dir / "locked").c_str(), 0444);
    fs::create_directory(dir / "folder");
    setTimes(dir / "data.bin", 1577836800, 1577836800 + 60);

    struct Case {
        const char* name;
        int type;
        std::uint64_t size;
        bool hidden;
        bool readOnly;
    };
    const Case cases[] = {
        {"data.bin", CFileInfo::kTypeFile, 5000, false, false},
        {".profile", CFileInfo::kTypeFile, 1, true, false},
        {"locked", CFileInfo::kTypeFile, 1, false, true},
        {"folder", CFileInfo::kTypeFolder, 0, false, false},
    };
    for (const auto& c : cases) {
        CFileInfo info;
        ASSERT_TRUE(getFileInfo(dir.wide(c.name), info)) << c.name;
        EXPECT_EQ(info.fullPath, dir.wide(c.name));
        EXPECT_EQ(info.name, filetest::fs::path(c.name).wstring());
        EXPECT_EQ(info.type, c.type) << c.name;
        EXPECT_EQ(info.size, c.size) << c.name;
        EXPECT_EQ(info.hidden, c.hidden) << c.name;
        EXPECT_EQ(info.readOnly, c.readOnly) << c.name;
        EXPECT_FALSE(info.system || info.compressed || info.encrypted) << c.name;
    }
    CFileInfo info;
    ASSERT_TRUE(getFileInfo(dir.wide("data.bin"), info));
    EXPECT_EQ(info.lastAccessTime, kJan2020);
    EXPECT_EQ(info.lastWriteTime, kJan2020 + 60ULL * 10000000ULL);
    EXPECT_NE(info.creationTime, 0u);
}

TEST(FileInfo, FailedReadChangesOnlyPathAndName) {
    TempDir dir;
    CFileInfo info;
    info.size = 77;
    info.type = CFileInfo::kTypeFile;
    info.hidden = true;
    EXPECT_FALSE(getFileInfo(dir.wide("missing.txt"), info));
    EXPECT_EQ(info.name, L"missing.txt");
    EXPECT_EQ(info.fullPath, dir.wide("missing.txt"));
    EXPECT_EQ(info.size, 77u);
    EXPECT_EQ(info.type, CFileInfo::kTypeFile);
    EXPECT_TRUE(info.hidden);
}

TEST(FileInfo, FromFindDataTakesTheEntrysOwnName) {
    FileFindData entry;
    entry.fileName = L"Report.TXT";
    entry.attributes = FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_ARCHIVE | FILE_ATTRIBUTE_SPARSE_FILE;
    entry.size = (5ULL << 32) | 7;
    entry.creationTime = 1;
    entry.lastWriteTime = 2;
    entry.lastAccessTime = 3;
    CFileInfo info;
    fillFileInfoFromFindData(entry, L"/data/report.txt", info);
    EXPECT_EQ(info.fullPath, L"/data/report.txt");
    EXPECT_EQ(info.name, L"Report.TXT");
    EXPECT_EQ(info.type, CFileInfo::kTypeFile);
    EXPECT_EQ(info.size, (5ULL << 32) | 7);
    EXPECT_TRUE(info.readOnly && info.archive && info.sparse);
    EXPECT_FALSE(info.hidden || info.system);
    EXPECT_EQ(info.creationTime, 1u);
    EXPECT_EQ(info.lastWriteTime, 2u);
    EXPECT_EQ(info.lastAccessTime, 3u);
    entry.attributes = FILE_ATTRIBUTE_DIRECTORY;
    fillFileInfoFromFindData(entry, L"/data/dir", info);
    EXPECT_EQ(info.type, CFileInfo::kTypeFolder);
}

TEST(FileAttributes, AttributeWordsOfEntriesAndLinks) {
    TempDir dir;
    writeFile(dir / "file", "x");
    writeFile(dir / ".dot", "x");
    fs::create_directory(dir / "folder");
    fs::create_directory_symlink(dir / "folder", dir / "folder-link");
    fs::create_symlink(dir / "nowhere", dir / "dangling");

    struct Case {
        const char* name;
        DWORD attributes;
        bool exists;
        bool isFolder;
    };
    const Case cases[] = {
        {"file", FILE_ATTRIBUTE_NORMAL, true, false},
        {".dot", FILE_ATTRIBUTE_HIDDEN, true, false},
        {"folder", FILE_ATTRIBUTE_DIRECTORY, true, true},
        {"folder-link", FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT, true, true},
        {"dangling", FILE_ATTRIBUTE_REPARSE_POINT, true, false},
        {"missing", INVALID_FILE_ATTRIBUTES, false, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(getFileAttributes(dir.wide(c.name)), c.attributes) << c.name;
        EXPECT_EQ(fileExists(dir.wide(c.name)), c.exists) << c.name;
        EXPECT_EQ(isDirectory(dir.wide(c.name)), c.isFolder) << c.name;
    }
    EXPECT_EQ(platform::getLastError(), ERROR_FILE_NOT_FOUND);
    EXPECT_FALSE(fileExists(L""));
    EXPECT_FALSE(isUncPath(L"\\\\server\\share"));
    EXPECT_FALSE(isUncPath(dir.wide("file")));
}

TEST(FileAttributes, SetNormalAttributesClearsReadOnly) {
    TempDir dir;
    writeFile(dir / "ro", "x");
    ASSERT_EQ(::chmod((dir / "ro").c_str(), 0444), 0);
    EXPECT_EQ(getFileAttributes(dir.wide("ro")), FILE_ATTRIBUTE_READONLY);
    EXPECT_TRUE(setNormalAttributes(dir.wide("ro")));
    EXPECT_EQ(getFileAttributes(dir.wide("ro")), FILE_ATTRIBUTE_NORMAL);
    EXPECT_FALSE(setNormalAttributes(dir.wide("missing")));

    FileAttributeData data;
    ASSERT_TRUE(getFileAttributesEx(dir.wide("ro"), data));
    EXPECT_EQ(data.size, 1u);
    EXPECT_NE(data.lastWriteTime, 0u);
}

} // namespace
