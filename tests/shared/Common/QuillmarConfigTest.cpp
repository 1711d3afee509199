#include "shared/Common/QuillmarConfig.h"

#include "shared/Common/DbConfig.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <ctime>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace {

enum Kind { Bool, Int, UInt, Int64, Text, Protected };

struct Default {
    std::wstring key;
    Kind kind;
    std::wstring text;  // the stored text; for Protected the plain text
};

// Placeholder for the two values that are made afresh each time.
const std::wstring kFresh = L"<fresh>";

// The TLS 1.3 suites OpenSSL 3 enables by default.
const std::wstring kTls13Suites = L"TLS_AES_256_GCM_SHA384:TLS_CHACHA20_POLY1305_SHA256:TLS_AES_128_GCM_SHA256";
const std::wstring kCipherList =
    L"EECDH+ECDSA+AESGCM:EECDH+aRSA+AESGCM:EECDH+ECDSA+SHA384:EECDH+ECDSA+SHA256:EECDH+aRSA+SHA384:"
    L"EECDH+aRSA+SHA256:EECDH:EDH+aRSA:!aNULL:!eNULL:!LOW:!3DES:!MD5:!EXP:!PSK:!SRP:!DSS:!RC4:!SEED:!CAMELLIA";
// Every SSH algorithm the transport implements, less the SHA-1 key
// exchanges, 1024-bit Diffie-Hellman and Triple-DES.
const std::wstring kSshKex =
    L"ecdh-sha2-nistp256,ecdh-sha2-nistp384,ecdh-sha2-nistp521,diffie-hellman-group-exchange-sha256,"
    L"curve25519-sha256,curve25519-sha256@libssh.org,curve448-sha512,curve448-sha512@libssh.org,"
    L"diffie-hellman-group18-sha512,diffie-hellman-group16-sha512,diffie-hellman-group14-sha256";
const std::wstring kSshCiphers =
    L"AEAD_AES_128_GCM,aes128-gcm@openssh.com,AEAD_AES_256_GCM,aes256-gcm@openssh.com,"
    L"chacha20-poly1305@openssh.com,aes128-ctr,aes192-ctr,aes256-ctr,aes128-cbc,aes192-cbc,aes256-cbc";
const std::wstring kSshMacs =
    L"hmac-sha1,hmac-sha1-96,hmac-sha2-256,hmac-sha2-256-96,hmac-sha2-512,hmac-sha2-512-96,hmac-ripemd160,"
    L"hmac-ripemd160@openssh.com";

