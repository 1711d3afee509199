#include "XmlSerializers/XmlSerializers/SettingsMigration.h"

#include "XmlSerializers/XmlSerializers/SshAllowList.h"
#include "shared/Common/Config.h"
#include "shared/Common/Loggers.h"
#include "shared/Common/QuillmarConfig.h"
#include "shared/Common/xlogger.h"
#include "shared/Security/Password.h"

#include <array>
#include <memory>
#include <string_view>

namespace {

constexpr wchar_t kCrLf[] = L"\r\n";

constexpr std::array<std::wstring_view, 4> kMessageKeys = {
    L"message.welcome",
    L"message.goodbye",
    L"message.connectionLimit",
    L"message.welcomeDenied",
};

constexpr std::int32_t kLeastPasswordIterations = 5000;
constexpr wchar_t kPasswordIterationsKey[] = L"policy.passwords.storage.iterations";

constexpr wchar_t kSoapPasswordKey[] = L"soap.password";
constexpr wchar_t kSoapPasswordValueKey[] = L"soap.password.value";
constexpr wchar_t kSoapPasswordTypeKey[] = L"soap.password.type";
constexpr wchar_t kSoapPasswordIterKey[] = L"soap.password.iter";

constexpr wchar_t kSoapCipherSuiteKey[] = L"soap.ssl.cipherSuiteString";
constexpr wchar_t kSoapCipherListKey[] = L"soap.ssl.cipherListString";
constexpr wchar_t kCipherListKey[] = L"secure.cipherListString";
constexpr wchar_t kOldDefaultCipherList[] = L"ALL:!LOW:@STRENGTH";
constexpr wchar_t kNoAnonymousCiphers[] = L"!aNULL";

constexpr wchar_t kSshKexListKey[] = L"secure.ssh.keyExchangeList";
constexpr wchar_t kSshKexListV2Key[] = L"secure.ssh.keyExchangeListV2";
constexpr wchar_t kSshCipherListKey[] = L"secure.ssh.cipherList";
constexpr wchar_t kSshCipherListV2Key[] = L"secure.ssh.cipherListV2";

constexpr wchar_t kGuestAccountKey[] = L"advanced.activedirectory.guestaccountname";

constexpr wchar_t kRequiresSecureControlKey[] = L"interface.ftp.default.requiresSecureControl";
constexpr wchar_t kRequiresSecureDataKey[] = L"interface.ftp.default.requiresSecureData";
constexpr wchar_t kRequiresSessionReuseKey[] = L"interface.ftp.default.requiresSessionReuse";

// Secrets older versions kept in plain text, and the keys of their
// protected form.
struct ProtectedMove {
    std::wstring_view plainKey;
    std::wstring_view protectedKey;
};
constexpr std::array<ProtectedMove, 2> kProtectedMoves = {{
    {L"secure.privateKeyPassword", L"secure.privateKeyPasswordEnc"},
    {L"ldap.userDNPassword", L"ldap.userDNPasswordEnc"},
}};

// TLS versions FIPS mode does not allow.
constexpr std::array<std::wstring_view, 5> kNonFipsProtocolKeys = {
    L"secure.allowSSL3", L"secure.allowTLS1_0", L"secure.allowTLS1_1", L"soap.ssl.allowTLS1_0", L"soap.ssl.allowTLS1_1",
};
constexpr wchar_t kFipsKey[] = L"secure.enableFIPS140-2";

constexpr std::array<std::wstring_view, 4> kSoapProtocolKeys = {
    L"soap.ssl.allowTLS1_0", L"soap.ssl.allowTLS1_1", L"soap.ssl.allowTLS1_2", L"soap.ssl.allowTLS1_3"};
constexpr std::array<std::wstring_view, 2> kSoapModernProtocolKeys = {L"soap.ssl.allowTLS1_2",
                                                                      L"soap.ssl.allowTLS1_3"};

// The single FTP listener of older versions, moved to the default FTP
// listener's keys. Each value is read with the typed getter and written
// with the matching setter, so it is normalised on the way.
enum class ValueType { Int, Bool, UInt, String };
struct LegacyListenerKey {
    std::wstring_view oldKey;
    std::wstring_view newKey;
    ValueType type;
};
constexpr wchar_t kLegacyPortKey[] = L"interface.port";
constexpr std::array<LegacyListenerKey, 12> kLegacyListenerKeys = {{
    {L"interface.port", L"interface.ftp.default.port", ValueType::Int},
    {L"interface.allowLogin", L"interface.ftp.default.allowLogin", ValueType::Bool},
    {L"interface.connectionLimit", L"interface.ftp.default.connectionLimit", ValueType::Int},
    {L"interface.requiresSecureControl", L"interface.ftp.default.requiresSecureControl", ValueType::Bool},
    {L"interface.requiresSecureData", L"interface.ftp.default.requiresSecureData", ValueType::Bool},
    {L"interface.passive.mode", L"interface.ftp.default.passive.mode", ValueType::Int},
    {L"interface.passive.dontUseExternalIPForLocal", L"interface.ftp.default.passive.dontUseExternalIPForLocal",
     ValueType::Bool},
    {L"interface.passive.address", L"interface.ftp.default.passive.address", ValueType::String},
    {L"interface.passive.DNS", L"interface.ftp.default.passive.DNS", ValueType::String},
    {L"interface.passive.startPort", L"interface.ftp.passive.startPort", ValueType::UInt},
    {L"interface.passive.nextPort", L"interface.ftp.passive.nextPort", ValueType::UInt},
    {L"interface.passive.endPort", L"interface.ftp.passive.endPort", ValueType::UInt},
}};

// Keys no version reads any more.
constexpr std::array<std::wstring_view, 2> kObsoleteKeys = {L"soap.port.tmp", L"soap.passwordEnc"};

// Every line feed not already after a carriage return becomes CR LF, and the
// text ends with CR LF. Unlike a plain LF-to-CR-LF conversion this leaves
// CR LF text as it is, so loading the same file again adds nothing.
std::wstring withCrLfLineEnds(const std::wstring& text) {
    std::wstring result;
    result.reserve(text.size() + 2);
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == L'\n' && (i == 0 || text[i - 1] != L'\r'))
            result += L'\r';
        result += text[i];
    }
    if (!result.ends_with(kCrLf))
        result += kCrLf;
    return result;
}

