#include "shared/Common/RegistrySettings.h"

#include "shared/Common/Registry.h"
#include "tests/platform/StateDirFixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

namespace {

constexpr wchar_t kSubkey[] = L"Software\\Quillmar FTP Server\\Quillmar FTP Server";
constexpr wchar_t kMachinePath[] = L"HKEY_LOCAL_MACHINE\\Software\\Quillmar FTP Server\\Quillmar FTP Server";
constexpr wchar_t kUserPath[] = L"HKEY_CURRENT_USER\\Software\\Quillmar FTP Server\\Quillmar FTP Server";

class RegistrySettingsTest : public testsupport::StateDirTest {
protected:
    // Opens (creating) subkey "Settings" or "Default" of the legacy key.
    static CRegistry& open(CRegistry& key, const wchar_t* child)
    {
        EXPECT_EQ(key.createKey(HKEY_LOCAL_MACHINE, std::wstring(kSubkey) + L"\\" + child, KEY_ALL_ACCESS),
                  ERROR_SUCCESS);
        return key;
    }
    static void setValue(const wchar_t* child, const wchar_t* name, const void* data, std::size_t size, DWORD type)
    {
        CRegistry key;
        ASSERT_EQ(open(key, child).setValue(name, data, size, type), ERROR_SUCCESS);
    }
    static void setDword(const wchar_t* child, const wchar_t* name, DWORD value)
    {
        setValue(child, name, &value, sizeof value, REG_DWORD);
    }
    static void setText(const wchar_t* child, const wchar_t* name, const std::wstring& text, DWORD type = REG_SZ)
    {
        setValue(child, name, text.c_str(), (text.size() + 1) * sizeof(wchar_t), type);
    }
    // The stored type and bytes of a value of the legacy key's subkey.
    static std::pair<DWORD, std::vector<BYTE>> stored(const wchar_t* child, const wchar_t* name)
    {
        CRegistry key;
        std::vector<BYTE> data;
        if (key.openKey(HKEY_LOCAL_MACHINE, std::wstring(kSubkey) + L"\\" + child, KEY_READ) != ERROR_SUCCESS ||
            key.readString(name, data) != ERROR_SUCCESS)
            return {REG_NONE, {}};
        return {key.valueType(), data};
    }
    static std::wstring storedText(const wchar_t* child, const wchar_t* name)
    {
        const auto [type, data] = stored(child, name);
        std::wstring text(data.size() / sizeof(wchar_t), L'\0');
        std::memcpy(text.data(), data.data(), text.size() * sizeof(wchar_t));
        return text.substr(0, text.find(L'\0'));
    }
};

// Every field set to a value unlike its default and its neighbours.
CRegistrySettings unusualRecord()
{
    CRegistrySettings s;
    s.welcomeMsg = L"220 Hello \u00e9l\u00e8ve\r\n";
    s.goodbyeMsg = L"221 Bye\r\n";
    s.connectionLimitMsg = L"421 Full\r\n";
    s.welcomeDeniedMsg = L"421 Not you\r\n";
    s.timeout = 301;
    s.receiveBuffers = 302;
    s.sendBuffers = 303;
    s.autoLog = 1;
    s.logToScreen = 0;
    s.logLevel = 31;
    s.useTimeout = 0;
    s.listUsesUTC = 0;
    s.mdtmUsesUTC = 0;
    s.mdtmSetModifyTime = 0;
    s.mdtmSetAccessTime = 1;
    s.installed = 0xF0000001u;
    s.suppressStartupBubble = 1;
    s.useOptimizedSendFile = 0;
    s.denyFXP = 1;
    s.denyReservedPorts = 1;
    s.startPassivePort = 40000;
    s.endPassivePort = 40100;
    s.defaultListener.port = 2121;
    s.defaultListener.connectionLimit = 17;
    s.defaultListener.passiveAddress = L"203.0.113.9";
    s.defaultListener.passiveMode = 2;
    s.defaultListener.passiveDNS = L"ftp.example.test";
    s.defaultListener.requiresSecureControl = true;
    s.defaultListener.requiresSecureData = true;
    s.defaultListener.requiresSessionReuse = true;
    s.defaultListener.dontUseExternalIPForLocal = false;
    s.allowAutoBlocking = 1;
    s.failedAttemptLimit = 9;
    s.timeBeforeReset = 61;
    s.blockTime = 62;
    s.ntRootDirectory = L"/srv/ftp";
    s.authenticationDomain = L"EXAMPLE";
    s.ntUserDirectoryMappingMode = 3;
    s.enableNTAuthentication = 1;
    s.autoDetectWAN = 1;
    s.excludeFromWindowsFirewall = 0;
    s.getOwnerGroupInfo = 1;
    s.displayLoginNotification = 0;
    s.allowSOAPAccess = 1;
    s.soapPort = 10443;
    s.soapUser = L"operator";
    s.setSoapPassword(L"s3cret");
    s.useSecureSOAPAccess = 1;
    s.enableWebAccess = 1;
    s.allowSSL = 1;
    s.serverCertificate = L"/etc/q/cert.pem";
    s.serverPrivateKey = L"/etc/q/key.pem";
    s.serverCertificatePassword = L"keypass";
    s.serverDHFile = L"/etc/q/dh.pem";
    s.requireSecurityGroup = 1;
    s.securityGroup = L"ftpusers";
    return s;
}

} // namespace

