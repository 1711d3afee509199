#include "shared/Common/QuillmarConfig.h"
#include "shared/Security/SslSettings.h"
#include "tests/shared/Security/SslSettingsTestSupport.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace {

constexpr std::int32_t kStoresBit = 0x2000;

} // namespace

TEST(SslSettingsFromConfig, DefaultConfigurationGivesDefaultBits)
{
    const CQuillmarConfig config;
    const CSslSettings s = CSslSettings::fromConfig(config);

    EXPECT_EQ(s.getOptions(), 0x1000 | 0x2000 | 0x4000 | 0x0008);
    EXPECT_EQ(s.getClientVerifyDepth(), 5);
    EXPECT_EQ(s.getServerVerifyDepth(), 10);
    EXPECT_TRUE(s.getSshHostKeys().empty());
    EXPECT_EQ(s.getCipherListString(), config.getString(L"secure.cipherListString"));
    EXPECT_EQ(s.getCipherListString(), kDefaultCiphers);
    EXPECT_EQ(s.getCipherSuiteString(), config.getString(L"secure.cipherSuiteString"));
    EXPECT_FALSE(s.getCipherSuiteString().empty());
    EXPECT_EQ(s.getCertificateFile(), L"");
    EXPECT_EQ(s.getPrivateKeyFile(), L"");
    EXPECT_EQ(s.getPrivateKeyPassword(), L"");
    EXPECT_EQ(s.getCAFile(), L"");
    EXPECT_EQ(s.getTrustedCAFile(), L"");
    EXPECT_EQ(s.getCRLFile(), L"");
    EXPECT_EQ(s.getDhParametersFile(), L"");
}

TEST(SslSettingsFromConfig, EachBooleanKeyDrivesItsOwnBit)
{
    const struct {
        const wchar_t* key;
        std::int32_t bit;
    } cases[] = {
        {L"secure.enableSSL", 0x0001},
        {L"secure.allowSSL2", 0x0002},
        {L"secure.clientVerify", 0x0004},
        {L"secure.serverVerify.enable", 0x0008},
        {L"secure.enableFIPS140-2", 0x0010},
        {L"secure.verifyClientCommonName", 0x0020},
        {L"secure.serverCipherPreference", 0x0040},
        {L"secure.maskServerIdentifier", 0x0080},
        {L"secure.allowUnsafeLegacyConnect", 0x0100},
        {L"secure.allowSSL3", 0x0200},
        {L"secure.allowTLS1_0", 0x0400},
        {L"secure.allowTLS1_1", 0x0800},
        {L"secure.allowTLS1_2", 0x1000},
        {L"secure.allowTLS1_3", 0x4000},
        {L"secure.serverChachaPreference", 0x8000},
    };
    const std::int32_t defaults = CSslSettings::fromConfig(CQuillmarConfig()).getOptions();
    for (const auto& c : cases) {
        CQuillmarConfig on;
        on.setBool(c.key, true);
        EXPECT_EQ(CSslSettings::fromConfig(on).getOptions(), defaults | c.bit) << c.key;

        CQuillmarConfig off;
        off.setBool(c.key, false);
        EXPECT_EQ(CSslSettings::fromConfig(off).getOptions(), defaults & ~c.bit) << c.key;

        // "true" in any case or "1" reads true; any other text false.
        CQuillmarConfig other;
        other.setString(c.key, L"1");
        EXPECT_EQ(CSslSettings::fromConfig(other).getOptions(), defaults | c.bit) << c.key;
        other.setString(c.key, L"TRUE");
        EXPECT_EQ(CSslSettings::fromConfig(other).getOptions(), defaults | c.bit) << c.key;
        other.setString(c.key, L"yes");
        EXPECT_EQ(CSslSettings::fromConfig(other).getOptions(), defaults & ~c.bit) << c.key;
    }
}

TEST(SslSettingsFromConfig, EmptyConfigurationSetsOnlyTheStoresBit)
{
    const CQuillmarConfig empty(false);
    const CSslSettings s = CSslSettings::fromConfig(empty);
    EXPECT_EQ(s.getOptions(), kStoresBit);
    EXPECT_EQ(s.getClientVerifyDepth(), 0);
    EXPECT_EQ(s.getServerVerifyDepth(), 0);
    EXPECT_EQ(s.getCipherListString(), L"");
    EXPECT_EQ(s.getCipherSuiteString(), L"");
    EXPECT_TRUE(s.getSshHostKeys().empty());
}

