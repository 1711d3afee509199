#include "shared/Security/AccountCredentials.h"
#include "shared/Security/CacheBust.h"
#include "shared/Security/LegacyPasswordType.h"
#include "shared/Security/MfaOptions.h"
#include "shared/Security/MultiFactorAuthentication.h"

#include "shared/Common/CharConvert.h"
#include "shared/Common/EncryptData.h"
#include "shared/Security/SSLUtils.h"

#include <gtest/gtest.h>
#include <openssl/evp.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdio>
#include <limits>
#include <memory>
#include <string>
#include <vector>

namespace {

using MFA = CMultiFactorAuthentication;

class MultiFactorRecordsTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(CSSLUtils::initializeCrypto(L"/nonexistent-quillmar-folder")); }
};

MFA record(std::int32_t type, std::int32_t status, const std::wstring& key) {
    MFA mfa(key);
    mfa.type = type;
    mfa.status = status;
    return mfa;
}

// ------------------------------------------------------------ second factor

TEST_F(MultiFactorRecordsTest, ANewRecordHoldsTheDefaults) {
    const MFA mfa;
    EXPECT_EQ(mfa.type, 0);
    EXPECT_EQ(mfa.format, 2);
    EXPECT_EQ(mfa.protection, 0);
    EXPECT_EQ(mfa.key, L"");
    EXPECT_EQ(mfa.status, MFA::Disabled);
    EXPECT_EQ(mfa.failedAttempts, 0);
    EXPECT_TRUE(mfa.isDisabled());

    MFA used = record(1, MFA::Enabled, L"KEY");
    used.failedAttempts = 3;
    used.protection = 1;
    EXPECT_NE(used, MFA(L"KEY"));
    used.reset();
    EXPECT_EQ(used, MFA());
}

TEST_F(MultiFactorRecordsTest, MoreThanTenFailuresLockTheMethodOut) {
    MFA nine = record(1, MFA::Enabled, L"KEY");
    nine.failedAttempts = 9;
    EXPECT_EQ(nine.recordFailure(), 10);
    EXPECT_EQ(nine.status, MFA::Enabled);

    MFA ten = record(1, MFA::Enabled, L"KEY");
    ten.failedAttempts = 10;
    EXPECT_EQ(ten.recordFailure(), 11);
    EXPECT_EQ(ten.status, MFA::LockedOut);
    EXPECT_FALSE(ten.isEnabled());

    MFA counted = record(1, MFA::Enabled, L"KEY");
    for (int i = 1; i <= 10; ++i)
        EXPECT_EQ(counted.recordFailure(), i);
    counted.resetFailures();
    EXPECT_EQ(counted.failedAttempts, 0);
    EXPECT_EQ(counted.status, MFA::Enabled);

    MFA saturated = record(1, MFA::LockedOut, L"KEY");
    saturated.failedAttempts = std::numeric_limits<std::int32_t>::max();
    EXPECT_EQ(saturated.recordFailure(), std::numeric_limits<std::int32_t>::max());
}

TEST_F(MultiFactorRecordsTest, UnlockOnlyReleasesALockedOutMethod) {
    MFA locked = record(1, MFA::LockedOut, L"KEY");
    locked.failedAttempts = 11;
    locked.unlock();
    EXPECT_EQ(locked.status, MFA::Enabled);
    EXPECT_EQ(locked.failedAttempts, 0);

    for (std::int32_t status : {MFA::Disabled, MFA::Pending, MFA::Enabled}) {
        MFA other = record(1, status, L"KEY");
        other.failedAttempts = 4;
        const MFA before = other;
        other.unlock();
        EXPECT_EQ(other, before) << status;
    }
}

TEST_F(MultiFactorRecordsTest, EnabledAndPendingNeedAMethodTheStatusAndAKeyUnlessDuo) {
    struct Case {
        std::int32_t type;
        std::int32_t status;
        std::wstring key;
        bool enabled;
        bool pending;
    };
    const std::vector<Case> cases = {
        {4, MFA::Enabled, L"", true, false},    {1, MFA::Enabled, L"", false, false},
        {1, MFA::Enabled, L"K", true, false},   {3, MFA::Enabled, L"K", true, false},
        {0, MFA::Enabled, L"K", false, false},  {0, MFA::Pending, L"K", false, false},
        {2, MFA::Pending, L"K", false, true},   {2, MFA::Pending, L"", false, false},
        {4, MFA::Pending, L"", false, true},    {1, MFA::LockedOut, L"K", false, false},
        {1, MFA::Disabled, L"K", false, false},
    };
    for (const Case& c : cases) {
        const MFA mfa = record(c.type, c.status, c.key);
        EXPECT_EQ(mfa.isEnabled(), c.enabled) << c.type << "/" << c.status;
        EXPECT_EQ(mfa.isPending(), c.pending) << c.type << "/" << c.status;
    }
    const MFA pending = record(1, MFA::Pending, L"K");
    EXPECT_TRUE(pending.hasStatus(MFA::Pending));
    EXPECT_TRUE(pending.hasStatusIn({MFA::Enabled, MFA::Pending}));
    EXPECT_FALSE(pending.hasStatusIn({MFA::Enabled, MFA::LockedOut}));
    EXPECT_FALSE(pending.hasStatusIn({}));
}

