#include "shared/Common/PasswordPolicy.h"

#include "shared/Common/Config.h"

#include <gtest/gtest.h>

#include <string>

namespace {

class PlainConfig : public CConfig {
public:
    void initDefaults() override {}
};

TEST(PasswordPolicy, DefaultPolicyIsWrittenUnderItsTenKeys) {
    PlainConfig config;
    CPasswordPolicy::writeToConfig(config, CPasswordPolicy());
    const std::pair<const wchar_t*, const wchar_t*> expected[] = {
        {L"policy.passwords.minimumLength", L"10"},
        {L"policy.passwords.minimumLengthLetters", L"1"},
        {L"policy.passwords.minimumLengthUppercase", L"0"},
        {L"policy.passwords.minimumLengthLowercase", L"0"},
        {L"policy.passwords.minimumLengthNumbers", L"1"},
        {L"policy.passwords.minimumLengthSpecial", L"1"},
        {L"policy.passwords.history.rememberLastCount", L"6"},
        {L"policy.passwords.history.noReuseLastCount", L"5"},
        {L"policy.passwords.storage.format", L"PBKDF2 HMAC SHA256"},
        {L"policy.passwords.storage.iterations", L"5000"},
    };
    EXPECT_EQ(config.getValues().size(), std::size(expected));
    for (const auto& [key, text] : expected)
        EXPECT_EQ(config.getString(key), text) << std::wstring(key).size();
}

TEST(PasswordPolicy, StorageFormatIsWrittenByItsName) {
    const std::wstring names[] = {
        L"plain", L"MD5", L"SHA1", L"SHA256", L"SHA512", L"PBKDF2 HMAC SHA256", L"PBKDF2 HMAC SHA512",
    };
    PlainConfig config;
    CPasswordPolicy policy;
    for (int32_t format = 0; format < 7; ++format) {
        policy.storageFormat = format;
        CPasswordPolicy::writeToConfig(config, policy);
        EXPECT_EQ(config.getString(L"policy.passwords.storage.format"), names[format]);
    }
    // A number outside the known forms has no name.
    policy.storageFormat = 7;
    CPasswordPolicy::writeToConfig(config, policy);
    EXPECT_TRUE(config.hasValue(L"policy.passwords.storage.format"));
    EXPECT_EQ(config.getString(L"policy.passwords.storage.format"), L"");
}

TEST(PasswordPolicy, ChangedValuesReplaceStoredOnes) {
    PlainConfig config;
    CPasswordPolicy::writeToConfig(config, CPasswordPolicy());
    CPasswordPolicy policy;
    policy.minimumLength = 16;
    policy.minimumLengthUppercase = 2;
    policy.rememberLastCount = 12;
    policy.noReuseLastCount = 0;
    policy.storageIterations = 600000;
    CPasswordPolicy::writeToConfig(config, policy);
    EXPECT_EQ(config.getValues().size(), 10u);
    EXPECT_EQ(config.getUInt(L"policy.passwords.minimumLength"), 16u);
    EXPECT_EQ(config.getUInt(L"policy.passwords.minimumLengthUppercase"), 2u);
    EXPECT_EQ(config.getInt(L"policy.passwords.history.rememberLastCount"), 12);
    EXPECT_EQ(config.getInt(L"policy.passwords.history.noReuseLastCount"), 0);
    EXPECT_EQ(config.getInt(L"policy.passwords.storage.iterations"), 600000);
}

} // namespace