// Every server default: the options of new listeners of each kind, then the
// settings of each area.
const std::vector<Default>& serverDefaults() {
    static const std::vector<Default> table = {
        {L"interface.ftp.default.port", Int, L"21"},
        {L"interface.ftp.default.connectionLimit", Int, L"500"},
        {L"interface.ftp.default.allowLogin", Bool, L"true"},
        {L"interface.ftp.default.isActive", Bool, L"true"},
        {L"interface.ftp.default.requiresSecureControl", Bool, L"true"},
        {L"interface.ftp.default.requiresSecureData", Bool, L"true"},
        {L"interface.ftp.default.requiresSessionReuse", Bool, L"true"},
        {L"interface.ftp.default.passive.mode", Int, L"0"},
        {L"interface.ftp.default.passive.dontUseExternalIPForLocal", Bool, L"true"},
        {L"interface.ftps.default.port", Int, L"990"},
        {L"interface.ftps.default.connectionLimit", Int, L"500"},
        {L"interface.ftps.default.allowLogin", Bool, L"true"},
        {L"interface.ftps.default.isActive", Bool, L"true"},
        {L"interface.ftps.default.requiresSecureControl", Bool, L"true"},
        {L"interface.ftps.default.requiresSecureData", Bool, L"true"},
        {L"interface.ftps.default.requiresSessionReuse", Bool, L"true"},
        {L"interface.ftps.default.passive.mode", Int, L"0"},
        {L"interface.ftps.default.passive.dontUseExternalIPForLocal", Bool, L"true"},
        {L"interface.ssh_sftp.default.port", Int, L"22"},
        {L"interface.ssh_sftp.default.connectionLimit", Int, L"500"},
        {L"interface.ssh_sftp.default.allowLogin", Bool, L"true"},
        {L"interface.ssh_sftp.default.isActive", Bool, L"true"},
        {L"interface.http.default.port", Int, L"80"},
        {L"interface.http.default.connectionLimit", Int, L"500"},
        {L"interface.http.default.allowLogin", Bool, L"true"},
        {L"interface.http.default.isActive", Bool, L"true"},
        {L"interface.http.default.showLocalTime", Bool, L"true"},
        {L"interface.http.default.allowPasswordReset", Bool, L"true"},
        {L"interface.http.default.allowWebRequest", Bool, L"true"},
        {L"interface.http.default.redirectToHttpsPort", UInt, L"443"},
        {L"interface.https.default.port", Int, L"443"},
        {L"interface.https.default.connectionLimit", Int, L"500"},
        {L"interface.https.default.allowLogin", Bool, L"true"},
        {L"interface.https.default.isActive", Bool, L"true"},
        {L"interface.https.default.showLocalTime", Bool, L"true"},
        {L"interface.https.default.allowPasswordReset", Bool, L"true"},
        {L"interface.https.default.allowWebRequest", Bool, L"true"},
        {L"interface.https.default.redirectToHttpsPort", UInt, L"443"},
        {L"interface.autoDetectWAN", Bool, L"true"},
        {L"interface.detectLocal", Bool, L"true"},
        {L"interface.ftp.passive.startPort", UInt, L"11000"},
        {L"interface.ftp.passive.nextPort", UInt, L"11000"},
        {L"interface.ftp.passive.endPort", UInt, L"13000"},
        {L"interface.ftp.passive.randomizePorts", Bool, L"false"},
        {L"interface.manualInterfaces", Text, L""},
        {L"general.showUpgradePrompts", Bool, L"true"},
        {L"general.receiveBuffers", UInt, L"65535"},
        {L"general.sendBuffers", UInt, L"65535"},
        {L"general.timeout", UInt, L"120000"},
        {L"general.useTimeout", Bool, L"true"},
        {L"general.ftp.loginTimeout", UInt, L"60"},
        {L"general.connectionLimitPerAddress", UInt, L"0"},
        {L"general.useOptimizedSendFile", Bool, L"true"},
        {L"general.listUsesUTC", Bool, L"true"},
        {L"general.mdtmUsesUTC", Bool, L"true"},
        {L"general.mdtmSetModifyTime", Bool, L"true"},
        {L"general.mdtmSetAccessTime", Bool, L"false"},
        {L"general.installedDate", Int64, kFresh},
        {L"general.enableConnectionGeolocation", Bool, L"false"},
        {L"general.geolocationAccessKey", Text, L""},
        {L"general.denyFXP", Bool, L"true"},
        {L"general.denyReservedPorts", Bool, L"true"},
        {L"general.suppressStartupBubble", Bool, L"true"},
        {L"general.excludeFromWindowsFirewall", Bool, L"true"},
        {L"general.getOwnerGroupInfo", Bool, L"false"},
        {L"general.displayLoginNotification", Bool, L"true"},
        {L"general.noExclusiveWriteLock", Bool, L"false"},
        {L"general.ftp.allowReplaceOnRename", Bool, L"false"},
        {L"general.ftp.allowUpgradeToTLS", Bool, L"true"},
        {L"general.autoupdate.enable", Bool, L"true"},
        {L"general.autoupdate.frequency", Text, L"Weekly"},
        {L"general.admin.session.timeout", UInt, L"7200"},
        {L"general.admin.session.useTimeout", Bool, L"true"},
        {L"general.http.session.timeout", UInt, L"7200"},
        {L"general.http.session.useTimeout", Bool, L"true"},
        {L"general.gettingStartedWizard", Text, L"Unknown"},
        {L"general.ssh_sftp.noExclusiveWriteLock", Bool, L"true"},
        {L"general.ftp.modez.enable", Bool, L"true"},
        {L"general.ftp.modez.disableForLocal", Bool, L"true"},
        {L"general.ftp.mlst.enable", Bool, L"true"},
        {L"general.instanceId", Text, kFresh},
        {L"blockList.enableAutoBlocking", Bool, L"true"},
        {L"blockList.enableDosProtection", Bool, L"true"},
        {L"blockList.failedAttempLimit", Int, L"5"},
        {L"blockList.timeBeforeReset", Int, L"120"},
        {L"blockList.blockTime", Int, L"180"},
        {L"soap.enableSOAPAccess", Bool, L"true"},
        {L"soap.allowRemoteConnections", Bool, L"false"},
        {L"soap.useSecureSOAPAccess", Bool, L"true"},
        {L"soap.port", Int, L"10001"},
        {L"soap.allowCompression", Bool, L"true"},
        {L"soap.ssl.allowTLS1_0", Bool, L"false"},
        {L"soap.ssl.allowTLS1_1", Bool, L"false"},
        {L"soap.ssl.allowTLS1_2", Bool, L"true"},
        {L"soap.ssl.allowTLS1_3", Bool, L"true"},
        {L"soap.ssl.cipherSuiteString", Text, kTls13Suites},
        {L"soap.ssl.cipherListString", Text, kCipherList},
        {L"secure.enableSSL", Bool, L"false"},
        {L"secure.enableFIPS140-2", Bool, L"false"},
        {L"secure.allowSSL2", Bool, L"false"},
        {L"secure.allowSSL3", Bool, L"false"},
        {L"secure.allowTLS1_0", Bool, L"false"},
        {L"secure.allowTLS1_1", Bool, L"false"},
        {L"secure.allowTLS1_2", Bool, L"true"},
        {L"secure.allowTLS1_3", Bool, L"true"},
        {L"secure.cipherSuiteString", Text, kTls13Suites},
        {L"secure.serverVerify.enable", Bool, L"true"},
        {L"secure.serverVerify.trustedCAFile", Text, L""},
        {L"secure.serverVerify.depth", Int, L"10"},
        {L"secure.verifyClientCommonName", Bool, L"false"},
        {L"secure.certificateFile", Text, L""},
        {L"secure.privateKeyFile", Text, L""},
        {L"secure.CACertificatesFile", Text, L""},
        {L"secure.clientVerify", Bool, L"false"},
        {L"secure.clientVerifyDepth", Int, L"5"},
        {L"secure.cipherListString", Text, kCipherList},
        {L"secure.ssh.requireEncryption", Bool, L"true"},
        {L"secure.ssh.checkSignaturePaddingOnRSA", Bool, L"true"},
        {L"secure.ssh.enableDES", Bool, L"false"},
        {L"secure.ssh.ignoreWindowSize", Bool, L"false"},
        {L"secure.ssh.publicKeyFile", Text, L""},
        {L"secure.ssh.privateKeyFile", Text, L""},
        {L"secure.serverCipherPreference", Bool, L"false"},
        {L"secure.serverChachaPreference", Bool, L"false"},
        {L"secure.maskServerIdentifier", Bool, L"false"},
        {L"secure.ssh.requireStrictKex", Bool, L"true"},
        {L"secure.http.includeXContentTypeOptions", Bool, L"true"},
        {L"secure.http.includeXFrameOptions", Bool, L"true"},
        {L"secure.http.includeXSSProtectOptions", Bool, L"true"},
        {L"secure.http.includeContentSecurityPolicyOptions", Bool, L"true"},
        {L"secure.http.includeReferrerPolicyOptions", Bool, L"true"},
        {L"secure.ssh.keyExchangeList", Text, kSshKex},
        {L"secure.ssh.cipherList", Text, kSshCiphers},
        {L"secure.ssh.macList", Text, kSshMacs},
        {L"secure.dh.minParamBits", Int, L"2048"},
        {L"secure.mfa.providers.DUO.enable", Bool, L"false"},
        {L"secure.mfa.providers.DUO.host", Text, L""},
        {L"secure.mfa.providers.DUO.ikey", Text, L""},
        {L"secure.mfa.providers.DUO.skey", Protected, L""},
        {L"secure.mfa.providers.OTP.issuerName", Text, L"Quillmar"},
        {L"message.welcome", Text, L"Welcome to Quillmar FTP Server\nCreated by Tamberly Software\n"},
        {L"message.goodbye", Text, L"Goodbye\n"},
        {L"message.connectionLimit", Text, L"Max connections reached. Try again later.\n"},
        {L"message.welcomeDenied", Text, L"Not currently accepting logins at this address. Try back later.\n"},
        {L"advanced.operatingSystem.detectPowerEvents", Bool, L"false"},
        {L"advanced.operatingSystem.respondToShutdown", Bool, L"true"},
        {L"advanced.activedirectory.guestaccountname", Text, L"Guest"},
        {L"advanced.activedirectory.requireUPN", Bool, L"false"},
        {L"advanced.http.publicSharing.defaultDuration", UInt, L"24"},
        {L"advanced.http.publicSharing.useSmtpCredentialsForFrom", Bool, L"false"},
        {L"advanced.http.publicSharing.obfuscateNames", Bool, L"false"},
        {L"advanced.http.publicSharing.disableAlwaysNotificationOnShares", Bool, L"true"},
        {L"advanced.http.publicSharing.allowADDeleteFilesOnExpire", Bool, L"true"},
        {L"advanced.http.publicSharing.allowZip", Bool, L"true"},
        {L"advanced.http.zipCompression", Int, L"-1"},
        {L"advanced.socket.rcvBuffer", UInt, L"262144"},
        {L"advanced.socket.sndBuffer", UInt, L"262144"},
        {L"advanced.proxy.address", Text, L""},
        {L"advanced.proxy.port", UInt, L"0"},
        {L"advanced.user.cacheBustUInt", UInt, L"0"},
        {L"policy.passwords.minimumLength", UInt, L"10"},
        {L"policy.passwords.minimumLengthLetters", UInt, L"1"},
        {L"policy.passwords.minimumLengthUppercase", UInt, L"0"},
        {L"policy.passwords.minimumLengthLowercase", UInt, L"0"},
        {L"policy.passwords.minimumLengthNumbers", UInt, L"1"},
        {L"policy.passwords.minimumLengthSpecial", UInt, L"1"},
        {L"policy.passwords.history.rememberLastCount", Int, L"6"},
        {L"policy.passwords.history.noReuseLastCount", Int, L"5"},
        {L"policy.passwords.storage.format", Text, L"PBKDF2 HMAC SHA256"},
        {L"policy.passwords.storage.iterations", Int, L"5000"},
        {L"policy.passwords.requireChangeDays.value", Int, L"180"},
        {L"policy.passwords.requireChangeDays.enable", Bool, L"true"},
        {L"policy.passwords.requireChangeDays.ftp.enable", Bool, L"false"},
        {L"policy.passwords.requireChangeDays.sftp.enable", Bool, L"false"},
        {L"policy.passwords.requireChangeDays.http.enable", Bool, L"true"},
        {L"policy.passwords.failedAttemptLimit.enable", Bool, L"true"},
        {L"policy.passwords.failedAttemptLimit.value", Int, L"10"},
        {L"policy.passwords.expiring.emailNotify.enable", Bool, L"true"},
        {L"policy.passwords.expiring.emailNotify.daysBefore", Int, L"3"},
        {L"policy.authentication.stopProcessingIfUserExists", Bool, L"false"},
        {L"policy.authentication.createDirImpersonated", Bool, L"false"},
        {L"policy.authentication.createVariablePathsIfNotExist", Bool, L"true"},
        {L"policy.authentication.createHomeDirUsingUPN", Bool, L"false"},
        {L"policy.authentication.tryAlternateADGroupCheck", Bool, L"false"},
        {L"log.logger.root.level", Int, L"1"},
        {L"log.logger.syslog.enable", Bool, L"false"},
        {L"log.logger.syslog.host", Text, L""},
        {L"log.logger.syslog.facility", Text, L"ftp"},
        {L"log.logger.syslog.threshold", Int, L"1"},
        {L"compatibility.ssl.useOldAccept", Bool, L"false"},
        {L"report.enable", Bool, L"false"},
        {L"report.db.user", Text, L"quillmar"},
        {L"report.db.password", Protected, L""},
        {L"report.db.server", Text, L"localhost"},
        {L"report.db.port", Int, L"0"},
        {L"report.db.name", Text, L"quillmar_stats"},
        {L"report.db.path", Text, L""},
        {L"report.db.integratedSecurity", Bool, L"false"},
        {L"report.db.version", Int, L"11"},
        {L"locale.escapeHTML", Bool, L"false"},
    };
    return table;
}