TEST_F(RegistrySettingsTest, EmptySettingsKeyGivesEveryLegacyDefault)
{
    CRegistry key;
    open(key, L"Settings").closeKey();

    CRegistrySettings s;
    const auto before = static_cast<std::uint32_t>(std::time(nullptr));
    ASSERT_TRUE(s.read(kMachinePath));
    const auto after = static_cast<std::uint32_t>(std::time(nullptr));

    EXPECT_EQ(s.timeout, 100000);
    EXPECT_EQ(s.receiveBuffers, 65536);
    EXPECT_EQ(s.sendBuffers, 65536);
    EXPECT_EQ(s.autoLog, 0);
    EXPECT_EQ(s.logToScreen, 1);
    EXPECT_EQ(s.logLevel, 464);
    EXPECT_EQ(s.useTimeout, 1);
    EXPECT_EQ(s.listUsesUTC, 1);
    EXPECT_EQ(s.mdtmUsesUTC, 1);
    EXPECT_EQ(s.mdtmSetModifyTime, 1);
    EXPECT_EQ(s.mdtmSetAccessTime, 0);
    EXPECT_GE(s.installed, before);
    EXPECT_LE(s.installed, after);
    EXPECT_EQ(s.useOptimizedSendFile, 1);
    EXPECT_EQ(s.denyFXP, 0);
    EXPECT_EQ(s.denyReservedPorts, 0);
    EXPECT_EQ(s.suppressStartupBubble, 0);
    EXPECT_EQ(s.allowAutoBlocking, 0);
    EXPECT_EQ(s.failedAttemptLimit, 5);
    EXPECT_EQ(s.timeBeforeReset, 120);
    EXPECT_EQ(s.blockTime, 180);
    EXPECT_EQ(s.autoDetectWAN, 0);
    EXPECT_EQ(s.excludeFromWindowsFirewall, 1);
    EXPECT_EQ(s.getOwnerGroupInfo, 0);
    EXPECT_EQ(s.displayLoginNotification, 1);
    EXPECT_EQ(s.allowSSL, 0);
    EXPECT_EQ(s.serverCertificate, L"");
    EXPECT_EQ(s.serverPrivateKey, L"");
    EXPECT_EQ(s.serverCertificatePassword, L"");
    EXPECT_EQ(s.serverDHFile, L"");
    EXPECT_EQ(s.ntRootDirectory, L"");
    EXPECT_EQ(s.authenticationDomain, L".");
    EXPECT_EQ(s.enableNTAuthentication, 0);
    EXPECT_EQ(s.ntUserDirectoryMappingMode, 0);
    EXPECT_EQ(s.allowSOAPAccess, 0);
    EXPECT_EQ(s.useSecureSOAPAccess, 0);
    EXPECT_EQ(s.enableWebAccess, 0);
    EXPECT_EQ(s.soapPort, 10000);
    EXPECT_EQ(s.soapUser, L"Admin");
    EXPECT_EQ(s.welcomeDeniedMsg, L"421 Not currently accepting logins at this address. Try back later.\r\n");
    EXPECT_EQ(s.connectionLimitMsg, L"421 Max connections reached. Try again later.\r\n");
    EXPECT_EQ(s.welcomeMsg, L"220-Welcome to Quillmar FTP Server\r\n220 Created by Tamberly Software\r\n");
    EXPECT_EQ(s.goodbyeMsg, L"221 Goodbye\r\n");
    EXPECT_EQ(s.startPassivePort, 11000);
    EXPECT_EQ(s.endPassivePort, 13000);
    EXPECT_EQ(s.requireSecurityGroup, 0);
    EXPECT_EQ(s.securityGroup, L"");

    // No "Default" subkey: the listener keeps its construction values.
    EXPECT_EQ(s.defaultListener, LegacyListenerOptions{});
}

