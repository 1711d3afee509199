#include "Server/LocalConfigurationService.h"

#include "Server/MultiLineReply.h"
#include "XmlSerializers/XmlSerializers/XMLConfigSerializer.h"
#include "shared/Common/CharConvert.h"
#include "shared/Common/Loggers.h"
#include "shared/Common/xlogger.h"

#include <cerrno>
#include <cstdlib>
#include <variant>

namespace {

using ReadLock = Concurrency::reader_writer_lock::scoped_lock_read;
using WriteLock = Concurrency::reader_writer_lock::scoped_lock;

constexpr wchar_t kWelcomeKey[] = L"message.welcome";
constexpr wchar_t kGoodbyeKey[] = L"message.goodbye";
constexpr wchar_t kConnectionLimitKey[] = L"message.connectionLimit";
constexpr wchar_t kWelcomeDeniedKey[] = L"message.welcomeDenied";

constexpr wchar_t kWelcomeCode[] = L"220";
constexpr wchar_t kGoodbyeCode[] = L"221";
constexpr wchar_t kRefusalCode[] = L"421";

// Stores one typed value as the text the settings file keeps.
void storeTypedValue(CConfig& config, const std::wstring& key, const ConfigValue& value) {
    std::visit(
        [&](const auto& typed) {
            using T = std::decay_t<decltype(typed)>;
            if constexpr (std::is_same_v<T, bool>)
                config.setBool(key, typed);
            else if constexpr (std::is_same_v<T, std::wstring>)
                config.setString(key, typed);
            else if constexpr (std::is_same_v<T, std::string>)
                config.setString(key, convert::Utf8ToWide(typed));
            else if constexpr (std::is_same_v<T, std::int32_t>)
                config.setInt(key, typed);
            else if constexpr (std::is_same_v<T, std::int64_t>)
                config.setInt64(key, typed);
            else if constexpr (std::is_same_v<T, std::uint32_t>)
                config.setUInt(key, typed);
            else if constexpr (std::is_same_v<T, std::uint64_t>)
                config.setString(key, std::to_wstring(typed));
            else if constexpr (std::is_same_v<T, double>)
                config.setDouble(key, typed);
            else
                static_assert(!sizeof(T), "every alternative of ConfigValue is stored");
        },
        value);
}

// The port QUILLMAR_ADMIN_LISTENER_PORT names, or the default when it is
// unset or not a port number (logged).
std::int32_t adminListenerPortFromEnvironment() {
    const char* text = std::getenv(CLocalConfigurationService::kAdminListenerPortVariable);
    if (text == nullptr || *text == '\0')
        return CLocalConfigurationService::kDefaultAdminListenerPort;
    char* end = nullptr;
    errno = 0;
    const long port = std::strtol(text, &end, 10);
    if (errno != 0 || end == text || *end != '\0' || port < 1 || port > 65535) {
        XLOG_WARN(loggers::server(), L"The setting " << CLocalConfigurationService::kAdminListenerPortVariable
                                                  << L" is not a port number; the administration listener uses port "
                                                  << CLocalConfigurationService::kDefaultAdminListenerPort);
        return CLocalConfigurationService::kDefaultAdminListenerPort;
    }
    return static_cast<std::int32_t>(port);
}

} // namespace

CLocalConfigurationService::CLocalConfigurationService()
    : m_adminListenerPort(adminListenerPortFromEnvironment()), m_config(true) {}

CLocalConfigurationService::~CLocalConfigurationService() = default;

// --- IConfigurationService ---

bool CLocalConfigurationService::getValues(const std::vector<std::wstring>& keys, CConfig& out) {
    ReadLock lock(m_lock);
    for (const std::wstring& key : keys) {
        if (m_config.hasValue(key))
            out.setString(key, m_config.getString(key));
    }
    return true;
}

bool CLocalConfigurationService::getAllValues(CConfig& out) {
    ReadLock lock(m_lock);
    // The base assignment copies the whole key/value map and nothing else.
    static_cast<CConfig&>(out) = static_cast<const CConfig&>(m_config);
    return true;
}

void CLocalConfigurationService::setConfiguration(const CConfig& in) {
    WriteLock lock(m_lock);
    static_cast<CConfig&>(m_config) = in;
    unsafe_rebuildReplies();
}

void CLocalConfigurationService::setTypedValues(const std::vector<std::pair<std::wstring, ConfigValue>>& values) {
    WriteLock lock(m_lock);
    for (const auto& [key, value] : values)
        storeTypedValue(m_config, key, value);
}

std::wstring CLocalConfigurationService::getEncryptedString(const std::wstring& key) {
    std::optional<std::wstring> plain = findEncryptedString(key);
    if (!plain) {
        XLOG_ERROR(loggers::server(), L"The protected setting '" << key
                                                              << L"' cannot be decrypted; its value is refused");
        return {};
    }
    return std::move(*plain);
}

std::optional<std::wstring> CLocalConfigurationService::findEncryptedString(const std::wstring& key) {
    // Decrypting only reads the store, but protected values are handled under
    // the exclusive lock, like every change of them.
    WriteLock lock(m_lock);
    return m_config.findEncryptedString(key);
}

