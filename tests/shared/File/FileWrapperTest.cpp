#include "shared/File/FileWrapper.h"

#include "FileTestSupport.h"
#include "platform/LastError.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

using filetest::readFile;
using filetest::TempDir;
using filetest::writeFile;
namespace fs = filetest::fs;

constexpr unsigned kReadWriteCreate = CFileWrapper::kReadWrite | CFileWrapper::kCreate;      // 0x1002
constexpr unsigned kReadShared = CFileWrapper::kRead | CFileWrapper::kShareAll | CFileWrapper::kOpenExisting |
                                 CFileWrapper::kSequentialScan;                                  // 0x14040

TEST(FileWrapper, OpenStatusFollowsTheCreationFlags) {
    struct Case {
        const char* name;
        unsigned flags;
        bool existsBefore;
        FileOpenStatus status;
        const char* contentAfter; // nullptr: no file afterwards
    };
    const Case cases[] = {
        {"create-existing", kReadWriteCreate | 0x10, true, FileOpenStatus::replacedExisting, ""},
        {"create-missing", kReadWriteCreate | 0x10, false, FileOpenStatus::created, ""},
        {"openalways-existing", kReadWriteCreate | CFileWrapper::kOpenExisting, true, FileOpenStatus::openedExisting, "old"},
        {"openalways-missing", kReadWriteCreate | CFileWrapper::kOpenExisting, false, FileOpenStatus::created, ""},
        {"new-existing", CFileWrapper::kCreateNew, true, FileOpenStatus::alreadyExists, "old"},
        {"new-missing", CFileWrapper::kWrite | CFileWrapper::kCreateNew, false, FileOpenStatus::created, ""},
        {"open-existing", kReadShared, true, FileOpenStatus::openedExisting, "old"},
        {"open-missing", kReadShared, false, FileOpenStatus::notFound, nullptr},
        {"truncate-existing", CFileWrapper::kWrite, true, FileOpenStatus::truncated, ""},
        {"truncate-missing", CFileWrapper::kWrite, false, FileOpenStatus::notFound, nullptr},
    };
    TempDir dir;
    for (const auto& c : cases) {
        const auto path = dir / c.name;
        if (c.existsBefore)
            writeFile(path, "old");
        CFileWrapper file;
        const FileOpenStatus status = file.open(path.wstring(), c.flags, FILE_ATTRIBUTE_NORMAL);
        EXPECT_EQ(status, c.status) << c.name;
        EXPECT_EQ(file.isOpen(), CFileWrapper::succeeded(status)) << c.name;
        EXPECT_EQ(file.getPath(), path.wstring());
        EXPECT_TRUE(file.close());
        if (c.contentAfter == nullptr)
            EXPECT_FALSE(filetest::pathExists(path)) << c.name;
        else
            EXPECT_EQ(readFile(path), c.contentAfter) << c.name;
    }
}

TEST(FileWrapper, OtherFailuresAreFailed) {
    TempDir dir;
    CFileWrapper file;
    EXPECT_EQ(file.open(dir.wide("no-folder/f"), kReadShared, 0), FileOpenStatus::failed);
    EXPECT_EQ(file.open(dir.wide(), kReadShared, 0), FileOpenStatus::failed); // a folder without backup semantics
    EXPECT_EQ(file.open(dir.wide(), kReadShared | CFileWrapper::kBackupSemantics, 0), FileOpenStatus::openedExisting);
    EXPECT_TRUE(file.close());
    EXPECT_FALSE(file.open(static_cast<const wchar_t*>(nullptr), kReadShared));
    EXPECT_TRUE(file.getPath().empty());
}

TEST(FileWrapper, WriteSeekReadAndTruncate) {
    TempDir dir;
    CFileWrapper file;
    ASSERT_TRUE(file.open(dir.wide("data"), kReadWriteCreate));
    const std::string text = "hello, wrapper";
    file.write(text.data(), text.size());
    file.write(text.data(), 0);
    EXPECT_EQ(file.getLength(), static_cast<std::int64_t>(text.size()));
    EXPECT_EQ(file.getPosition(), static_cast<std::int64_t>(text.size()));

    ASSERT_TRUE(file.seekTo(7));
    char buffer[64] = {};
    EXPECT_EQ(file.read(buffer, sizeof buffer), 7u);
    EXPECT_EQ(std::string(buffer, 7), "wrapper");
    EXPECT_EQ(file.read(buffer, sizeof buffer), 0u); // end of the file

    file.truncateAt(5);
    EXPECT_EQ(file.getLength(), 5);
    EXPECT_EQ(file.getPosition(), 5);
    file.flush();
    EXPECT_TRUE(file.close());
    EXPECT_EQ(readFile(dir / "data"), "hello");

    // Growing by truncation fills with zeros.
    ASSERT_TRUE(file.open(dir.wide("data"), CFileWrapper::kReadWrite | CFileWrapper::kOpenExisting));
    file.truncateAt(8);
    EXPECT_EQ(file.getLength(), 8);
    file.close();
    EXPECT_EQ(readFile(dir / "data"), std::string("hello\0\0\0", 8));
}

