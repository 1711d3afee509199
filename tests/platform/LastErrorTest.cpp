#include "platform/LastError.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <thread>

namespace {

TEST(LastError, ErrnoMapsToWindowsCodes) {
    struct Case {
        int err;
        DWORD code;
    };
    const Case cases[] = {
        {0, ERROR_SUCCESS},
        {ENOENT, ERROR_FILE_NOT_FOUND},
        {ENOTDIR, ERROR_PATH_NOT_FOUND},
        {EACCES, ERROR_ACCESS_DENIED},
        {EPERM, ERROR_ACCESS_DENIED},
        {EEXIST, ERROR_ALREADY_EXISTS},
        {ENOSPC, ERROR_DISK_FULL},
        {ENOTEMPTY, ERROR_DIR_NOT_EMPTY},
        {ENAMETOOLONG, ERROR_FILENAME_EXCED_RANGE},
        {EINVAL, ERROR_INVALID_PARAMETER},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.err);
        EXPECT_EQ(platform::win32FromErrno(c.err), c.code);
        EXPECT_FALSE(platform::systemMessage(c.code).empty());
    }
}

TEST(LastError, ErrnoWithoutTwinKeepsItsOwnCodeAndText) {
    const DWORD code = platform::win32FromErrno(ECHILD);
    EXPECT_EQ(code, 0x20000000u | static_cast<DWORD>(ECHILD));
    EXPECT_EQ(platform::systemMessage(code), L"No child processes");
}

TEST(LastError, MessagesAreOneLine) {
    for (DWORD code : {ERROR_FILE_NOT_FOUND, ERROR_ACCESS_DENIED, ERROR_SHARING_VIOLATION, ERROR_ALREADY_EXISTS}) {
        const std::wstring text = platform::systemMessage(code);
        EXPECT_FALSE(text.empty()) << code;
        EXPECT_EQ(text.find_first_of(L"\r\n"), std::wstring::npos) << code;
    }
    EXPECT_EQ(platform::systemMessage(0x1FFFFFFFu), L"");
    EXPECT_EQ(platform::systemMessage(0x20000000u | 4095u), L""); // unknown errno
}

TEST(LastError, HresultTexts) {
    EXPECT_EQ(platform::systemMessage(0x80070005u), platform::systemMessage(ERROR_ACCESS_DENIED));
    EXPECT_EQ(platform::systemMessage(0x80004005u), L"Unspecified error");
    EXPECT_EQ(platform::systemMessage(0x8007FFFFu), L""); // wraps a code without text
    EXPECT_EQ(platform::systemMessage(0x80080005u), L""); // another facility
}

TEST(LastError, EachThreadHasItsOwn) {
    platform::setLastError(ERROR_ACCESS_DENIED);
    DWORD seen = 1;
    std::thread([&] {
        seen = platform::getLastError();
        errno = ENOENT;
        EXPECT_EQ(platform::setLastErrorFromErrno(), ERROR_FILE_NOT_FOUND);
    }).join();
    EXPECT_EQ(seen, ERROR_SUCCESS);
    EXPECT_EQ(platform::getLastError(), ERROR_ACCESS_DENIED);
}

} // namespace