void CLocalConfigurationService::setEncryptedString(const std::wstring& key, const std::wstring& plain) {
    WriteLock lock(m_lock);
    m_config.setEncryptedString(key, plain);
}

CPasswordPolicy CLocalConfigurationService::getPasswordPolicy() {
    ReadLock lock(m_lock);
    return CPasswordPolicy::readFromConfig(m_config);
}

CDbConfig CLocalConfigurationService::getReportDatabaseSettings() {
    CDbConfig settings;
    ReadLock lock(m_lock);
    m_config.getReportDatabaseSettings(settings);
    return settings;
}

void CLocalConfigurationService::setReportDatabaseSettings(const CDbConfig& settings) {
    WriteLock lock(m_lock);
    m_config.setReportDatabaseSettings(settings);
}

bool CLocalConfigurationService::getBool(const std::wstring& key) { return getValue<bool>(key, false); }

std::int32_t CLocalConfigurationService::getInt(const std::wstring& key) { return getValue<std::int32_t>(key, 0); }

std::wstring CLocalConfigurationService::getString(const std::wstring& key) {
    return getValue<std::wstring>(key, std::wstring());
}

void CLocalConfigurationService::removeValue(const std::wstring& key) {
    WriteLock lock(m_lock);
    m_config.removeValue(key);
}

// --- Settings file ---

bool CLocalConfigurationService::loadConfigurationFromFile(const std::wstring& path, CQuillmarConfig& config) {
    CXMLConfigSerializer serializer;
    std::wstring errorText;
    const xmlSerializer::XmlOpenResult result = serializer.load(path, &config, errorText);
    if (result < xmlSerializer::LoadFailed)
        return true;
    XLOG_ERROR(loggers::server(), L"Unable to load settings: " << errorText);
    return false;
}

bool CLocalConfigurationService::saveConfigurationToFile(const std::wstring& path, const CQuillmarConfig& config) {
    CXMLConfigSerializer serializer;
    std::wstring errorText;
    if (serializer.save(path, &config, errorText))
        return true;
    XLOG_ERROR(loggers::server(), L"Unable to save settings: " << errorText);
    return false;
}

bool CLocalConfigurationService::saveConfiguration(const std::wstring& path) {
    ReadLock lock(m_lock);
    return saveConfigurationToFile(path, m_config);
}

// --- Single values ---

void CLocalConfigurationService::setValue(const std::wstring& key, const std::wstring& text) {
    WriteLock lock(m_lock);
    m_config.setString(key, text);
}

std::optional<std::wstring> CLocalConfigurationService::findText(const std::wstring& key) {
    ReadLock lock(m_lock);
    if (!m_config.hasValue(key))
        return std::nullopt;
    return m_config.getString(key);
}

// --- Prepared FTP replies ---

void CLocalConfigurationService::unsafe_rebuildReplies() {
    m_welcomeReply = formatMultiLineReply(m_config.getString(kWelcomeKey), kWelcomeCode);
    m_goodbyeReply = formatMultiLineReply(m_config.getString(kGoodbyeKey), kGoodbyeCode);
    m_connectionLimitReply = formatMultiLineReply(m_config.getString(kConnectionLimitKey), kRefusalCode);
    m_welcomeDeniedReply = formatMultiLineReply(m_config.getString(kWelcomeDeniedKey), kRefusalCode);
}

std::wstring CLocalConfigurationService::getWelcomeReply() {
    ReadLock lock(m_lock);
    return m_welcomeReply;
}

std::wstring CLocalConfigurationService::getGoodbyeReply() {
    ReadLock lock(m_lock);
    return m_goodbyeReply;
}

std::wstring CLocalConfigurationService::getConnectionLimitReply() {
    ReadLock lock(m_lock);
    return m_connectionLimitReply;
}

std::wstring CLocalConfigurationService::getWelcomeDeniedReply() {
    ReadLock lock(m_lock);
    return m_welcomeDeniedReply;
}

// --- Shared server values ---

std::wstring CLocalConfigurationService::getAdminListenerKey() {
    ReadLock lock(m_lock);
    return m_adminListenerKey;
}

void CLocalConfigurationService::setAdminListenerKey(const std::wstring& key) {
    WriteLock lock(m_lock);
    m_adminListenerKey = key;
}

std::int32_t CLocalConfigurationService::getAdminListenerPort() {
    ReadLock lock(m_lock);
    return m_adminListenerPort;
}

void CLocalConfigurationService::setAdminListenerPort(std::int32_t port) {
    WriteLock lock(m_lock);
    m_adminListenerPort = port;
}

std::wstring CLocalConfigurationService::getDhParametersPath() {
    ReadLock lock(m_lock);
    return m_dhParametersPath;
}

void CLocalConfigurationService::setDhParametersPath(const std::wstring& path) {
    WriteLock lock(m_lock);
    m_dhParametersPath = path;
}

CUpdateInfo CLocalConfigurationService::getUpdateInfo() {
    ReadLock lock(m_lock);
    return m_updateInfo;
}

void CLocalConfigurationService::setUpdateInfo(const CUpdateInfo& info) {
    WriteLock lock(m_lock);
    m_updateInfo = info;
}