TEST_F(MultiFactorRecordsTest, ABuiltInProtectedKeyIsStoredEncryptedAndReadInClear) {
    const std::wstring secret = L"JBSWY3DPEHPK3PXP";
    MFA mfa;
    mfa.setKey(secret, MFA::kProtectionBuiltIn);
    EXPECT_EQ(mfa.protection, MFA::kProtectionBuiltIn);
    EXPECT_FALSE(mfa.getStoredKey().empty());
    EXPECT_NE(mfa.getStoredKey(), secret);
    EXPECT_EQ(mfa.getKey(L""), secret);
    EXPECT_EQ(mfa.getKey(L"any password"), secret) << "the built-in form takes no password";

    // Stored text taken over as it is reads back the same way.
    MFA copy;
    copy.setStoredKey(mfa.getStoredKey());
    copy.protection = MFA::kProtectionBuiltIn;
    EXPECT_EQ(copy.getKey(L""), secret);

    // A stored text that is not Base64 is no key at all.
    copy.setStoredKey(L"%%%");
    EXPECT_EQ(copy.getKey(L""), L"");
}

TEST_F(MultiFactorRecordsTest, APasswordProtectedKeyNeedsThePassword) {
    const std::wstring secret = L"GEZDGNBVGY3TQOJQ";
    const std::wstring stored =
        CEncryptData(EVP_aes_128_ctr(), L"pass phrase", CEncryptData::protectionIvText(), "").processString(secret, 1);
    ASSERT_FALSE(stored.empty());

    MFA mfa;
    mfa.setKey(stored, MFA::kProtectionPassword);
    EXPECT_EQ(mfa.protection, MFA::kProtectionNone) << "other protections store the text and keep the protection";
    EXPECT_EQ(mfa.getStoredKey(), stored);
    mfa.protection = MFA::kProtectionPassword;
    EXPECT_EQ(mfa.getKey(L"pass phrase"), secret);
    EXPECT_NE(mfa.getKey(L"wrong phrase"), secret);

    MFA clear;
    clear.setKey(secret, MFA::kProtectionNone);
    EXPECT_EQ(clear.getStoredKey(), secret);
    EXPECT_EQ(clear.getKey(L""), secret);
}

// ------------------------------------------------------------ options

TEST_F(MultiFactorRecordsTest, AnyRequirementForcesAllowed) {
    struct Case {
        bool allowed, requiredHttp;
        std::uint8_t policySsh;
        bool requiredFtp, expectedAllowed;
    };
    const std::vector<Case> cases = {
        {false, false, kMfaPolicyRequired, false, true}, {false, true, kMfaPolicyNever, false, true},
        {false, false, kMfaPolicyNever, true, true},     {false, false, kMfaPolicyIfEnabled, false, false},
        {true, false, kMfaPolicyNever, false, true},
    };
    for (const Case& c : cases) {
        const MfaOptions o = makeMfaOptions(c.allowed, c.requiredHttp, c.policySsh, c.requiredFtp);
        EXPECT_EQ(o.allowed, c.expectedAllowed);
        EXPECT_EQ(o.requiredHttp, c.requiredHttp);
        EXPECT_EQ(o.policySsh, c.policySsh);
        EXPECT_EQ(o.requiredFtp, c.requiredFtp);
    }
    const MfaOptions usual;
    EXPECT_EQ(usual, makeMfaOptions(true, false, kMfaPolicyIfEnabled, false));
}

