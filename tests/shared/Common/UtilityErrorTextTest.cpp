#include "shared/Common/Utility.h"

#include "platform/LastError.h"

#include <gtest/gtest.h>

#include <array>
#include <cerrno>
#include <cwchar>

namespace {

constexpr wchar_t kNoText[] = L"Attempt to get error message failed";
constexpr DWORD kUnknownCode = 0x1FFFFFFFu; // no system text, not an errno code

TEST(ErrorText, KnownCodesGiveOneLineSystemText) {
    const std::wstring text = getErrorText(ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(text, L"The system cannot find the file specified.");
    EXPECT_EQ(text.find_first_of(L"\r\n"), std::wstring::npos);
    EXPECT_EQ(getErrorText(ERROR_ACCESS_DENIED), L"Access is denied.");
}

TEST(ErrorText, UnknownCodeGivesFallbackText) {
    EXPECT_EQ(getErrorText(kUnknownCode), kNoText);
    EXPECT_EQ(getErrorText(0xFFFFFFFFu), kNoText);
}

TEST(ErrorText, HresultWrappingWin32CodeGivesItsText) {
    EXPECT_EQ(getErrorText(0x80070002u), getErrorText(ERROR_FILE_NOT_FOUND));
    EXPECT_EQ(getErrorText(0x80004005u), L"Unspecified error");
}

TEST(ErrorText, ErrnoWithoutWindowsTwinKeepsItsOwnText) {
    const DWORD code = platform::win32FromErrno(ECHILD);
    const std::wstring text = getErrorText(code);
    EXPECT_NE(text, kNoText);
    EXPECT_FALSE(text.empty());
}

TEST(ErrorText, LastErrorTextFollowsTheThreadsLastError) {
    platform::setLastError(ERROR_PATH_NOT_FOUND);
    EXPECT_EQ(getLastErrorText(), L"The system cannot find the path specified.");
    errno = ENOENT;
    platform::setLastErrorFromErrno();
    EXPECT_EQ(getLastErrorText(), getErrorText(ERROR_FILE_NOT_FOUND));
    platform::setLastError(kUnknownCode);
    EXPECT_EQ(getLastErrorText(), kNoText);
}

TEST(FormatErrorMessage, SmallBufferHoldsAtMostCapacityMinusTwo) {
    std::array<wchar_t, 12> buffer;
    buffer.fill(L'#');
    const DWORD count = formatErrorMessage(ERROR_FILE_NOT_FOUND, buffer.data(), 10);
    EXPECT_EQ(count, 8u);
    EXPECT_EQ(std::wstring(buffer.data()), L"The syst");
    EXPECT_EQ(buffer[8], L'\0');
    EXPECT_EQ(buffer[9], L'\0');
    EXPECT_EQ(buffer[10], L'#'); // nothing written past the capacity
}

TEST(FormatErrorMessage, LargeBufferHoldsWholeText) {
    std::array<wchar_t, 256> buffer;
    buffer.fill(L'#');
    const DWORD count = formatErrorMessage(ERROR_ACCESS_DENIED, buffer.data(), buffer.size());
    EXPECT_EQ(count, std::wcslen(L"Access is denied."));
    EXPECT_EQ(std::wstring(buffer.data()), L"Access is denied.");
}

TEST(FormatErrorMessage, UnknownCodeLeavesEmptyBuffer) {
    std::array<wchar_t, 64> buffer;
    buffer.fill(L'#');
    EXPECT_EQ(formatErrorMessage(kUnknownCode, buffer.data(), buffer.size()), 0u);
    for (wchar_t c : buffer)
        EXPECT_EQ(c, L'\0');
}

TEST(FormatErrorMessage, TinyCapacitiesWriteNoText) {
    std::array<wchar_t, 4> buffer;
    buffer.fill(L'#');
    EXPECT_EQ(formatErrorMessage(ERROR_FILE_NOT_FOUND, buffer.data(), 2), 0u);
    EXPECT_EQ(buffer[0], L'\0');
    EXPECT_EQ(buffer[2], L'#');
    EXPECT_EQ(formatErrorMessage(ERROR_FILE_NOT_FOUND, buffer.data(), 0), 0u);
    EXPECT_EQ(formatErrorMessage(ERROR_FILE_NOT_FOUND, nullptr, 10), 0u);
}

} // namespace

namespace {

TEST(ComErrorText, SystemTextThenDispatchNumberThenCode) {
    struct Case {
        HRESULT code;
        std::wstring expected;
    };
    const Case cases[] = {
        // A Win32 code wrapped as an HRESULT reads as that code's text.
        {static_cast<HRESULT>(0x80070005u), L"Access is denied."},
        // Interface codes from 0x201 on are dispatch errors, numbered from 0x200.
        {static_cast<HRESULT>(0x80040201u), L"IDispatch error #1"},
        {static_cast<HRESULT>(0x8004FFFFu), L"IDispatch error #65023"},
        // 0x200 itself and other facilities have only their code.
        {static_cast<HRESULT>(0x80040200u), L"Unknown error 0x80040200"},
        {static_cast<HRESULT>(0x8123ABCDu), L"Unknown error 0x8123ABCD"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(getComErrorText(c.code), c.expected) << std::hex << static_cast<DWORD>(c.code);
}

} // namespace