TEST(FileWrapper, AppendWritesAtTheEnd) {
    TempDir dir;
    writeFile(dir / "log", "one;");
    CFileWrapper file;
    ASSERT_TRUE(file.open(dir.wide("log"), CFileWrapper::kAppend | CFileWrapper::kOpenExisting));
    file.write("two;", 4);
    file.close();
    EXPECT_EQ(readFile(dir / "log"), "one;two;");
}

TEST(FileWrapper, FailuresThrowWithTheirCode) {
    TempDir dir;
    writeFile(dir / "ro", "content");
    CFileWrapper file;
    ASSERT_TRUE(file.open(dir.wide("ro"), CFileWrapper::kRead | CFileWrapper::kOpenExisting));

    try {
        file.write("x", 1);
        FAIL() << "writing to a read-only handle must throw";
    } catch (const CFileWrapperException& e) {
        EXPECT_EQ(e.errorCode, static_cast<int>(ERROR_INVALID_HANDLE));
        EXPECT_STREQ(e.what(), "The handle is invalid.");
        EXPECT_EQ(e.getErrorText(), L"The handle is invalid.");
    }
    // 2^32 bytes in one call are refused before anything is written.
    try {
        file.write("x", 1ULL << 32);
        FAIL() << "an oversized write must throw";
    } catch (const CFileWrapperException& e) {
        EXPECT_EQ(e.errorCode, 0);
        EXPECT_STREQ(e.what(), "unknown");
    }
    EXPECT_THROW(file.truncateAt(1), CFileWrapperException);
    file.close();
    EXPECT_EQ(readFile(dir / "ro"), "content");

    // A closed wrapper: data calls throw, position answers -1, flush does nothing.
    char buffer[4];
    EXPECT_THROW(file.read(buffer, sizeof buffer), CFileWrapperException);
    EXPECT_THROW(file.getLength(), CFileWrapperException);
    EXPECT_EQ(file.getPosition(), -1);
    EXPECT_FALSE(file.seekTo(0));
    EXPECT_NO_THROW(file.flush());
    EXPECT_TRUE(file.close());
}

TEST(FileWrapper, TimesDetachAttachAndNameOfTheHandle) {
    TempDir dir;
    CFileWrapper file;
    ASSERT_TRUE(file.open(dir.wide("f"), kReadWriteCreate));
    const FileTime written = 132223104000000000ULL + 12345670ULL; // 2020-01-01 plus 1.234567 s
    ASSERT_TRUE(file.setFileTimes(nullptr, nullptr, &written));
    FileTime readBack = 0, created = 0;
    ASSERT_TRUE(file.getFileTimes(&created, &readBack));
    EXPECT_EQ(readBack, written);
    EXPECT_NE(created, 0u);

    std::wstring name;
    ASSERT_TRUE(getFileNameFromHandle(file.getHandle(), name));
    EXPECT_EQ(fs::path(name), fs::canonical(dir / "f"));

    FileHandle handle = file.detach();
    EXPECT_FALSE(file.isOpen());
    ASSERT_TRUE(handle);
    CFileWrapper other;
    other.attach(std::move(handle), dir.wide("f"));
    other.write("abc", 3);
    EXPECT_EQ(other.getLength(), 3);
    EXPECT_EQ(other.getPath(), dir.wide("f"));
    EXPECT_FALSE(getFileNameFromHandle(-1, name));
}

TEST(FileWrapperException, MessagesInBuffers) {
    const CFileWrapperException notFound(ERROR_FILE_NOT_FOUND);
    wchar_t buffer[16];
    std::wmemset(buffer, L'#', 16);
    EXPECT_TRUE(notFound.getErrorMessage(buffer, 16));
    EXPECT_EQ(std::wstring(buffer), L"The system cann"); // cut to fit its terminator
    const CFileWrapperException none(0x20000000u | 9999u);
    EXPECT_STREQ(none.what(), "");
    EXPECT_FALSE(none.getErrorMessage(buffer, 16));
    EXPECT_EQ(buffer[0], L'\0');
    EXPECT_EQ(none.getErrorText(), L"Attempt to get error message failed");
}

} // namespace