TEST_F(RegistrySettingsTest, MissingPasswordIsNoUsablePasswordAndStaysSo)
{
    CRegistry key;
    open(key, L"Settings").closeKey();

    CRegistrySettings s;
    s.setSoapPassword(L"earlier");
    ASSERT_TRUE(s.read(kMachinePath));
    EXPECT_EQ(s.soapPasswordDigest, CSettings::SoapPasswordDigest{});
    EXPECT_FALSE(s.hasSoapPassword());
    EXPECT_FALSE(s.checkSoapPassword(L""));
    EXPECT_FALSE(s.checkSoapPassword(L"earlier"));

    // Written back as twenty zero bytes, which read as no password again.
    s.write(kMachinePath);
    const auto [type, bytes] = stored(L"Settings", L"SOAPPassword");
    EXPECT_EQ(type, REG_BINARY);
    EXPECT_EQ(bytes, std::vector<BYTE>(20, 0));

    CRegistrySettings again;
    again.setSoapPassword(L"other");
    ASSERT_TRUE(again.read(kMachinePath));
    EXPECT_FALSE(again.hasSoapPassword());
    EXPECT_FALSE(again.checkSoapPassword(L""));
    EXPECT_FALSE(again.checkSoapPassword(L"other"));
}

TEST_F(RegistrySettingsTest, StoredPasswordDigestVerifies)
{
    CRegistrySettings written;
    written.setSoapPassword(L"s3cret");
    written.write(kMachinePath);

    CRegistrySettings s;
    ASSERT_TRUE(s.read(kMachinePath));
    EXPECT_TRUE(s.hasSoapPassword());
    EXPECT_TRUE(s.checkSoapPassword(L"s3cret"));
    EXPECT_FALSE(s.checkSoapPassword(L""));
    EXPECT_FALSE(s.checkSoapPassword(L"S3cret"));
}

TEST_F(RegistrySettingsTest, ShortPasswordValueChangesOnlyLeadingBytes)
{
    const BYTE five[] = {1, 2, 3, 4, 5};
    setValue(L"Settings", L"SOAPPassword", five, sizeof five, REG_BINARY);

    CRegistrySettings s;
    s.soapPasswordDigest.fill(0xEE);
    ASSERT_TRUE(s.read(kMachinePath));
    CSettings::SoapPasswordDigest expected;
    expected.fill(0xEE);
    std::memcpy(expected.data(), five, sizeof five);
    EXPECT_EQ(s.soapPasswordDigest, expected);

    // A longer value gives its first 20 bytes.
    std::vector<BYTE> longer(32);
    for (std::size_t i = 0; i < longer.size(); ++i)
        longer[i] = static_cast<BYTE>(i + 1);
    setValue(L"Settings", L"SOAPPassword", longer.data(), longer.size(), REG_BINARY);
    ASSERT_TRUE(s.read(kMachinePath));
    EXPECT_TRUE(std::equal(s.soapPasswordDigest.begin(), s.soapPasswordDigest.end(), longer.begin()));
}

TEST_F(RegistrySettingsTest, RoundTripKeepsEveryField)
{
    for (const wchar_t* path : {kMachinePath, kUserPath}) {
        const CRegistrySettings original = unusualRecord();
        CRegistrySettings copy(original);
        copy.write(path);

        CRegistrySettings s;
        ASSERT_TRUE(s.read(path));
        EXPECT_EQ(s, original);
        EXPECT_TRUE(s.checkSoapPassword(L"s3cret"));

        // Reading over a record that differs replaces every field.
        CRegistrySettings other = unusualRecord();
        other.timeout = 1;
        other.defaultListener.port = 1;
        other.securityGroup = L"x";
        ASSERT_TRUE(other.read(path));
        EXPECT_EQ(other, original);
    }
}

