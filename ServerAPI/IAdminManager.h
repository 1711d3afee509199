#pragma once
// The interface of the server's store of administrator accounts: the
// accounts, their file, the add, delete and rename rules, the password
// login of the web administration, and (through IAdminCustomSettings) the
// per-administrator custom settings.

#include "ServerAPI/AdminAccount.h"
#include "ServerAPI/AdminCustomSettings.h"

#include <string>
#include <vector>

// The result of an administrator's password login.
enum class WebAdminLoginStatus : int {
    loginFailed = 0,
    secondFactorRequired = 1,
    secondFactorSetupRequired = 2,
    loggedIn = 3,
};

// An account looked up, with whether the lookup found it.
struct CFoundAdmin {
    CAdminAccount account;
    bool found = false;
};

// The outcome of a delete or rename: empty message on success.
struct CAdminChangeResult {
    std::wstring message;
    bool success = false;
};

class IAdminManager : public IAdminCustomSettings {
public:
    ~IAdminManager() override = default;

    virtual std::vector<CAdminAccount> getAdminAccounts() = 0;
    // Replaces the list (no rule checked) and saves; whether the file was written.
    virtual bool setAdminAccounts(const std::vector<CAdminAccount>& accounts) = 0;
    virtual bool loadFromFile(const std::wstring& path) = 0;
    virtual bool saveToFile(const std::wstring& path) = 0;
    virtual CFoundAdmin getAdminAccount(const std::wstring& guid) = 0;
    virtual CFoundAdmin getNativeAdminByName(const std::wstring& name) = 0;
    virtual std::vector<CAdminAccount> getAdminsByAuthId(const std::wstring& authId) = 0;
    virtual std::vector<CAdminAccount> getDirectoryAdminsByDn(const std::wstring& dn) = 0;
    virtual bool hasDirectoryAdmins() = 0;
    // 0 nothing done (no guid), 1 added, 2 replaced the account of that guid.
    virtual int addAdmin(const CAdminAccount& account) = 0;
    virtual CAdminChangeResult deleteAdmin(const CAdminAccount& account) = 0;
    virtual CAdminChangeResult renameAdmin(const std::wstring& guid, const std::wstring& newName) = 0;
    virtual CFoundAdmin getPrimaryAdmin() = 0;
    virtual WebAdminLoginStatus authenticateAdmin(const std::wstring& name, const std::wstring& password,
                                                  CAdminAccount& account) = 0;
};
