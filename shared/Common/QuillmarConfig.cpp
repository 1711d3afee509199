#include "shared/Common/QuillmarConfig.h"

#include "shared/Common/CharConvert.h"
#include "shared/Common/DbConfig.h"
#include "shared/Common/ListenerDefaultPort.h"
#include "shared/Common/PasswordPolicy.h"
#include "shared/Common/SshDefaultAlgorithms.h"
#include "shared/Common/Utility.h"

#include <openssl/ssl.h>

#include <array>
#include <ctime>
#include <string_view>

namespace {

// The listener kinds that have default options, each under its own prefix.
struct ListenerKind {
    uint32_t typeBit;
    std::wstring_view prefix;
    bool isFtp;   // plain FTP or FTPS: TLS requirements and passive mode
    bool isHttp;  // HTTP or HTTPS: web client switches
};

constexpr std::array<ListenerKind, 5> kListenerKinds = {{
    {1, L"interface.ftp.default.", true, false},
    {2, L"interface.ftps.default.", true, false},
    {4, L"interface.ssh_sftp.default.", false, false},
    {8, L"interface.http.default.", false, true},
    {16, L"interface.https.default.", false, true},
}};

constexpr int32_t kListenerConnectionLimit = 500;
constexpr uint32_t kRedirectToHttpsPort = 443;

// TLS 1.2 and older: forward-secret AEAD and SHA-2 suites first, nothing
// anonymous, export-grade, or built on broken primitives.
constexpr wchar_t kDefaultCipherList[] =
    L"EECDH+ECDSA+AESGCM:EECDH+aRSA+AESGCM:EECDH+ECDSA+SHA384:EECDH+ECDSA+SHA256:EECDH+aRSA+SHA384:"
    L"EECDH+aRSA+SHA256:EECDH:EDH+aRSA:!aNULL:!eNULL:!LOW:!3DES:!MD5:!EXP:!PSK:!SRP:!DSS:!RC4:!SEED:!CAMELLIA";

constexpr wchar_t kWelcomeMessage[] = L"Welcome to Quillmar FTP Server\nCreated by Tamberly Software\n";
constexpr wchar_t kGoodbyeMessage[] = L"Goodbye\n";
constexpr wchar_t kConnectionLimitMessage[] = L"Max connections reached. Try again later.\n";
constexpr wchar_t kWelcomeDeniedMessage[] = L"Not currently accepting logins at this address. Try back later.\n";

// Small-integer log level 1 is INFO.
constexpr int32_t kLogLevelInfo = 1;

// Report database keys, shared by the defaults and the record conversion.
constexpr wchar_t kReportDbType[] = L"report.db.type";
constexpr wchar_t kReportDbUser[] = L"report.db.user";
constexpr wchar_t kReportDbPassword[] = L"report.db.password";
constexpr wchar_t kReportDbServer[] = L"report.db.server";
constexpr wchar_t kReportDbPort[] = L"report.db.port";
constexpr wchar_t kReportDbName[] = L"report.db.name";
constexpr wchar_t kReportDbPath[] = L"report.db.path";
constexpr wchar_t kReportDbIntegratedSecurity[] = L"report.db.integratedSecurity";
constexpr wchar_t kReportDbEncrypt[] = L"report.db.encrypt";
constexpr wchar_t kReportDbVersion[] = L"report.db.version";

constexpr wchar_t kShowUpgradePrompts[] = L"general.showUpgradePrompts";

// The TLS 1.3 suites the linked TLS library enables by default. The common
// library links libcrypto only, so the text comes from the library's header,
// which states the same list that OSSL_default_ciphersuites returns.
std::wstring defaultTls13CipherSuites() { return convert::MbToWide(TLS_DEFAULT_CIPHERSUITES); }

std::wstring key(std::wstring_view prefix, std::wstring_view name) {
    std::wstring result(prefix);
    result += name;
    return result;
}

} // namespace

CQuillmarConfig::CQuillmarConfig(bool applyDefaults) {
    if (applyDefaults)
        CQuillmarConfig::initDefaults();
}

CQuillmarConfig::~CQuillmarConfig() = default;

void CQuillmarConfig::initDefaults() {
    storeListenerDefaults();
    storeInterfaceDefaults();
    storeGeneralDefaults();
    storeBlockListDefaults();
    storeSoapDefaults();
    storeSecureDefaults();
    storeMessageDefaults();
    storeAdvancedDefaults();
    storePolicyDefaults();
    storeLogDefaults();
    storeCompatibilityDefaults();
    storeReportDefaults();
    storeLocaleDefaults();
}