bool isUrlSafeBase64Char(wchar_t c) {
    return (c >= L'A' && c <= L'Z') || (c >= L'a' && c <= L'z') || (c >= L'0' && c <= L'9') || c == L'-' || c == L'_';
}

TEST(QuillmarConfig, DefaultsHoldEveryServerSettingWithItsValue) {
    const int64_t before = static_cast<int64_t>(std::time(nullptr));
    const CQuillmarConfig config(true);
    const int64_t after = static_cast<int64_t>(std::time(nullptr));

    // 38 listener keys (9 FTP, 9 FTPS, 4 SSH, 8 HTTP, 8 HTTPS) and 162 settings.
    const auto& table = serverDefaults();
    ASSERT_EQ(table.size(), 200u);
    std::set<std::wstring> expectedKeys;
    for (const auto& entry : table)
        EXPECT_TRUE(expectedKeys.insert(entry.key).second) << "listed twice: " << std::string(entry.key.begin(), entry.key.end());
    EXPECT_EQ(config.getValues().size(), 200u);

    for (const auto& entry : table) {
        SCOPED_TRACE(std::string(entry.key.begin(), entry.key.end()));
        ASSERT_TRUE(config.hasValue(entry.key));
        const std::wstring stored = config.getString(entry.key);
        if (entry.text == kFresh)
            continue;
        switch (entry.kind) {
        case Bool:
            EXPECT_EQ(stored, entry.text);
            EXPECT_EQ(config.getBool(entry.key), entry.text == L"true");
            break;
        case Int:
            EXPECT_EQ(stored, entry.text);
            EXPECT_EQ(std::to_wstring(config.getInt(entry.key)), entry.text);
            break;
        case UInt:
            EXPECT_EQ(stored, entry.text);
            EXPECT_EQ(std::to_wstring(config.getUInt(entry.key)), entry.text);
            break;
        case Int64:
            EXPECT_EQ(stored, entry.text);
            EXPECT_EQ(std::to_wstring(config.getInt64(entry.key)), entry.text);
            break;
        case Text:
            EXPECT_EQ(stored, entry.text);
            break;
        case Protected:
            EXPECT_EQ(config.getEncryptedString(entry.key), entry.text);
            if (entry.text.empty())
                EXPECT_EQ(stored, L"");  // an empty secret is stored as the empty text
            else
                EXPECT_NE(stored, entry.text);
            break;
        }
    }
    // Nothing beyond the table.
    for (const auto& [key, value] : config.getValues())
        EXPECT_EQ(expectedKeys.count(key), 1u) << std::string(key.begin(), key.end());

    const int64_t installed = config.getInt64(L"general.installedDate");
    EXPECT_GE(installed, before);
    EXPECT_LE(installed, after);
    const std::wstring instanceId = config.getString(L"general.instanceId");
    EXPECT_EQ(instanceId.size(), 22u);
    EXPECT_TRUE(std::all_of(instanceId.begin(), instanceId.end(), isUrlSafeBase64Char));
}

