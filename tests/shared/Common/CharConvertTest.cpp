#include "shared/Common/CharConvert.h"

#include "platform/LastError.h"
#include "shared/Common/xlogger.h"

#include "tests/shared/Common/LogTestAppender.h"

#include <gtest/gtest.h>

#include <mutex>
#include <vector>

namespace {

TEST(CharConvert, RoundTripsAcrossPlanes) {
    const std::wstring text = L"a\u00e9\u4e2d\U0001F600z";
    const std::string utf8 = convert::WideToUtf8(text);
    EXPECT_EQ(utf8, "a\xc3\xa9\xe4\xb8\xad\xf0\x9f\x98\x80z");
    EXPECT_EQ(convert::Utf8ToWide(utf8), text);
}

TEST(CharConvert, EmptyAndIllFormedInputIsNoErrorAndLogsNothing) {
    logtest::LogCapture capture(L"server");
    EXPECT_EQ(convert::MbToWide(""), L"");
    EXPECT_EQ(convert::WideToMb(L""), "");
    EXPECT_EQ(convert::MbToWide("", 12345), L""); // empty wins over the code page
    EXPECT_EQ(convert::MbToWide("a\xff", CP_ACP), L"a\ufffd");
    // Wide values that are no Unicode scalar value become U+FFFD.
    std::wstring wide = L"x";
    wide.push_back(static_cast<wchar_t>(0xD800));
    wide.push_back(static_cast<wchar_t>(0x110000));
    EXPECT_EQ(convert::WideToMb(wide, CP_UTF8), "x\xef\xbf\xbd\xef\xbf\xbd");
    EXPECT_TRUE(capture.texts().empty());
}

TEST(CharConvert, UnsupportedCodePageFailsWithOneLogLine) {
    logtest::LogCapture capture(L"server");
    EXPECT_EQ(convert::WideToMb(L"abc", 12345), "");
    EXPECT_EQ(platform::getLastError(), ERROR_INVALID_PARAMETER);
    EXPECT_EQ(convert::MbToWide("abc", 12345), L"");
    const auto messages = capture.texts();
    ASSERT_EQ(messages.size(), 2u);
    EXPECT_EQ(messages[0], L"WideToMb: Error in WideCharToMultiByte (1) conversion: The parameter is incorrect.");
    EXPECT_EQ(messages[1], L"MbToWide: Error in MultiByteToWideChar (1) conversion: The parameter is incorrect.");
}

TEST(CharConvert, IsUtf8RefusesOverlongCutAndStrayBytes) {
    struct Case { std::string bytes; bool utf8; };
    const Case cases[] = {
        {"", true},
        {"ascii", true},
        {"\xc3\xa9\xe4\xb8\xad\xf0\x9f\x98\x80", true},
        {"\xf4\x8f\xbf\xbf", true},          // U+10FFFF
        {"\xc0\x80", false},                  // overlong NUL
        {"\xc1\xbf", false},
        {"\xe0\x80\x80", false},              // overlong
        {"\xf0\x80\x80\x80", false},          // overlong
        {"\xe4\xb8", false},                  // cut off
        {"\x80", false},                      // stray continuation byte
        {"\xfe", false},
        {"\xff", false},
        {"\xf8\x88\x80\x80\x80", false},      // five-byte form: not UTF-8
        {"\xe4\x41\x80", false},              // continuation expected
    };
    for (const auto& c : cases)
        EXPECT_EQ(convert::IsUtf8(c.bytes.data(), c.bytes.size()), c.utf8) << testing::PrintToString(c.bytes);
}

TEST(CharConvert, IllFormedBytesBecomeReplacementCharacters) {
    struct Case { std::string in; std::wstring out; };
    const Case cases[] = {
        {"\xc0\xaf", L"\ufffd\ufffd"},          // overlong '/'
        {"\xed\xa0\x80", L"\ufffd\ufffd\ufffd"}, // encoded surrogate
        {"ab\xe4\xb8", L"ab\ufffd\ufffd"},       // cut at the end
        {"\xf4\x90\x80\x80", L"\ufffd\ufffd\ufffd\ufffd"}, // above U+10FFFF
    };
    for (const auto& c : cases) {
        EXPECT_EQ(convert::Utf8ToWide(c.in), c.out) << c.in;
        EXPECT_FALSE(convert::IsUtf8(c.in.data(), c.in.size())) << c.in;
    }
    const std::string good = "plain \xc3\xa9";
    EXPECT_TRUE(convert::IsUtf8(good.data(), good.size()));
}

TEST(CharConvert, Utf16CountsAndBytes) {
    const std::wstring text = L"A\U0001F600";
    EXPECT_EQ(convert::WideToUtf16(text).size(), 3u);
    EXPECT_EQ(convert::WideToUtf16LeBytes(L"Ab"), std::string("A\0b\0", 4));
    EXPECT_EQ(convert::Utf16ToWide(convert::WideToUtf16(text)), text);
}

TEST(CharConvert, BufferFormsTerminateAndRefuseOverflow) {
    wchar_t wide[4] = {L'x', L'x', L'x', L'x'};
    EXPECT_EQ(convert::MbToWideBuf("ab", 2, CP_UTF8, wide, 4), 2);
    EXPECT_EQ(wide[2], L'\0');
    EXPECT_EQ(convert::MbToWideBuf("abcd", 4, CP_UTF8, wide, 4), 4); // fits, no room for the terminator
    EXPECT_EQ(std::wstring(wide, 4), L"abcd");
    EXPECT_EQ(convert::MbToWideBuf("abcde", 5, CP_UTF8, wide, 4), 0);
    EXPECT_EQ(platform::getLastError(), ERROR_INSUFFICIENT_BUFFER);
    EXPECT_EQ(convert::MbToWideBuf("\xc3\xa9z", 3, CP_UTF8, nullptr, 0), 2); // size query
    EXPECT_EQ(convert::MbToWideBuf("ab", 2, 12345, wide, 4), 0);
    EXPECT_EQ(platform::getLastError(), ERROR_INVALID_PARAMETER);

    char narrow[3] = {'x', 'x', 'x'};
    EXPECT_EQ(convert::WideToUtf8Buf(L"\u00e9", 1, narrow, 3), 2);
    EXPECT_EQ(narrow[2], '\0');
    EXPECT_EQ(convert::WideToUtf8Buf(L"\U0001F600", 1, nullptr, 0), 4);
    EXPECT_EQ(convert::WideToUtf8Buf(L"\U0001F600", 1, narrow, 3), 0);
    EXPECT_EQ(platform::getLastError(), ERROR_INSUFFICIENT_BUFFER);
    EXPECT_EQ(convert::WideToUtf8Buf(L"a", 0, narrow, 3), 0);
}

} // namespace