// The options a new listener of each kind starts from.
void CQuillmarConfig::storeListenerDefaults() {
    for (const ListenerKind& kind : kListenerKinds) {
        const std::wstring_view p = kind.prefix;
        setInt(key(p, L"port"), getListenerDefaultPort(kind.typeBit));
        setInt(key(p, L"connectionLimit"), kListenerConnectionLimit);
        setBool(key(p, L"allowLogin"), true);
        setBool(key(p, L"isActive"), true);
        if (kind.isFtp) {
            setBool(key(p, L"requiresSecureControl"), true);
            setBool(key(p, L"requiresSecureData"), true);
            setBool(key(p, L"requiresSessionReuse"), true);
            setInt(key(p, L"passive.mode"), 0);
            setBool(key(p, L"passive.dontUseExternalIPForLocal"), true);
        }
        if (kind.isHttp) {
            setBool(key(p, L"showLocalTime"), true);
            setBool(key(p, L"allowPasswordReset"), true);
            setBool(key(p, L"allowWebRequest"), true);
            setUInt(key(p, L"redirectToHttpsPort"), kRedirectToHttpsPort);
        }
    }
}

void CQuillmarConfig::storeInterfaceDefaults() {
    setBool(L"interface.autoDetectWAN", true);
    setBool(L"interface.detectLocal", true);
    setUInt(L"interface.ftp.passive.startPort", 11000);
    setUInt(L"interface.ftp.passive.nextPort", 11000);
    setUInt(L"interface.ftp.passive.endPort", 13000);
    setBool(L"interface.ftp.passive.randomizePorts", false);
    setString(L"interface.manualInterfaces", L"");
}

void CQuillmarConfig::storeGeneralDefaults() {
    setBool(kShowUpgradePrompts, true);
    setUInt(L"general.receiveBuffers", 65535);
    setUInt(L"general.sendBuffers", 65535);
    setUInt(L"general.timeout", 120000);
    setBool(L"general.useTimeout", true);
    // Seconds an FTP session has to log in; 0 sets no deadline.
    setUInt(L"general.ftp.loginTimeout", 60);
    // Sessions one client address may have open across every listener; 0
    // sets no limit (many users may share one address behind a NAT).
    setUInt(L"general.connectionLimitPerAddress", 0);
    setBool(L"general.useOptimizedSendFile", true);
    setBool(L"general.listUsesUTC", true);
    setBool(L"general.mdtmUsesUTC", true);
    setBool(L"general.mdtmSetModifyTime", true);
    setBool(L"general.mdtmSetAccessTime", false);
    setInt64(L"general.installedDate", static_cast<int64_t>(std::time(nullptr)));
    setBool(L"general.enableConnectionGeolocation", false);
    setString(L"general.geolocationAccessKey", L"");
    setBool(L"general.denyFXP", true);
    setBool(L"general.denyReservedPorts", true);
    setBool(L"general.suppressStartupBubble", true);
    setBool(L"general.excludeFromWindowsFirewall", true);
    setBool(L"general.getOwnerGroupInfo", false);
    setBool(L"general.displayLoginNotification", true);
    setBool(L"general.noExclusiveWriteLock", false);
    setBool(L"general.ftp.allowReplaceOnRename", false);
    setBool(L"general.ftp.allowUpgradeToTLS", true);
    setBool(L"general.autoupdate.enable", true);
    setString(L"general.autoupdate.frequency", L"Weekly");
    setUInt(L"general.admin.session.timeout", 7200);
    setBool(L"general.admin.session.useTimeout", true);
    setUInt(L"general.http.session.timeout", 7200);
    setBool(L"general.http.session.useTimeout", true);
    setString(L"general.gettingStartedWizard", L"Unknown");
    setBool(L"general.ssh_sftp.noExclusiveWriteLock", true);
    setBool(L"general.ftp.modez.enable", true);
    setBool(L"general.ftp.modez.disableForLocal", true);
    setBool(L"general.ftp.mlst.enable", true);
    // A fresh identifier each time; a loaded settings file keeps the first one.
    setString(L"general.instanceId", CUtility::createGuidBase64Url());
}

// Automatic blocking of abusive addresses.
void CQuillmarConfig::storeBlockListDefaults() {
    setBool(L"blockList.enableAutoBlocking", true);
    setBool(L"blockList.enableDosProtection", true);
    setInt(L"blockList.failedAttempLimit", 5);
    setInt(L"blockList.timeBeforeReset", 120);
    setInt(L"blockList.blockTime", 180);
}