TEST_F(RegistrySettingsTest, WriteStoresTypedValues)
{
    CRegistrySettings s = unusualRecord();
    s.write(kMachinePath);

    const auto [timeoutType, timeoutBytes] = stored(L"Settings", L"Timeout");
    EXPECT_EQ(timeoutType, REG_DWORD);
    EXPECT_EQ(timeoutBytes, (std::vector<BYTE>{0x2d, 0x01, 0, 0}));

    const auto [userType, userBytes] = stored(L"Settings", L"SOAPUser");
    EXPECT_EQ(userType, REG_SZ);
    EXPECT_EQ(userBytes.size(), (std::wstring(L"operator").size() + 1) * sizeof(wchar_t));

    const auto [passwordType, passwordBytes] = stored(L"Settings", L"SOAPPassword");
    EXPECT_EQ(passwordType, REG_BINARY);
    ASSERT_EQ(passwordBytes.size(), 20u);
    EXPECT_TRUE(std::equal(passwordBytes.begin(), passwordBytes.end(), s.soapPasswordDigest.begin()));

    EXPECT_EQ(stored(L"Default", L"requiresSecureData").second, (std::vector<BYTE>{1, 0, 0, 0}));
    EXPECT_EQ(stored(L"Default", L"dontUseExternalIPForLocal").second, (std::vector<BYTE>{0, 0, 0, 0}));
    EXPECT_EQ(storedText(L"Default", L"PASVAddress"), L"203.0.113.9");
    EXPECT_EQ(stored(L"Settings", L"Installed").second, (std::vector<BYTE>{0x01, 0, 0, 0xF0}));
}

TEST_F(RegistrySettingsTest, DefaultListenerValues)
{
    // A "Default" subkey without values: the legacy defaults.
    {
        CRegistry key;
        open(key, L"Default").closeKey();
        open(key, L"Settings").closeKey();
    }
    CRegistrySettings s;
    ASSERT_TRUE(s.read(kMachinePath));
    EXPECT_EQ(s.defaultListener.port, 21);
    EXPECT_EQ(s.defaultListener.connectionLimit, 500);
    EXPECT_EQ(s.defaultListener.passiveAddress, L"");
    EXPECT_EQ(s.defaultListener.passiveMode, 0);
    EXPECT_EQ(s.defaultListener.passiveDNS, L"");
    EXPECT_FALSE(s.defaultListener.requiresSecureControl);
    EXPECT_FALSE(s.defaultListener.requiresSecureData);
    EXPECT_FALSE(s.defaultListener.requiresSessionReuse);
    EXPECT_TRUE(s.defaultListener.dontUseExternalIPForLocal);

    // An empty passive address is stored as "0.0.0.0".
    s.write(kMachinePath);
    EXPECT_EQ(storedText(L"Default", L"PASVAddress"), L"0.0.0.0");
}