TEST(SslSettingsFromConfig, TextAndNumberKeysFollowTheConfiguration)
{
    using Check = std::function<void(const CSslSettings&)>;
    const struct {
        const wchar_t* key;
        const wchar_t* value;
        Check check;
    } cases[] = {
        {L"secure.certificateFile", L"/etc/q/cert.pem",
         [](const CSslSettings& s) { EXPECT_EQ(s.getCertificateFile(), L"/etc/q/cert.pem"); }},
        {L"secure.privateKeyFile", L"/etc/q/kéy.pem",
         [](const CSslSettings& s) { EXPECT_EQ(s.getPrivateKeyFile(), L"/etc/q/kéy.pem"); }},
        {L"secure.CACertificatesFile", L"/etc/q/ca.pem",
         [](const CSslSettings& s) { EXPECT_EQ(s.getCAFile(), L"/etc/q/ca.pem"); }},
        {L"secure.serverVerify.trustedCAFile", L"/etc/q/trusted.pem",
         [](const CSslSettings& s) { EXPECT_EQ(s.getTrustedCAFile(), L"/etc/q/trusted.pem"); }},
        {L"secure.CRLCertificatesFile", L"/etc/q/crl.pem",
         [](const CSslSettings& s) { EXPECT_EQ(s.getCRLFile(), L"/etc/q/crl.pem"); }},
        {L"secure.clientVerifyDepth", L"3", [](const CSslSettings& s) { EXPECT_EQ(s.getClientVerifyDepth(), 3); }},
        {L"secure.serverVerify.depth", L"-2", [](const CSslSettings& s) { EXPECT_EQ(s.getServerVerifyDepth(), -2); }},
        {L"secure.serverVerify.depth", L"deep", [](const CSslSettings& s) { EXPECT_EQ(s.getServerVerifyDepth(), 0); }},
        {L"secure.cipherListString", L"HIGH:!aNULL",
         [](const CSslSettings& s) { EXPECT_EQ(s.getCipherListString(), L"HIGH:!aNULL"); }},
        // An empty list replaces the default list rather than falling back to it.
        {L"secure.cipherListString", L"", [](const CSslSettings& s) { EXPECT_EQ(s.getCipherListString(), L""); }},
        {L"secure.cipherSuiteString", L"TLS_AES_128_GCM_SHA256",
         [](const CSslSettings& s) { EXPECT_EQ(s.getCipherSuiteString(), L"TLS_AES_128_GCM_SHA256"); }},
    };
    for (const auto& c : cases) {
        CQuillmarConfig config;
        config.setString(c.key, c.value);
        SCOPED_TRACE(std::string(c.key, c.key + std::wcslen(c.key)));
        c.check(CSslSettings::fromConfig(config));
    }
}

TEST(SslSettingsFromConfig, ProtectedPasswordsAreDecrypted)
{
    CQuillmarConfig config;
    config.setEncryptedString(L"secure.privateKeyPasswordEnc", L"tls sécret");
    config.setString(L"secure.ssh.privateKeyFile_EC", L"/k/ec");
    config.setEncryptedString(L"secure.ssh.privateKeyPasswordEnc_EC", L"ssh sécret");
    ASSERT_NE(config.getString(L"secure.privateKeyPasswordEnc"), L"tls sécret");

    const CSslSettings s = CSslSettings::fromConfig(config);
    EXPECT_EQ(s.getPrivateKeyPassword(), L"tls sécret");
    ASSERT_EQ(s.getSshHostKeys().size(), 1u);
    EXPECT_EQ(s.getSshHostKeys()[0].privateKeyPassword, L"ssh sécret");

    // A stored value that does not decrypt gives the empty password.
    config.setString(L"secure.privateKeyPasswordEnc", L"not base64 ciphertext");
    EXPECT_EQ(CSslSettings::fromConfig(config).getPrivateKeyPassword(), L"");
}

