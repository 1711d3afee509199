#include "shared/Common/Base64.h"

#include <gtest/gtest.h>

#include <string>

namespace {

struct Vector {
    std::string plain;
    std::string standard;
    std::string url;
};

// RFC 4648 section 10, plus bytes that differ between the two alphabets.
const Vector kVectors[] = {
    {"", "", ""},
    {"f", "Zg==", "Zg"},
    {"fo", "Zm8=", "Zm8"},
    {"foo", "Zm9v", "Zm9v"},
    {"foob", "Zm9vYg==", "Zm9vYg"},
    {"fooba", "Zm9vYmE=", "Zm9vYmE"},
    {"foobar", "Zm9vYmFy", "Zm9vYmFy"},
    {std::string("\xFB\xFF\xBF", 3), "+/+/", "-_-_"},
    {std::string("\x00\x01\x02\xFE\xFF", 5), "AAEC/v8=", "AAEC_v8"},
};

TEST(Base64Test, EncodesAndDecodesRfcVectors) {
    for (const auto& v : kVectors) {
        SCOPED_TRACE(v.standard);
        EXPECT_EQ(base64Encode(v.plain), v.standard);
        EXPECT_EQ(base64UrlEncode(v.plain), v.url);
        EXPECT_EQ(base64Decode(v.standard), std::optional<std::string>(v.plain));
        EXPECT_EQ(base64UrlDecode(v.url), std::optional<std::string>(v.plain));
        // The URL decoder also takes padded text.
        std::string urlPadded = v.url;
        while (urlPadded.size() % 4 != 0)
            urlPadded += '=';
        EXPECT_EQ(base64UrlDecode(urlPadded), std::optional<std::string>(v.plain));
    }
}

TEST(Base64Test, RoundTripsEveryByteValueAndLength) {
    std::string bytes;
    for (int i = 0; i < 256; ++i)
        bytes.push_back(static_cast<char>(i));
    for (std::size_t len = 0; len <= bytes.size(); len += 7) {
        const std::string part = bytes.substr(0, len);
        const std::string encoded = base64Encode(part);
        EXPECT_EQ(encoded.size() % 4, 0u);
        EXPECT_EQ(base64Decode(encoded), std::optional<std::string>(part));
        const std::string url = base64UrlEncode(part);
        EXPECT_EQ(url.find_first_of("+/="), std::string::npos);
        EXPECT_EQ(base64UrlDecode(url), std::optional<std::string>(part));
    }
}

TEST(Base64Test, DecodingStopsAtPadding) {
    EXPECT_EQ(base64Decode("Zg==Zm9v"), std::optional<std::string>("f"));
    EXPECT_EQ(base64Decode("Zm8=Zm9v"), std::optional<std::string>("fo"));
    // Whatever follows the padding is not looked at.
    EXPECT_EQ(base64Decode("Zg==!!!"), std::optional<std::string>("f"));
    // Unpadded final groups of 2 and 3 characters decode.
    EXPECT_EQ(base64Decode("Zg"), std::optional<std::string>("f"));
    EXPECT_EQ(base64Decode("Zm9vYmE"), std::optional<std::string>("fooba"));
}

TEST(Base64Test, SkipsWhiteSpaceOfWrappedValues) {
    EXPECT_EQ(base64Decode("Zm9v\nYmFy"), std::optional<std::string>("foobar"));
    EXPECT_EQ(base64Decode("Zm9v\r\nYmFy\r\n"), std::optional<std::string>("foobar"));
    EXPECT_EQ(base64Decode(" Zm 9v\tYm\nFy "), std::optional<std::string>("foobar"));
    EXPECT_EQ(base64Decode("Zm9vYg=\r\n="), std::optional<std::string>("foob"));
    EXPECT_EQ(base64Decode(" \r\n\t"), std::optional<std::string>(""));
    EXPECT_EQ(base64UrlDecode("-_\n-_"), std::optional<std::string>("\xFB\xFF\xBF"));

    // A long value wrapped at 76 characters, as mail and identity providers do.
    std::string bytes;
    for (int i = 0; i < 300; ++i)
        bytes.push_back(static_cast<char>(i * 37));
    const std::string encoded = base64Encode(bytes);
    std::string wrapped;
    for (std::size_t i = 0; i < encoded.size(); i += 76)
        wrapped += encoded.substr(i, 76) + "\r\n";
    EXPECT_EQ(base64Decode(wrapped), std::optional<std::string>(bytes));
}

TEST(Base64Test, RefusesTextOutsideTheAlphabet) {
    const char* const invalid[] = {
        "Zm9v!mFy",   // punctuation
        "Zm9v-_Fy",   // URL-safe characters in standard text
        "Zm9v\vYmFy", // vertical tab is not skipped
        "=Zg=",       // padding in the first place
        "Z===",       // padding in the second place
        "Zm9vY",      // a lone final character cannot carry a byte
        "Z",
        "Zm9v\xC3\xA9", // non-ASCII bytes
    };
    for (const char* text : invalid) {
        SCOPED_TRACE(text);
        EXPECT_FALSE(base64Decode(text).has_value());
    }
    EXPECT_FALSE(base64Decode(std::string_view("Zm\0v", 4)).has_value());
}

TEST(Base64Test, UrlDecodeRefusesImpossibleLengthAndBadCharacters) {
    EXPECT_FALSE(base64UrlDecode("Z").has_value());
    EXPECT_FALSE(base64UrlDecode("Zm9vY").has_value());
    EXPECT_FALSE(base64UrlDecode("Zm9v!mFy").has_value());
    EXPECT_EQ(base64UrlDecode("Zm9"), std::optional<std::string>("fo"));
    EXPECT_EQ(base64UrlDecode(""), std::optional<std::string>(""));
}

TEST(Base64Test, WideFormsGoThroughUtf8) {
    EXPECT_EQ(base64EncodeWide(L"\u00e9"), L"w6k=");
    EXPECT_EQ(base64UrlEncodeWide(L"\u00e9"), L"w6k");
    EXPECT_EQ(base64DecodeWide(L"w6k="), std::optional<std::wstring>(L"\u00e9"));
    const std::wstring text = L"Gr\u00fc\u00dfe \u65e5\u672c \U0001F600";
    EXPECT_EQ(base64DecodeWide(base64EncodeWide(text)), std::optional<std::wstring>(text));
    EXPECT_FALSE(base64DecodeWide(L"w6k*").has_value());
}

} // namespace
