#include "shared/Common/Version.h"

#include <gtest/gtest.h>

#include <string>

namespace {

struct VersionParseCase {
    const wchar_t* text;
    bool ok;
    CVersion expected; // for a failed parse: the version is left as it was
};

TEST(Version, FromStringTable) {
    const CVersion before(9, 8, 7, 6);
    const VersionParseCase cases[] = {
        {L"1.2.3.4", true, CVersion(1, 2, 3, 4)},
        {L"1.2.3", false, before},
        {L"", false, before},
        {L"...", false, before},
        {L"1..2.3.4", true, CVersion(1, 2, 3, 4)},
        {L".1.2.3.4.", true, CVersion(1, 2, 3, 4)},
        {L"1.2.3.4.5", true, CVersion(1, 2, 3, 4)},
        {L"1.x.3.4", true, CVersion(1, 0, 3, 4)},
        {L"2024.2.0.0", true, CVersion(2024, 2, 0, 0)},
        {L" 13. 0.5b.-1", true, CVersion(13, 0, 5, -1)},
        {L"0.0.0.0", true, CVersion()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "text: " << std::string(c.text, c.text + std::wcslen(c.text)));
        CVersion v = before;
        EXPECT_EQ(v.fromString(c.text), c.ok);
        EXPECT_EQ(v, c.expected);
    }
}

TEST(Version, TextForms) {
    EXPECT_EQ(CVersion().toString(), L"None");
    EXPECT_EQ(CVersion().toShortString(), L"None");
    EXPECT_EQ(CVersion(0, 0, 0, 1).toString(), L"0.0.0.1");
    EXPECT_EQ(CVersion(0, 0, 0, 1).toShortString(), L"0.0");
    EXPECT_EQ(CVersion(2024, 2, 0, 0).toString(), L"2024.2.0.0");
    EXPECT_EQ(CVersion(13, 0, 5, 1).toShortString(), L"13.0");
    EXPECT_EQ(CVersion(-1, 2, 3, 4).toString(), L"-1.2.3.4");
    EXPECT_EQ(CVersion(1234567, 0, 0, 0).toString(), L"1234567.0.0.0"); // no grouping
}

TEST(Version, TextRoundTrip) {
    const CVersion original(13, 0, 5, 1);
    CVersion parsed;
    ASSERT_TRUE(parsed.fromString(original.toString()));
    EXPECT_EQ(parsed, original);
}

TEST(Version, NullOnlyWhenAllZero) {
    EXPECT_TRUE(CVersion().isNull());
    EXPECT_TRUE(CVersion(0, 0, 0, 0).isNull());
    EXPECT_FALSE(CVersion(0, 0, 0, 1).isNull());
    EXPECT_FALSE(CVersion(1, 0, 0, 0).isNull());
}

TEST(Version, ComparesNumberByNumber) {
    EXPECT_GT(CVersion(2024, 2, 0, 0), CVersion(13, 0, 5, 1));
    EXPECT_LT(CVersion(1, 2, 3, 4), CVersion(1, 2, 3, 10)); // numbers, not text
    EXPECT_LT(CVersion(1, 2, 3, 99), CVersion(1, 2, 4, 0));
    EXPECT_LT(CVersion(1, 9, 9, 9), CVersion(2, 0, 0, 0));
    EXPECT_LT(CVersion(-1, 0, 0, 0), CVersion()); // signed
    EXPECT_LE(CVersion(1, 2, 3, 4), CVersion(1, 2, 3, 4));
    EXPECT_GE(CVersion(1, 2, 3, 4), CVersion(1, 2, 3, 4));
    EXPECT_EQ(CVersion(1, 2, 3, 4), CVersion(1, 2, 3, 4));
    EXPECT_NE(CVersion(1, 2, 3, 4), CVersion(1, 2, 3, 5));
    EXPECT_FALSE(CVersion(1, 2, 3, 4) < CVersion(1, 2, 3, 4));
}

TEST(Version, ToNumber) {
    EXPECT_EQ(CVersion().toNumber(), 0);
    EXPECT_EQ(CVersion(13, 0, 5, 1).toNumber(), 130005001);
    EXPECT_EQ(CVersion(1, 2, 3, 4).toNumber(), 10203004);
    EXPECT_EQ(CVersion(214, 0, 0, 0).toNumber(), 2140000000);
    // Past 32 bits the value wraps: 2024 * 10000000 = 20240000000.
    EXPECT_EQ(CVersion(2024, 2, 0, 0).toNumber(),
              static_cast<std::int32_t>(static_cast<std::uint32_t>(20240200000ULL & 0xFFFFFFFFULL)));
}

} // namespace