// The defaults of a new installation, built only when a step needs one.
class LazyDefaults {
public:
    std::wstring get(std::wstring_view key) {
        if (!m_defaults)
            m_defaults = std::make_unique<CQuillmarConfig>(true);
        return m_defaults->getString(key);
    }

private:
    std::unique_ptr<CQuillmarConfig> m_defaults;
};

void protectPlainSecrets(CConfig& config) {
    for (const ProtectedMove& move : kProtectedMoves) {
        const std::wstring plain = config.getString(move.plainKey);
        if (plain.empty())
            continue;
        config.removeValue(move.plainKey);
        config.setEncryptedString(move.protectedKey, plain);
    }
}

// Older versions kept the SOAP password as one SHA-1 stored text.
void splitSoapPassword(CConfig& config) {
    const std::wstring stored = config.getString(kSoapPasswordKey);
    if (stored.empty())
        return;
    config.removeValue(kSoapPasswordKey);
    CPassword password;
    if (!password.setStoredValue(stored, CPassword::SHA1, 1)) {
        // Taking it anyway would leave an empty plain-text password that
        // anyone could give.
        XLOG_WARN(loggers::server(), L"The stored SOAP password is not a SHA1 password value and was dropped");
        return;
    }
    std::wstring text;
    const std::int32_t type = password.getStoredValue(text);
    config.setString(kSoapPasswordValueKey, text);
    config.setString(kSoapPasswordTypeKey, CPassword::hashTypeToString(type));
    config.setInt(kSoapPasswordIterKey, 1);
}

void raisePasswordIterations(CConfig& config) {
    if (config.hasValue(kPasswordIterationsKey) && config.getInt(kPasswordIterationsKey) < kLeastPasswordIterations)
        config.setInt(kPasswordIterationsKey, kLeastPasswordIterations);
}