// The SOAP administration API.
void CQuillmarConfig::storeSoapDefaults() {
    setBool(L"soap.enableSOAPAccess", true);
    setBool(L"soap.allowRemoteConnections", false);
    setBool(L"soap.useSecureSOAPAccess", true);
    setInt(L"soap.port", 10001);
    setBool(L"soap.allowCompression", true);
    setBool(L"soap.ssl.allowTLS1_0", false);
    setBool(L"soap.ssl.allowTLS1_1", false);
    setBool(L"soap.ssl.allowTLS1_2", true);
    setBool(L"soap.ssl.allowTLS1_3", true);
    setString(L"soap.ssl.cipherSuiteString", defaultTls13CipherSuites());
    setString(L"soap.ssl.cipherListString", kDefaultCipherList);
}

// TLS, SSH, HTTP security headers and second factors.
void CQuillmarConfig::storeSecureDefaults() {
    setBool(L"secure.enableSSL", false);
    setBool(L"secure.enableFIPS140-2", false);
    setBool(L"secure.allowSSL2", false);
    setBool(L"secure.allowSSL3", false);
    setBool(L"secure.allowTLS1_0", false);
    setBool(L"secure.allowTLS1_1", false);
    setBool(L"secure.allowTLS1_2", true);
    setBool(L"secure.allowTLS1_3", true);
    setString(L"secure.cipherSuiteString", defaultTls13CipherSuites());
    setBool(L"secure.serverVerify.enable", true);
    setString(L"secure.serverVerify.trustedCAFile", L"");
    setInt(L"secure.serverVerify.depth", 10);
    setBool(L"secure.verifyClientCommonName", false);
    setString(L"secure.certificateFile", L"");
    setString(L"secure.privateKeyFile", L"");
    setString(L"secure.CACertificatesFile", L"");
    setBool(L"secure.clientVerify", false);
    setInt(L"secure.clientVerifyDepth", 5);
    setString(L"secure.cipherListString", kDefaultCipherList);
    setBool(L"secure.ssh.requireEncryption", true);
    setBool(L"secure.ssh.checkSignaturePaddingOnRSA", true);
    setBool(L"secure.ssh.enableDES", false);
    setBool(L"secure.ssh.ignoreWindowSize", false);
    setString(L"secure.ssh.publicKeyFile", L"");
    setString(L"secure.ssh.privateKeyFile", L"");
    setBool(L"secure.serverCipherPreference", false);
    setBool(L"secure.serverChachaPreference", false);
    setBool(L"secure.maskServerIdentifier", false);
    setBool(L"secure.ssh.requireStrictKex", true);
    setBool(L"secure.http.includeXContentTypeOptions", true);
    setBool(L"secure.http.includeXFrameOptions", true);
    setBool(L"secure.http.includeXSSProtectOptions", true);
    setBool(L"secure.http.includeContentSecurityPolicyOptions", true);
    setBool(L"secure.http.includeReferrerPolicyOptions", true);
    const SshDefaultAlgorithms& ssh = getSshDefaultAlgorithms();
    setString(L"secure.ssh.keyExchangeList", ssh.keyExchangeList);
    setString(L"secure.ssh.cipherList", ssh.cipherList);
    setString(L"secure.ssh.macList", ssh.macList);
    setInt(L"secure.dh.minParamBits", 2048);
    setBool(L"secure.mfa.providers.DUO.enable", false);
    setString(L"secure.mfa.providers.DUO.host", L"");
    setString(L"secure.mfa.providers.DUO.ikey", L"");
    setEncryptedString(L"secure.mfa.providers.DUO.skey", L"");
    setString(L"secure.mfa.providers.OTP.issuerName", L"Quillmar");
}

// Protocol messages.
void CQuillmarConfig::storeMessageDefaults() {
    setString(L"message.welcome", kWelcomeMessage);
    setString(L"message.goodbye", kGoodbyeMessage);
    setString(L"message.connectionLimit", kConnectionLimitMessage);
    setString(L"message.welcomeDenied", kWelcomeDeniedMessage);
}

void CQuillmarConfig::storeAdvancedDefaults() {
    setBool(L"advanced.operatingSystem.detectPowerEvents", false);
    setBool(L"advanced.operatingSystem.respondToShutdown", true);
    setString(L"advanced.activedirectory.guestaccountname", L"Guest");
    setBool(L"advanced.activedirectory.requireUPN", false);
    setUInt(L"advanced.http.publicSharing.defaultDuration", 24);
    setBool(L"advanced.http.publicSharing.useSmtpCredentialsForFrom", false);
    setBool(L"advanced.http.publicSharing.obfuscateNames", false);
    setBool(L"advanced.http.publicSharing.disableAlwaysNotificationOnShares", true);
    setBool(L"advanced.http.publicSharing.allowADDeleteFilesOnExpire", true);
    setBool(L"advanced.http.publicSharing.allowZip", true);
    setInt(L"advanced.http.zipCompression", -1);
    setUInt(L"advanced.socket.rcvBuffer", 262144);
    setUInt(L"advanced.socket.sndBuffer", 262144);
    setString(L"advanced.proxy.address", L"");
    setUInt(L"advanced.proxy.port", 0);
    setUInt(L"advanced.user.cacheBustUInt", 0);
}

