#include "shared/File/FileSystem.h"

#include "FileTestSupport.h"
#include "platform/LastError.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using filetest::readFile;
using filetest::TempDir;
using filetest::writeFile;

mode_t modeOf(const filetest::fs::path& path) {
    struct stat st {};
    EXPECT_EQ(::stat(path.c_str(), &st), 0) << path;
    return st.st_mode & 07777;
}

TEST(CreateFile, DispositionsAndTheLastErrorTheyLeave) {
    struct Case {
        const char* name;
        bool existsBefore;
        DWORD disposition;
        bool opens;
        DWORD lastError;
        const char* contentAfter; // nullptr: no file afterwards
    };
    const Case cases[] = {
        {"new-missing", false, CREATE_NEW, true, ERROR_SUCCESS, ""},
        {"new-existing", true, CREATE_NEW, false, ERROR_FILE_EXISTS, "old"},
        {"always-missing", false, CREATE_ALWAYS, true, ERROR_SUCCESS, ""},
        {"always-existing", true, CREATE_ALWAYS, true, ERROR_ALREADY_EXISTS, ""},
        {"open-existing", true, OPEN_EXISTING, true, ERROR_SUCCESS, "old"},
        {"open-missing", false, OPEN_EXISTING, false, ERROR_FILE_NOT_FOUND, nullptr},
        {"openalways-missing", false, OPEN_ALWAYS, true, ERROR_SUCCESS, ""},
        {"openalways-existing", true, OPEN_ALWAYS, true, ERROR_ALREADY_EXISTS, "old"},
        {"truncate-existing", true, TRUNCATE_EXISTING, true, ERROR_SUCCESS, ""},
        {"truncate-missing", false, TRUNCATE_EXISTING, false, ERROR_FILE_NOT_FOUND, nullptr},
    };
    TempDir dir;
    for (const auto& c : cases) {
        const auto path = dir / c.name;
        if (c.existsBefore)
            writeFile(path, "old");
        platform::setLastError(12345);
        const FileHandle file =
            createFile(path.wstring(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ, c.disposition, FILE_ATTRIBUTE_NORMAL);
        EXPECT_EQ(file.isValid(), c.opens) << c.name;
        EXPECT_EQ(platform::getLastError(), c.lastError) << c.name;
        if (c.contentAfter == nullptr)
            EXPECT_FALSE(filetest::pathExists(path)) << c.name;
        else
            EXPECT_EQ(readFile(path), c.contentAfter) << c.name;
    }
}

TEST(CreateFile, MissingFolderIsAPathErrorNotAFileError) {
    TempDir dir;
    const FileHandle file = createFile(dir.wide("no-such-folder/file"), GENERIC_READ, 0, OPEN_EXISTING, 0);
    EXPECT_FALSE(file);
    EXPECT_EQ(platform::getLastError(), ERROR_PATH_NOT_FOUND);
}

TEST(CreateFile, FoldersOpenOnlyWithBackupSemantics) {
    TempDir dir;
    EXPECT_FALSE(createFile(dir.wide(), GENERIC_READ, 0, OPEN_EXISTING, 0));
    EXPECT_EQ(platform::getLastError(), ERROR_ACCESS_DENIED);
    EXPECT_TRUE(createFile(dir.wide(), GENERIC_READ, 0, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS));
    EXPECT_TRUE(createFile(dir.wide(), READ_CONTROL, 0, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS));
}

TEST(CreateFile, AppendAccessWritesAtTheEndAndReadOnlyAttributeMakesReadOnlyFiles) {
    TempDir dir;
    writeFile(dir / "log", "one");
    {
        const FileHandle file = createFile(dir.wide("log"), FILE_APPEND_DATA, 0, OPEN_EXISTING, 0);
        ASSERT_TRUE(file);
        ASSERT_EQ(::write(file.get(), "two", 3), 3);
    }
    EXPECT_EQ(readFile(dir / "log"), "onetwo");

    const FileHandle ro = createFile(dir.wide("ro"), GENERIC_WRITE, 0, CREATE_NEW, FILE_ATTRIBUTE_READONLY);
    ASSERT_TRUE(ro);
    EXPECT_EQ(modeOf(dir / "ro") & 0222, 0u);
}

TEST(GetFileSize, SizeOrMinusOne) {
    TempDir dir;
    writeFile(dir / "f", std::string(12345, 'x'));
    writeFile(dir / "empty", "");
    EXPECT_EQ(getFileSize(dir.wide("f")), 12345);
    EXPECT_EQ(getFileSize(dir.wide("empty")), 0);
    EXPECT_EQ(getFileSize(dir.wide("missing")), -1);
    EXPECT_EQ(getFileSize(dir.wide()), -1); // a folder is no file
}

TEST(MoveFile, AbsentNamesAreRefusedBeforeAnySystemCall) {
    TempDir dir;
    writeFile(dir / "a", "x");
    const std::wstring a = dir.wide("a");
    std::wstring error;
    EXPECT_FALSE(moveFile(nullptr, a.c_str(), 0, error));
    EXPECT_EQ(error, L"Existing file name was empty");
    EXPECT_FALSE(moveFile(a.c_str(), nullptr, 0, error));
    EXPECT_EQ(error, L"New file name was empty");
    EXPECT_TRUE(filetest::pathExists(dir / "a"));
    // An empty but present name reaches the system, which refuses it.
    EXPECT_FALSE(moveFile(a.c_str(), L"", 0, error));
    EXPECT_FALSE(error.empty());
}

TEST(MoveFile, ReplacesOnlyWhenAskedTo) {
    TempDir dir;
    writeFile(dir / "src", "new");
    writeFile(dir / "dst", "old");
    const std::wstring src = dir.wide("src"), dst = dir.wide("dst");
    std::wstring error;

    EXPECT_FALSE(moveFile(src.c_str(), dst.c_str(), 0, error));
    EXPECT_EQ(platform::getLastError(), ERROR_ALREADY_EXISTS);
    EXPECT_EQ(error, platform::systemMessage(ERROR_ALREADY_EXISTS));
    EXPECT_EQ(readFile(dir / "dst"), "old");

    EXPECT_TRUE(moveFile(src.c_str(), dst.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH, error));
    EXPECT_TRUE(error.empty());
    EXPECT_EQ(readFile(dir / "dst"), "new");
    EXPECT_FALSE(filetest::pathExists(dir / "src"));
}

TEST(MoveFile, MovesFoldersAndReportsMissingSources) {
    TempDir dir;
    writeFile(dir / "tree/sub/f", "x");
    const std::wstring from = dir.wide("tree"), to = dir.wide("moved");
    std::wstring error;
    ASSERT_TRUE(moveFile(from.c_str(), to.c_str(), 0, error)) << error;
    EXPECT_EQ(readFile(dir / "moved/sub/f"), "x");

    const std::wstring missing = dir.wide("missing");
    EXPECT_FALSE(moveFile(missing.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING, error));
    EXPECT_EQ(platform::getLastError(), ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(error, L"The system cannot find the file specified.");
}

TEST(MoveFile, AcrossFileSystemsOnlyWhenCopyingIsAllowed) {
    TempDir here;
    struct stat shm {};
    struct stat tmp {};
    if (::stat("/dev/shm", &shm) != 0 || ::stat(here.path().c_str(), &tmp) != 0 || shm.st_dev == tmp.st_dev)
        GTEST_SKIP() << "no second file system at hand";
    TempDir there("/dev/shm");
    writeFile(here / "f", "payload");
    const std::wstring from = here.wide("f"), to = there.wide("f");
    std::wstring error;

    EXPECT_FALSE(moveFile(from.c_str(), to.c_str(), 0, error));
    EXPECT_EQ(platform::getLastError(), ERROR_NOT_SAME_DEVICE);
    EXPECT_TRUE(filetest::pathExists(here / "f"));

    EXPECT_TRUE(moveFile(from.c_str(), to.c_str(), MOVEFILE_COPY_ALLOWED, error)) << error;
    EXPECT_EQ(readFile(there / "f"), "payload");
    EXPECT_FALSE(filetest::pathExists(here / "f"));

    writeFile(here / "g", "second");
    const std::wstring g = here.wide("g");
    EXPECT_FALSE(moveFile(g.c_str(), to.c_str(), MOVEFILE_COPY_ALLOWED, error));
    EXPECT_EQ(platform::getLastError(), ERROR_ALREADY_EXISTS);
    EXPECT_TRUE(moveFile(g.c_str(), to.c_str(), MOVEFILE_COPY_ALLOWED | MOVEFILE_REPLACE_EXISTING, error));
    EXPECT_EQ(readFile(there / "f"), "second");
}

TEST(CopyFile, CopiesContentPermissionsAndTimes) {
    TempDir dir;
    writeFile(dir / "src", std::string(300000, 'q') + "end");
    ASSERT_EQ(::chmod((dir / "src").c_str(), 0640), 0);
    const struct timespec times[2] = {{1000000000, 0}, {1200000000, 500}};
    ASSERT_EQ(::utimensat(AT_FDCWD, (dir / "src").c_str(), times, 0), 0);

    const std::wstring src = dir.wide("src"), dst = dir.wide("dst");
    ASSERT_TRUE(copyFile(src.c_str(), dst.c_str(), true));
    EXPECT_EQ(readFile(dir / "dst"), readFile(dir / "src"));
    EXPECT_EQ(modeOf(dir / "dst"), 0640u);
    struct stat st {};
    ASSERT_EQ(::stat((dir / "dst").c_str(), &st), 0);
    EXPECT_EQ(st.st_mtim.tv_sec, 1200000000);
}

TEST(CopyFile, FailIfExistsAndNeverOntoItself) {
    TempDir dir;
    writeFile(dir / "src", "source");
    writeFile(dir / "dst", "target");
    const std::wstring src = dir.wide("src"), dst = dir.wide("dst");

    EXPECT_FALSE(copyFile(src.c_str(), dst.c_str(), true));
    EXPECT_EQ(platform::getLastError(), ERROR_FILE_EXISTS);
    EXPECT_EQ(readFile(dir / "dst"), "target");

    EXPECT_TRUE(copyFile(src.c_str(), dst.c_str(), false));
    EXPECT_EQ(readFile(dir / "dst"), "source");

    // The same file under another name must not be emptied by the copy.
    filetest::fs::create_symlink(dir / "src", dir / "alias");
    const std::wstring alias = dir.wide("alias");
    EXPECT_FALSE(copyFile(src.c_str(), alias.c_str(), false));
    EXPECT_EQ(readFile(dir / "src"), "source");

    const std::wstring missing = dir.wide("missing");
    EXPECT_FALSE(copyFile(missing.c_str(), dst.c_str(), false));
    EXPECT_FALSE(copyFile(dir.wide().c_str(), dst.c_str(), false)); // folders are not copied
    EXPECT_FALSE(copyFile(nullptr, dst.c_str(), false));
}

TEST(ReplaceFile, SwapsContentKeepsPermissionsAndNeedsTheTarget) {
    TempDir dir;
    writeFile(dir / "settings.xml", "old");
    ASSERT_EQ(::chmod((dir / "settings.xml").c_str(), 0640), 0);
    writeFile(dir / "tmp", "new");
    ASSERT_EQ(::chmod((dir / "tmp").c_str(), 0600), 0);
    const std::wstring target = dir.wide("settings.xml"), replacement = dir.wide("tmp");

    ASSERT_TRUE(replaceFile(target.c_str(), replacement.c_str()));
    EXPECT_EQ(readFile(dir / "settings.xml"), "new");
    EXPECT_EQ(modeOf(dir / "settings.xml"), 0640u);
    EXPECT_FALSE(filetest::pathExists(dir / "tmp"));

    writeFile(dir / "tmp2", "x");
    const std::wstring missing = dir.wide("missing"), tmp2 = dir.wide("tmp2");
    EXPECT_FALSE(replaceFile(missing.c_str(), tmp2.c_str()));
    EXPECT_EQ(platform::getLastError(), ERROR_FILE_NOT_FOUND);
    EXPECT_TRUE(filetest::pathExists(dir / "tmp2"));
    EXPECT_FALSE(filetest::pathExists(dir / "missing"));
}

TEST(DeleteFile, DeletesFilesAndLinksButNotFolders) {
    TempDir dir;
    writeFile(dir / "f", "x");
    writeFile(dir / "target", "kept");
    filetest::fs::create_symlink(dir / "target", dir / "link");
    filetest::fs::create_directory(dir / "sub");

    EXPECT_TRUE(deleteFile(dir.wide("f")));
    EXPECT_FALSE(filetest::pathExists(dir / "f"));
    EXPECT_TRUE(deleteFile(dir.wide("link")));
    EXPECT_EQ(readFile(dir / "target"), "kept");
    EXPECT_FALSE(deleteFile(dir.wide("sub")));
    EXPECT_TRUE(filetest::pathExists(dir / "sub"));
    EXPECT_FALSE(deleteFile(dir.wide("f")));
    EXPECT_EQ(platform::getLastError(), ERROR_FILE_NOT_FOUND);
    EXPECT_FALSE(deleteFile(L""));
}

} // namespace