void dropNonFipsProtocols(CConfig& config) {
    if (!config.getBool(kFipsKey))
        return;
    for (std::wstring_view key : kNonFipsProtocolKeys)
        config.setBool(key, false);
}

// A SOAP listener that allows no TLS version at all could never be reached.
void allowModernSoapProtocols(CConfig& config) {
    for (std::wstring_view key : kSoapProtocolKeys) {
        if (config.getBool(key))
            return;
    }
    for (std::wstring_view key : kSoapModernProtocolKeys)
        config.setBool(key, true);
}

void restoreEmptySoapCiphers(CConfig& config, LazyDefaults& defaults) {
    for (std::wstring_view key : {std::wstring_view(kSoapCipherSuiteKey), std::wstring_view(kSoapCipherListKey)}) {
        if (config.isEmpty(key))
            config.setString(key, defaults.get(key));
    }
}

void moveLegacyListenerKeys(CConfig& config) {
    if (config.isEmpty(kLegacyPortKey))
        return;
    for (const LegacyListenerKey& legacy : kLegacyListenerKeys) {
        switch (legacy.type) {
        case ValueType::Int:
            config.setInt(legacy.newKey, config.getInt(legacy.oldKey));
            break;
        case ValueType::Bool:
            config.setBool(legacy.newKey, config.getBool(legacy.oldKey));
            break;
        case ValueType::UInt:
            config.setUInt(legacy.newKey, config.getUInt(legacy.oldKey));
            break;
        case ValueType::String:
            config.setString(legacy.newKey, config.getString(legacy.oldKey));
            break;
        }
        config.removeValue(legacy.oldKey);
    }
}

void repairCipherList(CConfig& config, LazyDefaults& defaults) {
    const std::wstring list = config.getString(kCipherListKey);
    if (list.empty() || list == kOldDefaultCipherList)
        config.setString(kCipherListKey, defaults.get(kCipherListKey));
    else if (list.find(kNoAnonymousCiphers) == std::wstring::npos)
        config.setString(kCipherListKey, list + L":" + kNoAnonymousCiphers);
}

// The current SSH allow-lists start from the older lists, less every
// algorithm the catalogue warns about: an upgrade never enables one.
void createSshAllowLists(CConfig& config) {
    if (!config.hasValue(kSshKexListV2Key))
        config.setString(kSshKexListV2Key, sshAllowList::keyExchange(config.getString(kSshKexListKey)));
    if (!config.hasValue(kSshCipherListV2Key))
        config.setString(kSshCipherListV2Key, sshAllowList::cipher(config.getString(kSshCipherListKey)));
}

void removeObsoleteKeys(CConfig& config) {
    for (std::wstring_view key : kObsoleteKeys)
        config.removeValue(key);
}

void restoreGuestAccountName(CConfig& config, LazyDefaults& defaults) {
    if (config.isEmpty(kGuestAccountKey))
        config.setString(kGuestAccountKey, defaults.get(kGuestAccountKey));
}

// TLS session reuse can only be demanded when both channels are secured.
void dropSessionReuseWithoutTls(CConfig& config) {
    const bool bothSecure = config.getBool(kRequiresSecureControlKey) && config.getBool(kRequiresSecureDataKey);
    if (!bothSecure && config.getBool(kRequiresSessionReuseKey))
        config.setBool(kRequiresSessionReuseKey, false);
}

} // namespace

void CSettingsMigration::convertMessageLineEnds(CConfig& config) {
    for (std::wstring_view key : kMessageKeys)
        config.setString(key, withCrLfLineEnds(config.getString(key)));
}

void CSettingsMigration::upgradeLoadedSettings(CConfig& config) {
    LazyDefaults defaults;
    convertMessageLineEnds(config);
    protectPlainSecrets(config);
    splitSoapPassword(config);
    raisePasswordIterations(config);
    dropNonFipsProtocols(config);
    allowModernSoapProtocols(config);
    restoreEmptySoapCiphers(config, defaults);
    moveLegacyListenerKeys(config);
    repairCipherList(config, defaults);
    createSshAllowLists(config);
    removeObsoleteKeys(config);
    restoreGuestAccountName(config, defaults);
    dropSessionReuseWithoutTls(config);
}
