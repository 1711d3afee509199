#include "shared/Common/PasswordPolicy.h"

#include "shared/Common/Config.h"

#include <gtest/gtest.h>

#include <string>

namespace {

class RulesConfig : public CConfig {
public:
    void initDefaults() override {}
};

TEST(PasswordPolicyRules, Descriptions)
{
    struct Case {
        CPasswordPolicy policy;
        const wchar_t* text;
    };
    const Case cases[] = {
        {CPasswordPolicy(),
         L"Password must contain at least 10 characters, 1 letter, 1 number, 1 special character and must not be "
         L"the same as the 5 most recent passwords"},
        {CPasswordPolicy(0, 0, 0, 0, 0, 0, 1, 1), L"Password must not be the same as the 1 most recent password"},
        {CPasswordPolicy(0, 0, 0, 0, 0, 0, 0, 0), L"No policy set"},
        {CPasswordPolicy(0, 1, 2, 2, 0, 0, 0, 0),
         L"Password must contain at least 4 characters, 1 letter, 2 upper-case letters, 2 lower-case letters"},
        {CPasswordPolicy(1, 0, 0, 0, 0, 0, 3, 2),
         L"Password must contain at least 1 character and must not be the same as the 2 most recent passwords"},
        {CPasswordPolicy(2, 0, 1, 0, 3, 2, 0, 0),
         L"Password must contain at least 6 characters, 1 upper-case letter, 3 numbers, 2 special characters"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.policy.getDescription(), c.text);
}

TEST(PasswordPolicyRules, ComplexityTable)
{
    struct Case {
        CPasswordPolicy policy;
        std::wstring candidate;
        bool meets;
    };
    const Case cases[] = {
        {CPasswordPolicy(), L"abcdefgh1!", true},
        {CPasswordPolicy(), L"abcdefg1!", false},   // one short
        {CPasswordPolicy(), L"abcdefghi!", false},  // no digit
        {CPasswordPolicy(), L"abcdefghi1", false},  // no special
        {CPasswordPolicy(), L"123456789!", false},  // no letter
        {CPasswordPolicy(10, 0, 0, 0, 0, 10, 0, 0), std::wstring(10, L' '), true},
        {CPasswordPolicy(0, 2, 1, 1, 0, 0, 0, 0), L"aB", true},
        {CPasswordPolicy(0, 0, 2, 0, 0, 0, 0, 0), L"aB", false},
        // Letters of a script without case count only as letters.
        {CPasswordPolicy(0, 3, 0, 0, 0, 0, 0, 0), L"\u3042\u3044\u3046", true},
        {CPasswordPolicy(0, 0, 0, 1, 0, 0, 0, 0), L"\u3042\u3044\u3046", false},
        {CPasswordPolicy(0, 0, 1, 1, 0, 0, 0, 0), L"\u00c4\u00f6", true},
        // A character outside the basic plane is two UTF-16 units.
        {CPasswordPolicy(2, 0, 0, 0, 0, 0, 0, 0), L"\U0001F600", true},
        {CPasswordPolicy(3, 0, 0, 0, 0, 0, 0, 0), L"\U0001F600", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.policy.meetsComplexity(c.candidate), c.meets) << c.policy.getDescription();
}

TEST(PasswordPolicyRules, SettersKeepTheBounds)
{
    CPasswordPolicy policy;
    policy.setNoReuseLastCount(9);
    EXPECT_EQ(policy.noReuseLastCount, 6u);
    policy.setNoReuseLastCount(5);
    policy.setRememberLastCount(2);
    EXPECT_EQ(policy.rememberLastCount, 5u);
    policy.setStorageIterations(1000);
    EXPECT_EQ(policy.storageIterations, 5000);
    policy.setStorageIterations(20000);
    EXPECT_EQ(policy.storageIterations, 20000);

    const CPasswordPolicy ordered(8, 1, 1, 1, 1, 1, 2, 7);
    EXPECT_EQ(ordered.rememberLastCount, 7u);
    EXPECT_EQ(ordered.noReuseLastCount, 2u);
    EXPECT_EQ(ordered.storageFormat, CPasswordPolicy::kPbkdf2HmacSha256);
    EXPECT_EQ(ordered.storageIterations, 5000);
}

TEST(PasswordPolicyRules, ReadFromConfig)
{
    RulesConfig only;
    only.setString(L"policy.passwords.storage.format", L"SHA512");
    CPasswordPolicy expected;
    expected.storageFormat = CPasswordPolicy::kSha512;
    EXPECT_EQ(CPasswordPolicy::readFromConfig(only), expected);

    const std::pair<const wchar_t*, int32_t> names[] = {
        {L"PBKDF2_HMAC_SHA512", 6}, {L"PBKDF2 HMAC SHA512", 6}, {L"PBKDF2_HMAC_SHA256", 5},
        {L"sha256", 5},            {L"", 5},                    {L"plain", 0},
    };
    for (const auto& [name, format] : names) {
        RulesConfig config;
        config.setString(L"policy.passwords.storage.format", name);
        EXPECT_EQ(CPasswordPolicy::readFromConfig(config).storageFormat, format) << name;
    }

    // Stored values are taken as they are, even against the setters' bounds.
    RulesConfig stored;
    CPasswordPolicy odd(12, 2, 1, 1, 2, 0, 4, 4);
    odd.noReuseLastCount = 9;
    odd.storageIterations = 100;
    odd.storageFormat = CPasswordPolicy::kPbkdf2HmacSha512;
    CPasswordPolicy::writeToConfig(stored, odd);
    EXPECT_EQ(CPasswordPolicy::readFromConfig(stored), odd);
    EXPECT_EQ(CPasswordPolicy::readFromConfig(RulesConfig()), CPasswordPolicy());
}

} // namespace