TEST(SslSettingsFromConfig, HostKeysFromPerTypeKeys)
{
    struct KeyFiles {
        const wchar_t* suffix;
        const wchar_t* privateFile;
    };
    const struct {
        const char* name;
        bool fips;
        const wchar_t* hostKeyList; // nullptr: key absent
        std::vector<KeyFiles> files;
        std::vector<SshKeyEntry> expected;
    } cases[] = {
        {"rsa listed with ec", false, L"6,408", {{L"RSA", L"/k/rsa"}},
         {{6, L"/k/rsa.pub", L"/k/rsa", L"", true}}},
        {"blank after comma leaves ec off", false, L"6, 408", {{L"RSA", L"/k/rsa"}, {L"EC", L"/k/ec"}},
         {{6, L"/k/rsa.pub", L"/k/rsa", L"", true}, {408, L"/k/ec.pub", L"/k/ec", L"", false}}},
        {"configured but not listed", false, nullptr, {{L"DSA", L"/k/dsa"}},
         {{116, L"/k/dsa.pub", L"/k/dsa", L"", false}}},
        {"entries in type order", false, L"1088,6", {{L"448", L"/k/448"}, {L"25519", L"/k/25519"}, {L"RSA", L"/k/rsa"}},
         {{6, L"/k/rsa.pub", L"/k/rsa", L"", true},
          {1087, L"/k/25519.pub", L"/k/25519", L"", false},
          {1088, L"/k/448.pub", L"/k/448", L"", true}}},
        {"fips drops ed25519", true, L"1087,6", {{L"25519", L"/k/25519"}, {L"RSA", L"/k/rsa"}},
         {{6, L"/k/rsa.pub", L"/k/rsa", L"", true}}},
        {"plain keys are not read", false, L"6", {{L"Unknown", L"/k/unknown"}}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CQuillmarConfig config;
        config.setString(L"secure.ssh.privateKeyFile", L"/k/plain");
        config.setString(L"secure.ssh.publicKeyFile", L"/k/plain.pub");
        config.setBool(L"secure.enableFIPS140-2", c.fips);
        if (c.hostKeyList)
            config.setString(L"secure.ssh.hostKeyList", c.hostKeyList);
        for (const auto& f : c.files) {
            config.setString(std::wstring(L"secure.ssh.privateKeyFile_") + f.suffix, f.privateFile);
            config.setString(std::wstring(L"secure.ssh.publicKeyFile_") + f.suffix, std::wstring(f.privateFile) + L".pub");
        }
        EXPECT_EQ(CSslSettings::fromConfig(config).getSshHostKeys(), c.expected);
    }
}

TEST(SslSettingsFromConfig, PublicKeyAloneGivesNoEntry)
{
    CQuillmarConfig config;
    config.setString(L"secure.ssh.hostKeyList", L"6");
    config.setString(L"secure.ssh.publicKeyFile_RSA", L"/k/rsa.pub");
    config.setString(L"secure.ssh.privateKeyFile_RSA", L"");
    EXPECT_TRUE(CSslSettings::fromConfig(config).getSshHostKeys().empty());
}

TEST(SslSettingsFromConfig, CallerCanRefuseFipsMode)
{
    CQuillmarConfig config;
    config.setBool(L"secure.enableFIPS140-2", true);
    config.setString(L"secure.ssh.hostKeyList", L"1087");
    config.setString(L"secure.ssh.privateKeyFile_25519", L"/k/25519");

    const CSslSettings allowed = CSslSettings::fromConfig(config, true);
    EXPECT_TRUE(allowed.isFipsMode());
    EXPECT_TRUE(allowed.getSshHostKeys().empty());

    // Without FIPS mode the Ed25519 key is usable again.
    const CSslSettings refused = CSslSettings::fromConfig(config, false);
    EXPECT_FALSE(refused.isFipsMode());
    EXPECT_EQ(refused.getOptions(), allowed.getOptions() & ~0x0010);
    ASSERT_EQ(refused.getSshHostKeys().size(), 1u);
    EXPECT_EQ(refused.getSshHostKeys()[0].keyType, 1087);
    EXPECT_TRUE(refused.getSshHostKeys()[0].enabled);
}

TEST(SslSettingsFromConfig, SecurityFilesTakeOnlyTheFiles)
{
    CQuillmarConfig config;
    config.setString(L"secure.certificateFile", L"/c/cert.pem");
    config.setString(L"secure.privateKeyFile", L"/c/key.pem");
    config.setEncryptedString(L"secure.privateKeyPasswordEnc", L"pw");
    config.setString(L"secure.CACertificatesFile", L"/c/ca.pem");
    config.setString(L"secure.CRLCertificatesFile", L"/c/crl.pem");
    config.setInt(L"secure.serverVerify.depth", 7);
    config.setInt(L"secure.clientVerifyDepth", 3);
    config.setBool(L"secure.enableSSL", true);
    config.setString(L"secure.cipherListString", L"HIGH");
    config.setString(L"secure.ssh.privateKeyFile_RSA", L"/k/rsa");

    const CSslSettings s = getSecurityFiles(config);
    EXPECT_EQ(s.getCertificateFile(), L"/c/cert.pem");
    EXPECT_EQ(s.getPrivateKeyFile(), L"/c/key.pem");
    EXPECT_EQ(s.getPrivateKeyPassword(), L"pw");
    EXPECT_EQ(s.getCAFile(), L"/c/ca.pem");
    EXPECT_EQ(s.getCRLFile(), L"/c/crl.pem");
    EXPECT_EQ(s.getClientVerifyDepth(), 7);
    EXPECT_EQ(s.getServerVerifyDepth(), 10);
    EXPECT_EQ(s.getOptions(), 0x1000);
    EXPECT_EQ(s.getCipherListString(), kDefaultCiphers);
    EXPECT_TRUE(s.getSshHostKeys().empty());
}
