#include "shared/Common/Settings.h"

#include "shared/Common/Registry.h"
#include "tests/platform/StateDirFixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>

namespace {

class SettingsTest : public testsupport::StateDirTest {};

constexpr wchar_t kKeyPath[] = L"HKEY_LOCAL_MACHINE\\Software\\Quillmar FTP Server\\Quillmar FTP Server";

// SHA-1 of "abc" (FIPS 180 test vector).
constexpr CSettings::SoapPasswordDigest kSha1Abc = {0xa9, 0x99, 0x3e, 0x36, 0x47, 0x06, 0x81, 0x6a, 0xba, 0x3e,
                                                    0x25, 0x71, 0x78, 0x50, 0xc2, 0x6c, 0x9c, 0xd0, 0xd8, 0x9d};
// SHA-1 of the empty text.
constexpr CSettings::SoapPasswordDigest kSha1Empty = {0xda, 0x39, 0xa3, 0xee, 0x5e, 0x6b, 0x4b, 0x0d, 0x32, 0x55,
                                                      0xbf, 0xef, 0x95, 0x60, 0x18, 0x90, 0xaf, 0xd8, 0x07, 0x09};

} // namespace

TEST_F(SettingsTest, DefaultRecord)
{
    const CSettings s;
    EXPECT_EQ(s.startPassivePort, 11000);
    EXPECT_EQ(s.endPassivePort, 13000);
    EXPECT_EQ(s.logLevel, 464);
    for (const std::int32_t one : {s.logToScreen, s.listUsesUTC, s.mdtmUsesUTC, s.mdtmSetModifyTime,
                                   s.excludeFromWindowsFirewall, s.displayLoginNotification})
        EXPECT_EQ(one, 1);
    for (const std::int32_t zero :
         {s.timeout, s.receiveBuffers, s.sendBuffers, s.autoLog, s.useTimeout, s.mdtmSetAccessTime,
          s.suppressStartupBubble, s.useOptimizedSendFile, s.denyFXP, s.denyReservedPorts, s.allowAutoBlocking,
          s.failedAttemptLimit, s.timeBeforeReset, s.blockTime, s.ntUserDirectoryMappingMode,
          s.enableNTAuthentication, s.autoDetectWAN, s.getOwnerGroupInfo, s.allowSOAPAccess, s.soapPort,
          s.useSecureSOAPAccess, s.enableWebAccess, s.allowSSL, s.requireSecurityGroup})
        EXPECT_EQ(zero, 0);
    EXPECT_EQ(s.installed, 0u);
    for (const std::wstring* text :
         {&s.welcomeMsg, &s.goodbyeMsg, &s.connectionLimitMsg, &s.welcomeDeniedMsg, &s.ntRootDirectory,
          &s.authenticationDomain, &s.soapUser, &s.serverCertificate, &s.serverPrivateKey,
          &s.serverCertificatePassword, &s.serverDHFile, &s.securityGroup})
        EXPECT_TRUE(text->empty());
    EXPECT_EQ(s.soapPasswordDigest, CSettings::SoapPasswordDigest{});
    EXPECT_FALSE(s.hasSoapPassword());

    const LegacyListenerOptions& l = s.defaultListener;
    EXPECT_EQ(l.port, 0);
    EXPECT_EQ(l.connectionLimit, 500);
    EXPECT_EQ(l.passiveAddress, L"");
    EXPECT_EQ(l.passiveMode, 0);
    EXPECT_EQ(l.passiveDNS, L"");
    EXPECT_FALSE(l.requiresSecureControl);
    EXPECT_FALSE(l.requiresSecureData);
    EXPECT_FALSE(l.requiresSessionReuse);
    EXPECT_TRUE(l.dontUseExternalIPForLocal);
}

TEST_F(SettingsTest, BaseRecordReadsAndWritesNothing)
{
    CRegistry seed;
    ASSERT_EQ(seed.createKey(HKEY_LOCAL_MACHINE,
                             L"Software\\Quillmar FTP Server\\Quillmar FTP Server\\Settings", KEY_ALL_ACCESS),
              ERROR_SUCCESS);
    ASSERT_EQ(seed.setDword(L"LogLevel", 7), ERROR_SUCCESS);
    seed.closeKey();

    CSettings s;
    s.soapUser = L"kept";
    CSettings& base = s;
    EXPECT_FALSE(base.read(kKeyPath));
    EXPECT_EQ(s.logLevel, 464);
    EXPECT_EQ(s.soapUser, L"kept");

    base.write(L"HKEY_CURRENT_USER\\Software\\Base Only");
    EXPECT_FALSE(CRegistry::keyExists(L"HKEY_CURRENT_USER\\Software\\Base Only"));
}

TEST_F(SettingsTest, CopyTakesListenerAndDigest)
{
    CSettings s;
    s.soapUser = L"admin";
    s.setSoapPassword(L"abc");
    s.defaultListener.port = 2121;
    s.defaultListener.passiveAddress = L"192.0.2.7";
    s.defaultListener.requiresSecureData = true;

    const CSettings copy(s);
    EXPECT_EQ(copy, s);
    EXPECT_EQ(copy.soapPasswordDigest, kSha1Abc);
    EXPECT_EQ(copy.defaultListener.port, 2121);
    EXPECT_EQ(copy.defaultListener.passiveAddress, L"192.0.2.7");
    EXPECT_TRUE(copy.defaultListener.requiresSecureData);

    CSettings assigned;
    assigned = s;
    EXPECT_EQ(assigned, s);
    assigned = assigned;
    EXPECT_EQ(assigned, s);
}

TEST_F(SettingsTest, PasswordIsKeptAsSha1OfUtf8)
{
    CSettings s;
    s.setSoapPassword(L"abc");
    EXPECT_EQ(s.soapPasswordDigest, kSha1Abc);
    EXPECT_TRUE(s.hasSoapPassword());

    const struct {
        const wchar_t* candidate;
        bool accepted;
    } cases[] = {{L"abc", true}, {L"ABC", false}, {L"abc ", false}, {L"ab", false}, {L"", false}};
    for (const auto& c : cases)
        EXPECT_EQ(s.checkSoapPassword(c.candidate), c.accepted);

    s.setSoapPassword(L"p\u00e4ss");
    EXPECT_TRUE(s.checkSoapPassword(L"p\u00e4ss"));
    EXPECT_FALSE(s.checkSoapPassword(L"abc"));
}

TEST_F(SettingsTest, NoUsablePasswordVerifiesNothing)
{
    CSettings s;
    // The construction value: twenty zero bytes.
    EXPECT_FALSE(s.hasSoapPassword());
    EXPECT_FALSE(s.checkSoapPassword(L""));
    EXPECT_FALSE(s.checkSoapPassword(L"abc"));

    // Setting the empty password leaves no password rather than one that
    // the empty text would match.
    s.setSoapPassword(L"abc");
    s.setSoapPassword(L"");
    EXPECT_EQ(s.soapPasswordDigest, CSettings::SoapPasswordDigest{});
    EXPECT_FALSE(s.hasSoapPassword());

    // A stored digest of the empty text is no usable password either.
    s.soapPasswordDigest = kSha1Empty;
    EXPECT_FALSE(s.hasSoapPassword());
    EXPECT_FALSE(s.checkSoapPassword(L""));

    s.setSoapPassword(L"abc");
    s.clearSoapPassword();
    EXPECT_FALSE(s.hasSoapPassword());
    EXPECT_FALSE(s.checkSoapPassword(L"abc"));
}