TEST_F(MultiFactorRecordsTest, MergingTakesEachRequirementAndTheStricterSshPolicy) {
    const auto ssh = [](std::uint8_t a, std::uint8_t b) {
        return mergeMfaOptions(makeMfaOptions(false, false, a, false), makeMfaOptions(false, false, b, false))
            .policySsh;
    };
    EXPECT_EQ(ssh(1, 0), 0);
    EXPECT_EQ(ssh(0, 1), 0);
    EXPECT_EQ(ssh(1, 1), 1);
    EXPECT_EQ(ssh(2, 0), 2);
    EXPECT_EQ(ssh(0, 2), 2);
    EXPECT_EQ(ssh(0, 0), 0);

    const MfaOptions merged =
        mergeMfaOptions(makeMfaOptions(false, true, 0, false), makeMfaOptions(false, false, 1, true));
    EXPECT_TRUE(merged.allowed);
    EXPECT_TRUE(merged.requiredHttp);
    EXPECT_TRUE(merged.requiredFtp);
    EXPECT_EQ(merged.policySsh, 0);
    EXPECT_FALSE(mergeMfaOptions(makeMfaOptions(false, false, 1, false), makeMfaOptions(false, false, 1, false)).allowed);
}

TEST_F(MultiFactorRecordsTest, OptionsOrderByAllowedHttpSshThenFtp) {
    const MfaOptions low = makeMfaOptions(false, false, 0, false);
    EXPECT_LT(low, makeMfaOptions(true, false, 0, false));
    // SSH policy decides before the FTP requirement.
    EXPECT_LT(makeMfaOptions(true, false, 0, true), makeMfaOptions(true, false, 1, false));
    EXPECT_LT(makeMfaOptions(true, false, 2, true), makeMfaOptions(true, true, 0, false));
    EXPECT_FALSE(low < low);
    EXPECT_NE(low, makeMfaOptions(false, false, 1, false));
}

TEST_F(MultiFactorRecordsTest, SshPolicyTextsAreExact) {
    EXPECT_EQ(parseMfaPolicy(L"never"), kMfaPolicyNever);
    EXPECT_EQ(parseMfaPolicy(L"required"), kMfaPolicyRequired);
    EXPECT_EQ(parseMfaPolicy(L"ifEnabled"), kMfaPolicyIfEnabled);
    for (const wchar_t* other : {L"Never", L"REQUIRED", L"", L" never", L"anything"})
        EXPECT_EQ(parseMfaPolicy(other), kMfaPolicyIfEnabled);
}

// ------------------------------------------------------------ credentials

TEST_F(MultiFactorRecordsTest, CredentialsStartAsTheirMakerGaveThem) {
    CPassword password;
    password.setPassword(L"Adm1n-pass", CPassword::PBKDF2_HMAC_SHA256, 1000);
    const CAccountCredentials credentials(true, L"Admin", password, 0xFFu);
    EXPECT_TRUE(credentials.configured);
    EXPECT_EQ(credentials.name, L"Admin");
    EXPECT_EQ(credentials.password, password);
    EXPECT_EQ(credentials.permissions, 0xFFu);
    EXPECT_EQ(credentials.identity, (std::pair<std::wstring, std::wstring>{}));
    EXPECT_EQ(credentials.mfaOptions, MfaOptions());
    EXPECT_EQ(credentials.getMfa(), MFA());
    EXPECT_EQ(credentials.isPrimary, 1);
    EXPECT_EQ(credentials.state, 0u);
}

TEST_F(MultiFactorRecordsTest, AuthenticateMatchesTheNameInAnyCaseAndThePassword) {
    CPassword password;
    password.setPassword(L"Adm1n-pass", CPassword::PBKDF2_HMAC_SHA256, 1000);

    CAccountCredentials wrongPassword(false, L"Admin", password, 1);
    EXPECT_FALSE(wrongPassword.authenticate(L"admin", L"adm1n-pass"));
    EXPECT_EQ(wrongPassword.state, 0u);

    CAccountCredentials wrongName(false, L"Admin", password, 1);
    EXPECT_FALSE(wrongName.authenticate(L"Admin2", L"Adm1n-pass"));
    EXPECT_EQ(wrongName.state, 0u);

    CAccountCredentials right(false, L"Admin", password, 1);
    EXPECT_TRUE(right.authenticate(L"aDMIN", L"Adm1n-pass"));
    EXPECT_EQ(right.state, CAccountCredentials::kPasswordVerified);

    CAccountCredentials noPassword(false, L"Admin", CPassword(), 1);
    EXPECT_FALSE(noPassword.authenticate(L"Admin", L""));
    EXPECT_EQ(noPassword.state, 0u);
}

