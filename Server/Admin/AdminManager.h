#pragma once
// CAdminManager: the server's one store of administrator accounts. It keeps
// the list in memory, reads and writes the administrator accounts file,
// makes sure a primary administrator exists after loading, applies the
// add, delete and rename rules, performs the password login of the web
// administration, and answers the per-administrator custom settings
// (native administrators from their own account, others from the store).
//
// The built-in primary administrator "admin" is made whenever the list is
// empty after a load. Its password comes from QUILLMAR_INITIAL_ADMIN_PASSWORD
// only when the file did not exist yet, hashed at once; in every other case
// (a file that did not read included) it has no usable password, so a
// broken file never brings back a known credential.
//
// No password stays in clear: one given in clear to addAdmin or
// setAdminAccounts is stored as its digest, and one written into the file
// by hand is hashed when the file is loaded and the file saved at once.
//
// A file that exists but did not read is kept as it is (the reader copied
// it aside): the store is marked not loaded and no save goes over that file
// until a later load reads it.

#include "ServerAPI/IAdminManager.h"
#include "platform/Concurrency.h"

#include <atomic>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

class IAuthenticationService;
class IConfigurationService;

class CAdminManager : public IAdminManager {
public:
    // The environment variable with the initial password of the built-in
    // primary administrator.
    static constexpr const char* kInitialPasswordVariable = "QUILLMAR_INITIAL_ADMIN_PASSWORD";
    static constexpr const wchar_t* kPrimaryAdminName = L"admin";
    static constexpr const wchar_t* kPrimaryAdminDescription = L"The primary administrator account";
    // How administrator passwords are stored.
    static constexpr std::int32_t kPasswordType = 6; // PBKDF2-HMAC-SHA512
    static constexpr std::int32_t kPasswordIterations = 10000;

    CAdminManager() = default;
    CAdminManager(const CAdminManager&) = delete;
    CAdminManager& operator=(const CAdminManager&) = delete;

    // Links set once during start-up, before the first load; none is owned.
    // Without a configuration service the default password policy applies.
    void setConfigurationService(IConfigurationService* configuration) { m_configuration = configuration; }
    void setAuthenticationService(IAuthenticationService* authentication) { m_authentication = authentication; }
    // The administrator accounts file that changes are saved to.
    void setFilePath(const std::wstring& path);

    // Whether the store may be saved over its file (false after a load that
    // found a file it could not read).
    bool isFileLoaded() const { return m_mayOverwrite.load(); }

    // ---- IAdminCustomSettings ----
    AdminCustomSettingEntries getAdminCustomSettings(const std::wstring& sourceId) override;
    std::optional<CAdminCustomSetting> getAdminCustomSetting(const AdminCustomSettingKey& key) override;
    AdminCustomSettingsBySource getAllAdminCustomSettings() override;
    void setAllAdminCustomSettings(const AdminCustomSettingsBySource& settings) override;
    bool setAdminCustomSetting(const AdminCustomSettingKey& key, const CAdminCustomSetting& value) override;
    bool removeAdminCustomSetting(const AdminCustomSettingKey& key) override;

    // ---- IAdminManager ----
    std::vector<CAdminAccount> getAdminAccounts() override;
    bool setAdminAccounts(const std::vector<CAdminAccount>& accounts) override;
    bool loadFromFile(const std::wstring& path) override;
    bool saveToFile(const std::wstring& path) override;
    CFoundAdmin getAdminAccount(const std::wstring& guid) override;
    CFoundAdmin getNativeAdminByName(const std::wstring& name) override;
    std::vector<CAdminAccount> getAdminsByAuthId(const std::wstring& authId) override;
    std::vector<CAdminAccount> getDirectoryAdminsByDn(const std::wstring& dn) override;
    bool hasDirectoryAdmins() override;
    int addAdmin(const CAdminAccount& account) override;
    CAdminChangeResult deleteAdmin(const CAdminAccount& account) override;
    CAdminChangeResult renameAdmin(const std::wstring& guid, const std::wstring& newName) override;
    CFoundAdmin getPrimaryAdmin() override;
    WebAdminLoginStatus authenticateAdmin(const std::wstring& name, const std::wstring& password,
                                          CAdminAccount& account) override;

    // The built-in primary administrator; with a non-empty initial password
    // it is hashed as administrator passwords are, otherwise the account has
    // the empty password that no login accepts.
    static CAdminAccount createPrimaryAdmin(const std::wstring& initialPassword);

private:
    std::uint64_t passwordHistoryDepth();
    std::wstring filePath();
    // A directory administrator of the accounts whose directory confirms
    // the credentials.
    std::optional<CAdminAccount> authenticateDirectoryAdmin(const std::vector<CAdminAccount>& accounts,
                                                            const std::wstring& name, const std::wstring& password);

    // Guards m_accounts and m_filePath: shared for copies and lookups,
    // exclusive for changes and loads. Never held while the file is saved
    // from a change (saveToFile takes it shared itself).
    Concurrency::reader_writer_lock m_lock;
    std::vector<CAdminAccount> m_accounts;
    std::wstring m_filePath;
    // Has its own lock.
    CAdminCustomSettings m_customSettings;
    IConfigurationService* m_configuration = nullptr;
    IAuthenticationService* m_authentication = nullptr;
    // False while the file at m_filePath could not be read.
    std::atomic<bool> m_mayOverwrite{true};
};
