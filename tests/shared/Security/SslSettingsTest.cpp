#include "shared/Security/SslSettings.h"
#include "tests/shared/Security/SslSettingsTestSupport.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace {

void expectDefaults(const CSslSettings& s)
{
    EXPECT_EQ(s.getCertificateFile(), L"");
    EXPECT_EQ(s.getPrivateKeyFile(), L"");
    EXPECT_EQ(s.getPrivateKeyPassword(), L"");
    EXPECT_EQ(s.getCAFile(), L"");
    EXPECT_EQ(s.getTrustedCAFile(), L"");
    EXPECT_EQ(s.getCRLFile(), L"");
    EXPECT_EQ(s.getClientVerifyDepth(), 5);
    EXPECT_EQ(s.getServerVerifyDepth(), 10);
    EXPECT_EQ(s.getCipherListString(), kDefaultCiphers);
    EXPECT_EQ(s.getCipherSuiteString(), L"");
    EXPECT_EQ(s.getDhParametersFile(), L"");
    EXPECT_TRUE(s.getSshHostKeys().empty());
}

} // namespace

TEST(SslSettings, DefaultRecord)
{
    const CSslSettings s;
    expectDefaults(s);
    EXPECT_EQ(s.getOptions(), 4096);
    EXPECT_EQ(kDefaultCiphers.size(), 196u);
    EXPECT_FALSE(s.isSslEnabled());
    EXPECT_FALSE(s.isFipsMode());
}

TEST(SslSettings, BooleanConstructorSetsOnlyEnableSsl)
{
    const CSslSettings off(false);
    expectDefaults(off);
    EXPECT_EQ(off.getOptions(), 4096);
    EXPECT_EQ(off, CSslSettings());

    const CSslSettings on(true);
    expectDefaults(on);
    EXPECT_EQ(on.getOptions(), 4096 | 0x1);
    EXPECT_TRUE(on.isSslEnabled());
    EXPECT_NE(on, CSslSettings());
}

TEST(SslSettings, ValueConstructorTakesFilesDepthAndOptions)
{
    const CSslSettings s(L"/etc/q/cert.pem", L"/etc/q/key.pem", L"pässword", L"/etc/q/ca.pem", L"/etc/q/crl.pem", 7,
                         CSslSettings::EnableSSL | CSslSettings::ClientVerify);
    EXPECT_EQ(s.getCertificateFile(), L"/etc/q/cert.pem");
    EXPECT_EQ(s.getPrivateKeyFile(), L"/etc/q/key.pem");
    EXPECT_EQ(s.getPrivateKeyPassword(), L"pässword");
    EXPECT_EQ(s.getCAFile(), L"/etc/q/ca.pem");
    EXPECT_EQ(s.getCRLFile(), L"/etc/q/crl.pem");
    EXPECT_EQ(s.getClientVerifyDepth(), 7);
    EXPECT_EQ(s.getOptions(), 0x5);
    EXPECT_EQ(s.getTrustedCAFile(), L"");
    EXPECT_EQ(s.getServerVerifyDepth(), 10);
    EXPECT_EQ(s.getCipherListString(), kDefaultCiphers);
    EXPECT_EQ(s.getCipherSuiteString(), L"");
    EXPECT_EQ(s.getDhParametersFile(), L"");
    EXPECT_TRUE(s.getSshHostKeys().empty());
}

TEST(SslSettings, OptionBitsHaveTheirValues)
{
    EXPECT_EQ(CSslSettings::EnableSSL, 0x0001);
    EXPECT_EQ(CSslSettings::AllowSSL2, 0x0002);
    EXPECT_EQ(CSslSettings::ClientVerify, 0x0004);
    EXPECT_EQ(CSslSettings::ServerVerify, 0x0008);
    EXPECT_EQ(CSslSettings::EnableFIPS140_2, 0x0010);
    EXPECT_EQ(CSslSettings::VerifyClientCommonName, 0x0020);
    EXPECT_EQ(CSslSettings::ServerCipherPreference, 0x0040);
    EXPECT_EQ(CSslSettings::MaskServerIdentifier, 0x0080);
    EXPECT_EQ(CSslSettings::AllowUnsafeLegacyConnect, 0x0100);
    EXPECT_EQ(CSslSettings::AllowSSL3, 0x0200);
    EXPECT_EQ(CSslSettings::AllowTLS1_0, 0x0400);
    EXPECT_EQ(CSslSettings::AllowTLS1_1, 0x0800);
    EXPECT_EQ(CSslSettings::AllowTLS1_2, 0x1000);
    EXPECT_EQ(CSslSettings::UseSystemTrustStores, 0x2000);
    EXPECT_EQ(CSslSettings::AllowTLS1_3, 0x4000);
    EXPECT_EQ(SslOptions::ServerChachaPreference, 0x8000);
}

