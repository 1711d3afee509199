#include "shared/Common/CharConvert.h"

#include <gtest/gtest.h>

namespace {

TEST(CharConvert, RoundTripsAcrossPlanes) {
    const std::wstring text = L"a\u00e9\u4e2d\U0001F600z";
    const std::string utf8 = convert::WideToUtf8(text);
    EXPECT_EQ(utf8, "a\xc3\xa9\xe4\xb8\xad\xf0\x9f\x98\x80z");
    EXPECT_EQ(convert::Utf8ToWide(utf8), text);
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
    EXPECT_EQ(convert::MbToWideBuf("abcde", 5, CP_UTF8, wide, 4), 0);
    char narrow[3];
    EXPECT_EQ(convert::WideToUtf8Buf(L"\u00e9", 1, narrow, 3), 2);
    EXPECT_EQ(narrow[2], '\0');
}

} // namespace
