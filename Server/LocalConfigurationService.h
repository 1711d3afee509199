#pragma once
// The server's one live copy of its settings (kept on disk as settings.xml)
// behind one reader/writer lock, with the values derived from them that the
// server's threads share: the four prepared FTP greeting and refusal
// replies, the dedicated administration listener's key and port, the path of
// the Diffie-Hellman parameters file and the last update check's result.
//
// Readers share the lock and get copies; changes hold it exclusively. The
// lock is not re-entrant: no operation calls another locking operation while
// it holds it, and the static file operations take no lock at all.

#include "Server/IConfigurationService.h"
#include "Server/UpdateInfo.h"
#include "shared/Common/BoolText.h"
#include "shared/Common/QuillmarConfig.h"
#include "platform/Concurrency.h"

#include <locale>
#include <optional>
#include <sstream>
#include <string>
#include <type_traits>

class CLocalConfigurationService : public IConfigurationService {
public:
    static constexpr std::int32_t kDefaultAdminListenerPort = 58000;
    // Names another first port for the local administration listener
    // (1 to 65535), for machines where 58000 is taken.
    static constexpr const char* kAdminListenerPortVariable = "QUILLMAR_ADMIN_LISTENER_PORT";

    // Every key at its default, the prepared replies empty; the
    // administration listener's port from the environment or 58000.
    CLocalConfigurationService();
    ~CLocalConfigurationService() override;

    CLocalConfigurationService(const CLocalConfigurationService&) = delete;
    CLocalConfigurationService& operator=(const CLocalConfigurationService&) = delete;

    // --- IConfigurationService ---
    bool getValues(const std::vector<std::wstring>& keys, CConfig& out) override;
    bool getAllValues(CConfig& out) override;
    void setConfiguration(const CConfig& in) override;
    void setTypedValues(const std::vector<std::pair<std::wstring, ConfigValue>>& values) override;
    std::wstring getEncryptedString(const std::wstring& key) override;
    void setEncryptedString(const std::wstring& key, const std::wstring& plain) override;
    CPasswordPolicy getPasswordPolicy() override;
    CDbConfig getReportDatabaseSettings() override;
    void setReportDatabaseSettings(const CDbConfig& settings) override;
    bool getBool(const std::wstring& key) override;
    std::int32_t getInt(const std::wstring& key) override;
    std::wstring getString(const std::wstring& key) override;
    void removeValue(const std::wstring& key) override;
    std::optional<std::wstring> findEncryptedString(const std::wstring& key) override;

    // --- Settings file ---
    // Merges the settings file into config (which holds its defaults first,
    // so keys the file lacks keep them). A missing file is success and
    // changes nothing; an unreadable one logs "Unable to load settings: "
    // with the reason and gives false.
    static bool loadConfigurationFromFile(const std::wstring& path, CQuillmarConfig& config);
    // Writes config to the file; false (logged "Unable to save settings: ")
    // when it cannot be written, the file then as it was.
    static bool saveConfigurationToFile(const std::wstring& path, const CQuillmarConfig& config);
    // Writes the live settings under the shared lock: readers go on, changes
    // wait until the file is written.
    bool saveConfiguration(const std::wstring& path);

    // --- Single values ---
    void setValue(const std::wstring& key, const std::wstring& text);

    // The value converted to T, or defaultValue when the key is absent: a
    // wide string as stored, bool by the truth rule of getBool, numbers by
    // wide-stream extraction (0 for a text with no leading number).
    template <typename T>
    T getValue(const std::wstring& key, const T& defaultValue);

    // Stores the value as a classic wide output stream writes it; bool as
    // "true"/"false".
    template <typename T>
    void setValue(const std::wstring& key, const T& value);

    // --- Prepared FTP replies (rebuilt by setConfiguration) ---
    std::wstring getWelcomeReply();
    std::wstring getGoodbyeReply();
    std::wstring getConnectionLimitReply();
    std::wstring getWelcomeDeniedReply();

    // --- Shared server values ---
    std::wstring getAdminListenerKey();
    void setAdminListenerKey(const std::wstring& key);
    std::int32_t getAdminListenerPort();
    void setAdminListenerPort(std::int32_t port);
    std::wstring getDhParametersPath();
    void setDhParametersPath(const std::wstring& path);
    CUpdateInfo getUpdateInfo();
    void setUpdateInfo(const CUpdateInfo& info);

private:
    // A copy of the stored text, taken under the shared lock.
    std::optional<std::wstring> findText(const std::wstring& key);
    // Rebuilds the four prepared replies from the store; the caller holds the
    // lock exclusively.
    void unsafe_rebuildReplies();

    template <typename T>
    static T parseValue(const std::wstring& text);
    template <typename T>
    static std::wstring formatValue(const T& value);

    Concurrency::reader_writer_lock m_lock; // guards every member below
    std::wstring m_adminListenerKey;
    std::int32_t m_adminListenerPort = kDefaultAdminListenerPort;
    std::wstring m_welcomeReply;
    std::wstring m_goodbyeReply;
    std::wstring m_connectionLimitReply;
    std::wstring m_welcomeDeniedReply;
    std::wstring m_dhParametersPath;
    CUpdateInfo m_updateInfo;
    CQuillmarConfig m_config;
};

// --- Template members ---

template <typename T>
T CLocalConfigurationService::parseValue(const std::wstring& text) {
    if constexpr (std::is_same_v<T, std::wstring>) {
        return text;
    } else if constexpr (std::is_same_v<T, bool>) {
        return isTrueText(text);
    } else {
        static_assert(std::is_arithmetic_v<T>, "settings convert to text, truth values or numbers");
        std::wistringstream stream(text);
        stream.imbue(std::locale::classic());
        T value{};
        stream >> value; // 0 when no number can be read, the limit on overflow
        return value;
    }
}

template <typename T>
std::wstring CLocalConfigurationService::formatValue(const T& value) {
    if constexpr (std::is_same_v<T, bool>) {
        return value ? L"true" : L"false";
    } else {
        std::wostringstream stream;
        stream.imbue(std::locale::classic());
        stream << value;
        return stream.str();
    }
}

template <typename T>
T CLocalConfigurationService::getValue(const std::wstring& key, const T& defaultValue) {
    const std::optional<std::wstring> text = findText(key);
    return text ? parseValue<T>(*text) : defaultValue;
}

template <typename T>
void CLocalConfigurationService::setValue(const std::wstring& key, const T& value) {
    const std::wstring text = formatValue(value);
    Concurrency::reader_writer_lock::scoped_lock lock(m_lock);
    m_config.setString(key, text);
}