TEST_F(RegistrySettingsTest, StoredValueEdgeCases)
{
    CRegistry key;
    open(key, L"Settings").closeKey();
    ::setenv("QUILLMAR_LEGACY_TEST_DIR", "/srv/legacy", 1);

    struct Case {
        const char* name;
        std::function<void()> seed;
        std::function<void(const CRegistrySettings&)> check;
    };
    const Case cases[] = {
        {"port stored as text reads 0",
         [] { setText(L"Default", L"ListenPort", L"2121"); },
         [](const CRegistrySettings& s) { EXPECT_EQ(s.defaultListener.port, 0); }},
        {"number stored as text reads 0",
         [] { setText(L"Settings", L"SOAPPort", L"8080"); },
         [](const CRegistrySettings& s) { EXPECT_EQ(s.soapPort, 0); }},
        {"zone suffix and blanks dropped from the passive address",
         [] { setText(L"Default", L"PASVAddress", L" \tfe80::1%12 \r\n"); },
         [](const CRegistrySettings& s) { EXPECT_EQ(s.defaultListener.passiveAddress, L"fe80::1"); }},
        {"blank before a zone suffix dropped too",
         [] { setText(L"Default", L"PASVAddress", L"10.0.0.1 %eth0"); },
         [](const CRegistrySettings& s) { EXPECT_EQ(s.defaultListener.passiveAddress, L"10.0.0.1"); }},
        {"flag stored as 2 reads cleared",
         [] { setDword(L"Default", L"requiresSecureControl", 2); },
         [](const CRegistrySettings& s) { EXPECT_FALSE(s.defaultListener.requiresSecureControl); }},
        {"flag stored as 0 clears a default that is on",
         [] { setDword(L"Default", L"dontUseExternalIPForLocal", 0); },
         [](const CRegistrySettings& s) { EXPECT_FALSE(s.defaultListener.dontUseExternalIPForLocal); }},
        {"long text cut to 24575 characters",
         [] { setText(L"Settings", L"WelcomeMsg", std::wstring(30000, L'w')); },
         [](const CRegistrySettings& s) { EXPECT_EQ(s.welcomeMsg, std::wstring(24575, L'w')); }},
        {"text of exactly 24575 characters kept whole",
         [] { setText(L"Settings", L"GoodbyeMsg", std::wstring(24574, L'g') + L'!'); },
         [](const CRegistrySettings& s) { EXPECT_EQ(s.goodbyeMsg, std::wstring(24574, L'g') + L'!'); }},
        {"expandable text expanded",
         [] { setText(L"Settings", L"NTRootDirectory", L"%QUILLMAR_LEGACY_TEST_DIR%/home", REG_EXPAND_SZ); },
         [](const CRegistrySettings& s) { EXPECT_EQ(s.ntRootDirectory, L"/srv/legacy/home"); }},
        {"empty stored text stays empty rather than taking the default",
         [] { setText(L"Settings", L"SOAPUser", L""); },
         [](const CRegistrySettings& s) { EXPECT_EQ(s.soapUser, L""); }},
        {"Installed stored is kept",
         [] { setDword(L"Settings", L"Installed", 0xFFFFFFFFu); },
         [](const CRegistrySettings& s) { EXPECT_EQ(s.installed, 0xFFFFFFFFu); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        c.seed();
        CRegistrySettings s;
        ASSERT_TRUE(s.read(kMachinePath));
        c.check(s);
    }
    ::unsetenv("QUILLMAR_LEGACY_TEST_DIR");

    // A flag read as cleared is written back as 0.
    setDword(L"Default", L"requiresSecureControl", 2);
    CRegistrySettings s;
    ASSERT_TRUE(s.read(kMachinePath));
    s.write(kMachinePath);
    EXPECT_EQ(stored(L"Default", L"requiresSecureControl").second, (std::vector<BYTE>{0, 0, 0, 0}));
}

TEST_F(RegistrySettingsTest, NoSettingsKeyReadsFalse)
{
    CRegistrySettings s;
    const CRegistrySettings untouched;
    EXPECT_FALSE(s.read(kMachinePath));
    EXPECT_EQ(s, untouched);

    // An unrecognised root finds nothing either, even when the machine's key exists.
    CRegistrySettings(unusualRecord()).write(kMachinePath);
    EXPECT_FALSE(s.read(L"HKEY_USERS\\Software\\Quillmar FTP Server\\Quillmar FTP Server"));
    EXPECT_FALSE(s.read(L"hkey_local_machine\\Software\\Quillmar FTP Server\\Quillmar FTP Server"));
    EXPECT_EQ(s, untouched);
}

TEST_F(RegistrySettingsTest, DefaultReadEvenWhenSettingsMissing)
{
    setDword(L"Default", L"ListenPort", 990);

    CRegistrySettings s;
    EXPECT_FALSE(s.read(kMachinePath));
    EXPECT_EQ(s.defaultListener.port, 990);
    EXPECT_EQ(s.defaultListener.connectionLimit, 500);
    EXPECT_EQ(s.logLevel, 464);
}

TEST_F(RegistrySettingsTest, WriteToUnknownRootStoresNothing)
{
    CRegistrySettings s = unusualRecord();
    s.write(L"HKEY_USERS\\Software\\Quillmar FTP Server\\Quillmar FTP Server");
    EXPECT_FALSE(CRegistry::keyExists(kMachinePath));
    EXPECT_FALSE(CRegistry::keyExists(kUserPath));
}

TEST_F(RegistrySettingsTest, MovesFromUserToMachine)
{
    const CRegistrySettings original = unusualRecord();
    CRegistrySettings(original).write(kUserPath);

    CRegistrySettings moved;
    ASSERT_TRUE(moved.read(kUserPath));
    moved.write(kMachinePath);

    CRegistrySettings machine;
    ASSERT_TRUE(machine.read(kMachinePath));
    EXPECT_EQ(machine, original);
}