TEST(QuillmarConfig, ListenerKindsGetOnlyTheirOwnOptions) {
    const CQuillmarConfig config;
    const std::wstring ssh = L"interface.ssh_sftp.default.";
    EXPECT_EQ(config.getInt(ssh + L"port"), 22);
    for (const wchar_t* name : {L"requiresSecureControl", L"passive.mode", L"showLocalTime", L"redirectToHttpsPort"})
        EXPECT_FALSE(config.hasValue(ssh + name));
    EXPECT_TRUE(config.getBool(L"interface.ftp.default.requiresSecureControl"));
    EXPECT_FALSE(config.hasValue(L"interface.ftp.default.showLocalTime"));
    EXPECT_FALSE(config.hasValue(L"interface.https.default.passive.mode"));
    EXPECT_EQ(config.getUInt(L"interface.http.default.redirectToHttpsPort"), 443u);
}

TEST(QuillmarConfig, BuiltEmptyHoldsNothingUntilDefaultsAreApplied) {
    CQuillmarConfig config(false);
    EXPECT_TRUE(config.getValues().empty());
    config.setString(L"soap.port", L"2222");
    config.setString(L"custom.key", L"kept");
    config.initDefaults();
    EXPECT_EQ(config.getInt(L"soap.port"), 10001);  // defaults overwrite
    EXPECT_EQ(config.getString(L"custom.key"), L"kept");
    EXPECT_EQ(config.getValues().size(), 201u);
}