TEST_F(MultiFactorRecordsTest, SecondFactorCountsOnlyForAnActiveMethod) {
    CAccountCredentials credentials(false, L"Admin", CPassword(), 1);
    credentials.state = CAccountCredentials::kPasswordVerified | CAccountCredentials::kSecondFactorVerified;
    for (std::int32_t status : {MFA::Disabled, MFA::Pending, MFA::LockedOut}) {
        credentials.mfa.status = status;
        EXPECT_FALSE(credentials.isSecondFactorVerified()) << status;
    }
    credentials.mfa.status = MFA::Enabled;
    EXPECT_TRUE(credentials.isSecondFactorVerified());
    credentials.state = CAccountCredentials::kPasswordVerified;
    EXPECT_FALSE(credentials.isSecondFactorVerified());
}

// ------------------------------------------------------------ password types

TEST_F(MultiFactorRecordsTest, OnlyPlainMd5AndSha1AreLegacyTypes) {
    for (const wchar_t* name : {L"plain", L"MD5", L"SHA1"})
        EXPECT_TRUE(isLegacyPasswordType(name)) << convert::WideToUtf8(name);
    for (const wchar_t* name : {L"SHA256", L"SHA512", L"PBKDF2_HMAC_SHA256", L"unknown", L"md5", L""})
        EXPECT_FALSE(isLegacyPasswordType(name)) << convert::WideToUtf8(name);
    for (std::int32_t type = -1; type <= 7; ++type)
        EXPECT_EQ(isLegacyPasswordType(type), type >= 0 && type <= 2) << type;
}

// ------------------------------------------------------------ cache busting

// HMAC-SHA1 of the message under the key, as the openssl command computes it.
std::string opensslHmacSha1(const std::string& key, const std::string& message) {
    // Key and message are plain test texts without quotes.
    const std::string command =
        "printf '%s' '" + message + "' | openssl dgst -sha1 -mac HMAC -macopt 'key:" + key + "' -r";
    std::unique_ptr<FILE, int (*)(FILE*)> pipe(::popen(command.c_str(), "r"), ::pclose);
    if (!pipe)
        return {};
    std::array<char, 256> buffer{};
    std::string output;
    while (std::fgets(buffer.data(), buffer.size(), pipe.get()))
        output += buffer.data();
    return output.substr(0, output.find(' '));
}

std::wstring upperWithoutLeadingZeroBytes(std::string hex) {
    std::transform(hex.begin(), hex.end(), hex.begin(), [](unsigned char c) { return std::toupper(c); });
    while (hex.size() > 2 && hex.compare(0, 2, "00") == 0)
        hex.erase(0, 2);
    return convert::Utf8ToWide(hex);
}

TEST_F(MultiFactorRecordsTest, CacheBustValueIsTheHmacOfTheVersionUnderTheKey) {
    const CacheBustInput input = makeCacheBustInput(L"host.example.test", CVersion(1, 2, 3, 4));
    EXPECT_EQ(input.keyText, "host.example.test");
    EXPECT_EQ(input.messageText, "1.2.3.4");
    const std::string expected = opensslHmacSha1("host.example.test", "1.2.3.4");
    ASSERT_EQ(expected.size(), 40u);
    EXPECT_EQ(computeCacheBustValue(input), upperWithoutLeadingZeroBytes(expected));

    EXPECT_EQ(makeCacheBustInput(L"h", CVersion()).messageText, "None");
    EXPECT_NE(computeCacheBustValue(makeCacheBustInput(L"h", CVersion(1, 2, 3, 5))),
              computeCacheBustValue(makeCacheBustInput(L"h", CVersion(1, 2, 3, 4))));
}

TEST_F(MultiFactorRecordsTest, AnEmptyKeyUsesTheBuiltInText) {
    const CacheBustInput empty{"", "1.0.0.1"};
    const CacheBustInput builtIn{"QuillmarCacheBust!", "1.0.0.1"};
    EXPECT_EQ(computeCacheBustValue(empty), computeCacheBustValue(builtIn));
    EXPECT_EQ(computeCacheBustValue(empty), upperWithoutLeadingZeroBytes(opensslHmacSha1("QuillmarCacheBust!", "1.0.0.1")));
}

TEST_F(MultiFactorRecordsTest, UserCacheBustInputUsesTheRecordedIdentityAndTheCounter) {
    recordCacheBustIdentity(L"files.example.test", CVersion(9, 8, 7, 6));
    const CacheBustInput input = makeUserCacheBustInput("41");
    EXPECT_EQ(input.keyText, "files.example.test");
    EXPECT_EQ(input.messageText, "9.8.7.6-41");
    EXPECT_NE(computeCacheBustValue(input), computeCacheBustValue(makeUserCacheBustInput("42")));
}

} // namespace
