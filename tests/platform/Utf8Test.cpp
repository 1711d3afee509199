#include "platform/Utf8.h"

#include <gtest/gtest.h>

namespace {

using namespace platform::utf8;

TEST(Utf8Codec, StrictFormsRefuseWhatLenientFormsReplace) {
    struct Case {
        const char* name;
        std::string bytes;
        std::wstring lenient;
    };
    const Case cases[] = {
        {"overlong slash", "\xc0\xaf", L"\ufffd\ufffd"},
        {"encoded surrogate", "\xed\xa0\x80", L"\ufffd\ufffd\ufffd"},
        {"cut short", "a\xe4\xb8", L"a\ufffd\ufffd"},
        {"above U+10FFFF", "\xf4\x90\x80\x80", L"\ufffd\ufffd\ufffd\ufffd"},
        {"five-byte form", "\xf8\x88\x80\x80\x80", L"\ufffd\ufffd\ufffd\ufffd\ufffd"},
        {"stray continuation", "\x80z", L"\ufffdz"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(decode(c.bytes), c.lenient) << c.name;
        std::wstring strict;
        EXPECT_FALSE(decodeStrict(c.bytes, strict)) << c.name;
        EXPECT_FALSE(isWellFormed(c.bytes)) << c.name;
    }
}

TEST(Utf8Codec, RoundTripsEveryPlane) {
    const std::wstring text = L"A\u00e9\u0800\uffff\U00010000\U0010FFFF";
    std::string bytes;
    ASSERT_TRUE(encodeStrict(text, bytes));
    EXPECT_EQ(bytes, encode(text));
    EXPECT_TRUE(isWellFormed(bytes));
    std::wstring back;
    ASSERT_TRUE(decodeStrict(bytes, back));
    EXPECT_EQ(back, text);
}

TEST(Utf8Codec, NonScalarWideUnitsAreRefusedOrReplacedOnEncode) {
    const std::wstring lone(1, static_cast<wchar_t>(0xD800));
    std::string out;
    EXPECT_FALSE(encodeStrict(lone, out));
    EXPECT_EQ(encode(lone), "\xef\xbf\xbd");
    const std::wstring tooBig(1, static_cast<wchar_t>(0x110000));
    EXPECT_FALSE(encodeStrict(tooBig, out));
}

} // namespace