// Password and authentication policy.
void CQuillmarConfig::storePolicyDefaults() {
    CPasswordPolicy::writeToConfig(*this, CPasswordPolicy());
    setInt(L"policy.passwords.requireChangeDays.value", 180);
    setBool(L"policy.passwords.requireChangeDays.enable", true);
    setBool(L"policy.passwords.requireChangeDays.ftp.enable", false);
    setBool(L"policy.passwords.requireChangeDays.sftp.enable", false);
    setBool(L"policy.passwords.requireChangeDays.http.enable", true);
    setBool(L"policy.passwords.failedAttemptLimit.enable", true);
    setInt(L"policy.passwords.failedAttemptLimit.value", 10);
    setBool(L"policy.passwords.expiring.emailNotify.enable", true);
    setInt(L"policy.passwords.expiring.emailNotify.daysBefore", 3);
    setBool(L"policy.authentication.stopProcessingIfUserExists", false);
    setBool(L"policy.authentication.createDirImpersonated", false);
    setBool(L"policy.authentication.createVariablePathsIfNotExist", true);
    setBool(L"policy.authentication.createHomeDirUsingUPN", false);
    setBool(L"policy.authentication.tryAlternateADGroupCheck", false);
}

void CQuillmarConfig::storeLogDefaults() {
    setInt(L"log.logger.root.level", kLogLevelInfo);
    setBool(L"log.logger.syslog.enable", false);
    setString(L"log.logger.syslog.host", L"");
    setString(L"log.logger.syslog.facility", L"ftp");
    setInt(L"log.logger.syslog.threshold", kLogLevelInfo);
}

void CQuillmarConfig::storeCompatibilityDefaults() { setBool(L"compatibility.ssl.useOldAccept", false); }

// Reports and their database. There is no built-in database password: the
// administrator enters the account's password, which is stored protected.
void CQuillmarConfig::storeReportDefaults() {
    setBool(L"report.enable", false);
    setString(kReportDbUser, L"quillmar");
    setEncryptedString(kReportDbPassword, L"");
    setString(kReportDbServer, L"localhost");
    setInt(kReportDbPort, 0);
    setString(kReportDbName, L"quillmar_stats");
    setString(kReportDbPath, L"");
    setBool(kReportDbIntegratedSecurity, false);
    setInt(kReportDbVersion, CDbConfig::kDefaultLocalDbVersion);
}

void CQuillmarConfig::storeLocaleDefaults() { setBool(L"locale.escapeHTML", false); }

bool CQuillmarConfig::getReportDatabaseSettings(CDbConfig& settings) const {
    // The driver is named by the type alone; its attributes come only from
    // the driver manager.
    const CDriverDescription driver{getString(kReportDbType), {}};
    const std::wstring user = getString(kReportDbUser);
    const std::wstring password = getEncryptedString(kReportDbPassword);
    const std::wstring server = getString(kReportDbServer);
    const int32_t port = getInt(kReportDbPort);
    const std::wstring name = getString(kReportDbName);
    const std::wstring path = getString(kReportDbPath);
    const bool integratedSecurity = getBool(kReportDbIntegratedSecurity);
    const bool encrypt = getBool(kReportDbEncrypt);
    const int32_t version = getInt(kReportDbVersion);
    settings.assign(driver, server, port, name, path, user, password, integratedSecurity, encrypt, version);
    return true;
}

void CQuillmarConfig::setReportDatabaseSettings(const CDbConfig& settings) {
    setString(kReportDbType, settings.driver.name);
    setString(kReportDbUser, settings.username);
    setEncryptedString(kReportDbPassword, settings.password);
    setString(kReportDbServer, settings.server);
    setInt(kReportDbPort, settings.port);
    setString(kReportDbName, settings.databaseName);
    setString(kReportDbPath, settings.databasePath);
    setBool(kReportDbIntegratedSecurity, settings.integratedSecurity);
    setBool(kReportDbEncrypt, settings.encryptedConnection);
    setInt(kReportDbVersion, settings.version);
}

bool CQuillmarConfig::getShowUpgradePrompts() const { return getBool(kShowUpgradePrompts); }

void CQuillmarConfig::setShowUpgradePrompts(bool show) { setBool(kShowUpgradePrompts, show); }
