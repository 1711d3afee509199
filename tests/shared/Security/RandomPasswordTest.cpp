#include "shared/Security/RandomPassword.h"

#include "shared/Common/PasswordPolicy.h"
#include "shared/Security/SSLUtils.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>

namespace {

const std::wstring kAny = L"0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz!@#$%^&*-+=";
const std::wstring kSpecial = L"!@#$%^&*-+=";

struct Counts {
    std::size_t upper = 0, lower = 0, digits = 0, special = 0, other = 0;
};

Counts classify(const std::wstring& text)
{
    Counts c;
    for (const wchar_t ch : text) {
        if (ch >= L'A' && ch <= L'Z')
            ++c.upper;
        else if (ch >= L'a' && ch <= L'z')
            ++c.lower;
        else if (ch >= L'0' && ch <= L'9')
            ++c.digits;
        else if (kSpecial.find(ch) != std::wstring::npos)
            ++c.special;
        else
            ++c.other;
    }
    return c;
}

class RandomPasswordTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(CSSLUtils::initializeCrypto(L"/nonexistent-quillmar-folder")); }
};

} // namespace

TEST_F(RandomPasswordTest, LengthsAndClassMinimums)
{
    struct Case {
        std::uint64_t length, letters, upper, lower, digits, special;
        std::size_t expectedLength;
    };
    const Case cases[] = {
        {0, 0, 0, 0, 0, 0, 0},  {6, 0, 0, 0, 0, 0, 6},   {4, 2, 2, 2, 0, 0, 4},  {3, 0, 0, 0, 5, 0, 5},
        {0, 5, 1, 1, 0, 0, 5},  {10, 1, 0, 0, 1, 1, 10}, {2, 3, 0, 0, 2, 2, 7},  {64, 20, 8, 8, 8, 8, 64},
        {12, 0, 0, 0, 0, 12, 12},
    };
    for (const Case& c : cases) {
        for (int repeat = 0; repeat < 20; ++repeat) {
            const std::wstring password =
                generateRandomPassword(c.length, c.letters, c.upper, c.lower, c.digits, c.special);
            ASSERT_EQ(password.size(), c.expectedLength) << c.length;
            const Counts counts = classify(password);
            EXPECT_EQ(counts.other, 0u) << password;
            EXPECT_GE(counts.upper, c.upper) << password;
            EXPECT_GE(counts.lower, c.lower) << password;
            EXPECT_GE(counts.upper + counts.lower, c.letters) << password;
            EXPECT_GE(counts.digits, c.digits) << password;
            EXPECT_GE(counts.special, c.special) << password;
        }
    }
    // Exactly two of each case and nothing else.
    const Counts exact = classify(generateRandomPassword(4, 2, 2, 2, 0, 0));
    EXPECT_EQ(exact.upper, 2u);
    EXPECT_EQ(exact.lower, 2u);
    // Only digits.
    EXPECT_EQ(classify(generateRandomPassword(3, 0, 0, 0, 5, 0)).digits, 5u);
}

TEST_F(RandomPasswordTest, DefaultPolicy)
{
    const CPasswordPolicy policy;
    const std::wstring password = generateRandomPasswordForPolicy(policy, 4);
    ASSERT_EQ(password.size(), 10u);
    const Counts counts = classify(password);
    EXPECT_GE(counts.upper + counts.lower, 1u);
    EXPECT_GE(counts.digits, 1u);
    EXPECT_GE(counts.special, 1u);
    EXPECT_EQ(generateRandomPasswordForPolicy(policy, 32).size(), 32u);
}

// With 73 characters a biased draw (e.g. value % 73 of a 32-bit or 8-bit
// value) favours the first characters; with 73 * 2000 draws every
// character's count must stay well inside a wide band around 2000.
TEST_F(RandomPasswordTest, DrawsAreUniformAcrossTheAlphabet)
{
    const std::string alphabet = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz!@#$%^&*-+=";
    const std::size_t perCharacter = 2000;
    const std::string drawn = drawRandomCharacters(alphabet.size() * perCharacter, alphabet);
    ASSERT_EQ(drawn.size(), alphabet.size() * perCharacter);
    std::map<char, std::size_t> counts;
    for (const char c : drawn)
        ++counts[c];
    ASSERT_EQ(counts.size(), alphabet.size());
    double chiSquare = 0;
    for (const auto& [c, n] : counts) {
        EXPECT_NE(alphabet.find(c), std::string::npos);
        EXPECT_GT(n, perCharacter * 8 / 10) << c;
        EXPECT_LT(n, perCharacter * 12 / 10) << c;
        const double diff = static_cast<double>(n) - static_cast<double>(perCharacter);
        chiSquare += diff * diff / static_cast<double>(perCharacter);
    }
    // 72 degrees of freedom: the 99.99th percentile is about 130.
    EXPECT_LT(chiSquare, 140.0);

    // Order is shuffled: the first character of a password with one
    // special character is not always special.
    std::size_t specialFirst = 0;
    for (int i = 0; i < 200; ++i)
        if (kSpecial.find(generateRandomPassword(10, 0, 0, 0, 0, 1).front()) != std::wstring::npos)
            ++specialFirst;
    EXPECT_LT(specialFirst, 100u);
    EXPECT_TRUE(drawRandomCharacters(5, "").empty());
}