TEST(SslSettings, OptionSettersTouchOnlyTheirBits)
{
    CSslSettings s(L"", L"", L"", L"", L"", 5, 0);
    s.setOptions(CSslSettings::AllowTLS1_2 | CSslSettings::AllowTLS1_3, true);
    EXPECT_TRUE(s.hasOptions(CSslSettings::AllowTLS1_2 | CSslSettings::AllowTLS1_3));
    s.setOptions(CSslSettings::AllowTLS1_3, false);
    EXPECT_EQ(s.getOptions(), CSslSettings::AllowTLS1_2);
    // A two-bit mask needs both bits.
    EXPECT_FALSE(s.hasOptions(CSslSettings::AllowTLS1_2 | CSslSettings::AllowTLS1_3));
    EXPECT_TRUE(s.hasOptions(CSslSettings::AllowTLS1_2));

    struct Setter {
        std::function<void(CSslSettings&, bool)> set;
        std::int32_t bit;
    };
    const std::vector<Setter> setters = {
        {[](CSslSettings& x, bool on) { x.setSslEnabled(on); }, 0x1},
        {[](CSslSettings& x, bool on) { x.setClientVerify(on); }, 0x4},
        {[](CSslSettings& x, bool on) { x.setFipsMode(on); }, 0x10},
        {[](CSslSettings& x, bool on) { x.setVerifyClientCommonName(on); }, 0x20},
    };
    for (const auto& setter : setters) {
        SCOPED_TRACE(setter.bit);
        CSslSettings t;
        setter.set(t, true);
        EXPECT_EQ(t.getOptions(), 0x1000 | setter.bit);
        setter.set(t, false);
        EXPECT_EQ(t.getOptions(), 0x1000);
    }
    CSslSettings fips;
    fips.setFipsMode(true);
    EXPECT_TRUE(fips.isFipsMode());
}

TEST(SslSettings, CipherListProtocolQuery)
{
    CSslSettings s(L"", L"", L"", L"", L"", 5, CSslSettings::AllowTLS1_3 | CSslSettings::EnableSSL);
    EXPECT_FALSE(s.allowsCipherListProtocol());
    for (std::int32_t bit : {0x0200, 0x0400, 0x0800, 0x1000}) {
        CSslSettings t = s;
        t.setOptions(bit, true);
        EXPECT_TRUE(t.allowsCipherListProtocol()) << bit;
    }
}

TEST(SslSettings, EqualityComparesTheTlsMembersOnly)
{
    const CSslSettings base(L"c", L"k", L"p", L"ca", L"crl", 5, 0x1001);

    // Members outside the comparison.
    CSslSettings same = base;
    same.setTrustedCAFile(L"/other/trusted.pem");
    same.setServerVerifyDepth(3);
    same.addSshHostKey(6, L"pub", L"priv", L"pw", true);
    EXPECT_EQ(same, base);
    EXPECT_FALSE(same != base);

    // Every compared member makes a difference.
    const std::vector<std::function<void(CSslSettings&)>> changes = {
        [](CSslSettings& s) { s.setCertificateFile(L"c2"); },
        [](CSslSettings& s) { s.setPrivateKeyFile(L"k2"); },
        [](CSslSettings& s) { s.setPrivateKeyPassword(L"p2"); },
        [](CSslSettings& s) { s.setCAFile(L"ca2"); },
        [](CSslSettings& s) { s.setCRLFile(L"crl2"); },
        [](CSslSettings& s) { s.setClientVerifyDepth(6); },
        [](CSslSettings& s) { s.setOptions(CSslSettings::AllowTLS1_3, true); },
        [](CSslSettings& s) { s.setDhParametersFile(L"/var/q/dh.pem"); },
        [](CSslSettings& s) { s.setCipherListString(L"HIGH"); },
        [](CSslSettings& s) { s.setCipherSuiteString(L"TLS_AES_256_GCM_SHA384"); },
    };
    for (size_t i = 0; i < changes.size(); ++i) {
        SCOPED_TRACE(i);
        CSslSettings changed = base;
        changes[i](changed);
        EXPECT_NE(changed, base);
        EXPECT_FALSE(changed == base);
    }
}

TEST(SslSettings, CopiesCarryEveryMemberIncludingHostKeys)
{
    CSslSettings s(L"c", L"k", L"p", L"ca", L"crl", 4, 0x5);
    s.setTrustedCAFile(L"t");
    s.setServerVerifyDepth(2);
    s.setCipherSuiteString(L"TLS_AES_128_GCM_SHA256");
    s.setDhParametersFile(L"dh");
    s.addSshHostKey(6, L"rsa.pub", L"rsa.key", L"secret", true);
    s.addSshHostKey(1087, L"ed.pub", L"ed.key", L"", false);

    CSslSettings copy(s);
    CSslSettings assigned;
    assigned = s;
    for (const CSslSettings* c : {&copy, &assigned}) {
        EXPECT_EQ(*c, s);
        EXPECT_EQ(c->getTrustedCAFile(), L"t");
        EXPECT_EQ(c->getServerVerifyDepth(), 2);
        EXPECT_EQ(c->getDhParametersFile(), L"dh");
        ASSERT_EQ(c->getSshHostKeys().size(), 2u);
        EXPECT_EQ(c->getSshHostKeys()[0], (SshKeyEntry{6, L"rsa.pub", L"rsa.key", L"secret", true}));
        EXPECT_EQ(c->getSshHostKeys()[1], (SshKeyEntry{1087, L"ed.pub", L"ed.key", L"", false}));
    }
}
