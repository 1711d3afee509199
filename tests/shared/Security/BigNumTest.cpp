#include "shared/Security/BigNum.h"

#include <gtest/gtest.h>

#include <openssl/bn.h>

#include <memory>

namespace {

CBigNum bigNumFromHex(const char* hex)
{
    CBigNum number;
    EXPECT_TRUE(number.fromHexString(std::string_view(hex)));
    return number;
}

} // namespace

TEST(BigNumTest, DefaultHoldsZeroAndCopiesAreIndependent)
{
    CBigNum zero;
    ASSERT_FALSE(zero.isEmpty());
    EXPECT_EQ(zero.toString(), "0");
    EXPECT_TRUE(BN_is_zero(zero.get()));

    CBigNum original = bigNumFromHex("1234ABCD");
    CBigNum copy(original);
    EXPECT_NE(copy.get(), original.get());
    ++copy;
    EXPECT_EQ(original.toString(), "1234ABCD");
    EXPECT_EQ(copy.toString(), "1234ABCE");

    CBigNum assigned;
    assigned = original;
    EXPECT_EQ(assigned, original);
    assigned = assigned; // self-assignment keeps the value
    EXPECT_EQ(assigned.toString(), "1234ABCD");
}

TEST(BigNumTest, ReleaseAndEmptyObjects)
{
    CBigNum number = bigNumFromHex("FF");
    std::unique_ptr<BIGNUM, decltype(&BN_free)> raw(number.release(), &BN_free);
    ASSERT_NE(raw, nullptr);
    EXPECT_TRUE(number.isEmpty());
    EXPECT_EQ(number.toString(), "");
    EXPECT_EQ(number.toHexString(), L"");

    const CBigNum emptyCopy(number);
    EXPECT_TRUE(emptyCopy.isEmpty());
    EXPECT_EQ(emptyCopy, number);

    // Assignment from a raw handle duplicates it; a null handle empties.
    CBigNum target;
    target = raw.get();
    EXPECT_NE(target.get(), raw.get());
    EXPECT_EQ(target.toString(), "FF");
    target = static_cast<const BIGNUM*>(nullptr);
    EXPECT_TRUE(target.isEmpty());

    // An empty number is less than any value and gives empty results.
    EXPECT_LT(number, CBigNum());
    EXPECT_TRUE((number + CBigNum()).isEmpty());
    EXPECT_TRUE((++number).isEmpty());

    EXPECT_TRUE(number.setWord(42));
    EXPECT_EQ(number.toString(), "2A");
}

TEST(BigNumTest, IncrementDecrementAndArithmetic)
{
    CBigNum seven;
    ASSERT_TRUE(seven.setWord(7));
    const CBigNum before = seven++;
    EXPECT_EQ(before.toString(), "07");
    EXPECT_EQ(seven.toString(), "08");
    const CBigNum after = ++seven;
    EXPECT_EQ(after.toString(), "09");
    EXPECT_EQ(seven.toString(), "09");
    EXPECT_EQ((seven--).toString(), "09");
    EXPECT_EQ((--seven).toString(), "07");

    const CBigNum big = bigNumFromHex("FFFFFFFFFFFFFFFF");
    CBigNum one;
    one.setWord(1);
    EXPECT_EQ((big + one).toString(), "010000000000000000");
    EXPECT_EQ((one - big).toString(), "-FFFFFFFFFFFFFFFE");
    EXPECT_EQ((big * big).toString(), "FFFFFFFFFFFFFFFE0000000000000001");

    CBigNum zero;
    --zero;
    EXPECT_EQ(zero.toString(), "-01");
}

TEST(BigNumTest, Comparisons)
{
    const CBigNum small = bigNumFromHex("10");
    const CBigNum large = bigNumFromHex("0100");
    const CBigNum negative = bigNumFromHex("-0100");
    EXPECT_TRUE(small < large);
    EXPECT_TRUE(small <= large);
    EXPECT_TRUE(large > small);
    EXPECT_TRUE(large >= small);
    EXPECT_TRUE(negative < small);
    EXPECT_TRUE(small != large);
    EXPECT_TRUE(bigNumFromHex("0010") == small);
    EXPECT_TRUE(small <= bigNumFromHex("10"));
    EXPECT_TRUE(small >= bigNumFromHex("10"));
}

TEST(BigNumTest, TextForms)
{
    const CBigNum value = bigNumFromHex("1ABCDEF");
    EXPECT_EQ(value.toString(), "01ABCDEF");
    EXPECT_EQ(value.toString(true), "01 AB CD EF");
    EXPECT_EQ(value.toHexString(), L"01ABCDEF");
    EXPECT_EQ(CBigNum().toString(true), "0");
    // The sign stays in front and the digits keep their pairs; the odd
    // trailing digit stands alone.
    EXPECT_EQ(bigNumFromHex("-1234").toString(true), "-12 34");
    EXPECT_EQ(bigNumFromHex("ab").toString(true), "AB");
}

TEST(BigNumTest, FromHexString)
{
    struct Case {
        const wchar_t* text;
        bool ok;
        const char* value;
    };
    const Case cases[] = {
        {L"", false, "0"},        {L"xyz", false, "07"},  {L"ff", true, "FF"},
        {L"12zz", true, "12"},    {L"-a0", true, "-A0"},  {L"0000", true, "0"},
        {L"DEADBEEF00", true, "DEADBEEF00"},
    };
    for (const Case& c : cases) {
        CBigNum number;
        number.setWord(7);
        EXPECT_EQ(number.fromHexString(std::wstring_view(c.text)), c.ok) << c.text;
        EXPECT_EQ(number.toString(), c.value) << c.text;
    }

    CBigNum empty;
    BN_free(empty.release());
    EXPECT_FALSE(empty.fromHexString(std::string_view()));
    EXPECT_EQ(empty.toString(), "0");
}

TEST(BigNumTest, ToBytes)
{
    std::vector<unsigned char> bytes{9, 9, 9, 9, 9};
    EXPECT_TRUE(bigNumFromHex("0102FF").toBytes(bytes));
    EXPECT_EQ(bytes, (std::vector<unsigned char>{0x01, 0x02, 0xFF}));

    EXPECT_TRUE(bigNumFromHex("-80").toBytes(bytes));
    EXPECT_EQ(bytes, (std::vector<unsigned char>{0x80}));

    EXPECT_FALSE(CBigNum().toBytes(bytes));
    EXPECT_TRUE(bytes.empty());
}