TEST(QuillmarConfig, TwoDefaultConfigurationsDifferOnlyInTheirFreshValues) {
    const CQuillmarConfig first;
    const CQuillmarConfig second;
    ASSERT_EQ(first.getValues().size(), second.getValues().size());
    EXPECT_NE(first.getString(L"general.instanceId"), second.getString(L"general.instanceId"));
    for (const auto& [key, value] : first.getValues()) {
        if (key == L"general.instanceId" || key == L"general.installedDate")
            continue;
        EXPECT_EQ(second.getString(key), value) << std::string(key.begin(), key.end());
    }
}

TEST(QuillmarConfig, CopyKeepsTheValuesAndTheDefaults) {
    CQuillmarConfig original;
    original.setInt(L"soap.port", 10443);
    CQuillmarConfig copy(original);
    EXPECT_EQ(copy.getValues(), original.getValues());
    original.setInt(L"soap.port", 1);
    EXPECT_EQ(copy.getInt(L"soap.port"), 10443);

    // Overlaying live values on fresh defaults keeps the stored identity.
    CQuillmarConfig overlay;
    for (const auto& [key, value] : copy.getValues())
        overlay.setString(key, value);
    EXPECT_EQ(overlay.getValues(), copy.getValues());
}

TEST(QuillmarConfig, ReportDatabaseSettingsRoundTrip) {
    CQuillmarConfig config;

    // Fresh defaults: no type, no password, the stock server and database.
    CDbConfig fromDefaults;
    fromDefaults.port = 99;
    fromDefaults.sslCaFile = L"ca.pem";
    EXPECT_TRUE(config.getReportDatabaseSettings(fromDefaults));
    EXPECT_EQ(fromDefaults.driver.name, L"");
    EXPECT_TRUE(fromDefaults.driver.attributes.empty());
    EXPECT_EQ(fromDefaults.username, L"quillmar");
    EXPECT_EQ(fromDefaults.password, L"");
    EXPECT_EQ(fromDefaults.server, L"localhost");
    EXPECT_EQ(fromDefaults.port, 0);
    EXPECT_EQ(fromDefaults.databaseName, L"quillmar_stats");
    EXPECT_EQ(fromDefaults.databasePath, L"");
    EXPECT_FALSE(fromDefaults.integratedSecurity);
    EXPECT_FALSE(fromDefaults.encryptedConnection);
    EXPECT_EQ(fromDefaults.version, 11);
    EXPECT_EQ(fromDefaults.sslCaFile, L"ca.pem");  // not a configuration field

    CDbConfig settings;
    settings.assign(CDriverDescription{L"PostgreSQL Unicode", {L"Driver=psqlodbcw.so"}}, L"db.example.net", 5433,
                    L"stats", L"/var/lib/stats", L"reporter", L"pa\u00df word \U0001F511", true, true, 12);
    config.setReportDatabaseSettings(settings);

    // The password is kept protected, never in the clear.
    const std::wstring storedPassword = config.getString(L"report.db.password");
    EXPECT_FALSE(storedPassword.empty());
    EXPECT_EQ(storedPassword.find(L"word"), std::wstring::npos);
    EXPECT_EQ(config.getString(L"report.db.type"), L"PostgreSQL Unicode");
    EXPECT_EQ(config.getString(L"report.db.encrypt"), L"true");
    EXPECT_EQ(config.getString(L"report.db.integratedSecurity"), L"true");

    CDbConfig readBack;
    EXPECT_TRUE(config.getReportDatabaseSettings(readBack));
    EXPECT_EQ(readBack.driver.name, settings.driver.name);
    EXPECT_TRUE(readBack.driver.attributes.empty());  // attributes are not settings
    EXPECT_EQ(readBack.server, settings.server);
    EXPECT_EQ(readBack.port, settings.port);
    EXPECT_EQ(readBack.databaseName, settings.databaseName);
    EXPECT_EQ(readBack.databasePath, settings.databasePath);
    EXPECT_EQ(readBack.username, settings.username);
    EXPECT_EQ(readBack.password, settings.password);
    EXPECT_EQ(readBack.integratedSecurity, settings.integratedSecurity);
    EXPECT_EQ(readBack.encryptedConnection, settings.encryptedConnection);
    EXPECT_EQ(readBack.version, settings.version);

    // A password that no longer decrypts reads as empty.
    config.setString(L"report.db.password", L"bm90IGEgY2lwaGVy");
    EXPECT_TRUE(config.getReportDatabaseSettings(readBack));
    EXPECT_EQ(readBack.password, L"");
}

TEST(QuillmarConfig, UpgradePromptSwitchFollowsItsSetter) {
    CQuillmarConfig config;
    EXPECT_TRUE(config.getShowUpgradePrompts());
    config.setShowUpgradePrompts(false);
    EXPECT_FALSE(config.getShowUpgradePrompts());
    EXPECT_EQ(config.getString(L"general.showUpgradePrompts"), L"false");
    config.setShowUpgradePrompts(true);
    EXPECT_TRUE(config.getShowUpgradePrompts());
}

} // namespace
