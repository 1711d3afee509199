#pragma once
// Administrator accounts: who may administer the server through the web
// administration and the administration API, and what each may change.
//
// Two kinds stand behind IAdminAccount: a native administrator, whose name
// and password (with its history) the server keeps, and a directory
// administrator, a user or group of a directory source named by its
// distinguished name, whose password the directory checks. Outside this
// file an account travels as a CAdminAccount value, which owns one account
// and copies it deeply.

#include "ServerAPI/MultiFactorAuthenticationSettings.h"
#include "shared/Security/MultiFactorAuthentication.h"
#include "shared/Security/Password.h"

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

// The authentication source of every native administrator.
inline constexpr const wchar_t* kNativeAdminAuthId = L"{NATIVE_ADMIN_AUTH_ID}";

// Bits of an administrator's permission mask.
namespace adminperm {
inline constexpr std::uint32_t kControl = 0x1;
inline constexpr std::uint32_t kConfigure = 0x2;
inline constexpr std::uint32_t kIp = 0x4;
inline constexpr std::uint32_t kUsers = 0x8;
inline constexpr std::uint32_t kEvents = 0x10;
inline constexpr std::uint32_t kReports = 0x20;
inline constexpr std::uint32_t kLocalization = 0x80;
inline constexpr std::uint32_t kPrimary = 0x1000;
// The built-in primary administrator holds every bit.
inline constexpr std::uint32_t kAll = 0xFFFFFFFFu;
} // namespace adminperm

class IAdminAccount {
public:
    virtual ~IAdminAccount() = default;

    virtual std::wstring getId() const = 0;
    virtual void setId(const std::wstring& id) = 0;
    virtual std::wstring getAuthId() const = 0;
    virtual void setAuthId(const std::wstring& id) = 0;
    // (authentication source, name) of a native account, (source, DN) of a
    // directory account: the key of its custom settings.
    virtual std::pair<std::wstring, std::wstring> getAdminIdentifier() const = 0;
    virtual std::wstring getName() const = 0;
    virtual void setName(const std::wstring& name) = 0;
    virtual std::wstring getTypeName() const = 0;
    virtual std::wstring getTypeDisplayName() const = 0;
    virtual CPassword getPassword() const = 0;
    virtual void setPassword(const CPassword& password) = 0;
    virtual std::vector<CPassword> getPasswordHistory() const = 0;
    virtual void setPasswordHistory(const std::vector<CPassword>& history) = 0;
    virtual void setPermissions(std::uint32_t mask) = 0;
    virtual std::uint32_t getPermissions() const = 0;
    virtual void clearPermissions() = 0;
    // True when every bit of the mask is held; a mask of 0 always is.
    virtual bool hasPermissions(std::uint32_t mask) const = 0;
    virtual void setPermission(std::uint32_t mask, bool on) = 0;
    virtual std::wstring getDescription() const = 0;
    virtual void setDescription(const std::wstring& description) = 0;
    virtual CMultiFactorAuthenticationSettings getMfaSettings() const = 0;
    virtual void setMfaSettings(const CMultiFactorAuthenticationSettings& settings) = 0;
    virtual CMultiFactorAuthentication getTwoFactorSettings() const = 0;
    virtual void setTwoFactorSettings(const CMultiFactorAuthentication& settings) = 0;
    virtual bool getShowSidebar() const = 0;
    virtual void setShowSidebar(bool show) = 0;
};

// What both kinds share: identity, source, names, rights and second factor.
class CAdminAccountCommon : public IAdminAccount {
public:
    std::wstring getId() const override { return m_guid; }
    void setId(const std::wstring& id) override { m_guid = id; }
    std::wstring getAuthId() const override { return m_authSource; }
    void setAuthId(const std::wstring& id) override { m_authSource = id; }
    std::wstring getName() const override { return m_name; }
    void setName(const std::wstring& name) override { m_name = name; }
    void setPermissions(std::uint32_t mask) override { m_permissions = mask; }
    std::uint32_t getPermissions() const override { return m_permissions; }
    void clearPermissions() override { m_permissions = 0; }
    bool hasPermissions(std::uint32_t mask) const override { return (mask & m_permissions) == mask; }
    void setPermission(std::uint32_t mask, bool on) override;
    std::wstring getDescription() const override { return m_desc; }
    void setDescription(const std::wstring& description) override { m_desc = description; }
    CMultiFactorAuthenticationSettings getMfaSettings() const override { return m_mfa; }
    void setMfaSettings(const CMultiFactorAuthenticationSettings& settings) override { m_mfa = settings; }
    CMultiFactorAuthentication getTwoFactorSettings() const override { return m_twoFactor; }
    void setTwoFactorSettings(const CMultiFactorAuthentication& settings) override { m_twoFactor = settings; }
    bool getShowSidebar() const override { return m_showSidebar; }
    void setShowSidebar(bool show) override { m_showSidebar = show; }

protected:
    CAdminAccountCommon(std::wstring guid, std::wstring authSource, std::wstring name, std::uint32_t permissions,
                        const CMultiFactorAuthenticationSettings& mfa);

private:
    std::wstring m_guid;
    std::wstring m_authSource;
    std::wstring m_name;
    std::wstring m_desc;
    std::uint32_t m_permissions = 0;
    CMultiFactorAuthenticationSettings m_mfa;
    CMultiFactorAuthentication m_twoFactor;
    bool m_showSidebar = true;
};

class CAdminAccountImplNative : public CAdminAccountCommon {
public:
    // A new account: a fresh GUID, the native source, no history, the
    // default second-factor options, the sidebar shown.
    CAdminAccountImplNative(const std::wstring& name, const CPassword& password, std::uint32_t permissions);

    std::pair<std::wstring, std::wstring> getAdminIdentifier() const override { return {getAuthId(), getName()}; }
    std::wstring getTypeName() const override { return L"native"; }
    std::wstring getTypeDisplayName() const override { return L"Quillmar"; }
    CPassword getPassword() const override { return m_password; }
    // The new password becomes current and goes to the front of the history.
    void setPassword(const CPassword& password) override;
    std::vector<CPassword> getPasswordHistory() const override { return m_oldPasswords; }
    void setPasswordHistory(const std::vector<CPassword>& history) override { m_oldPasswords = history; }

private:
    CPassword m_password;
    std::vector<CPassword> m_oldPasswords; // newest first
};

class CAdminAccountImplDirectory : public CAdminAccountCommon {
public:
    CAdminAccountImplDirectory(const std::wstring& guid, const std::wstring& authSource, const std::wstring& objectType,
                               const std::wstring& objectDn, std::uint32_t permissions,
                               const CMultiFactorAuthenticationSettings& mfa);

    std::pair<std::wstring, std::wstring> getAdminIdentifier() const override { return {getAuthId(), m_objectDn}; }
    std::wstring getTypeName() const override { return L"directory"; }
    std::wstring getTypeDisplayName() const override { return L"Directory"; }
    // The directory checks the password: none is kept, none is taken.
    CPassword getPassword() const override;
    void setPassword(const CPassword&) override {}
    std::vector<CPassword> getPasswordHistory() const override { return {}; }
    void setPasswordHistory(const std::vector<CPassword>&) override {}

    std::wstring getObjectType() const { return m_objectType; }
    std::wstring getObjectDn() const { return m_objectDn; }

private:
    std::wstring m_objectType;
    std::wstring m_objectDn;
};

// Owns one account (or none) and copies it by its concrete type.
class CAdminAccount {
public:
    CAdminAccount() = default;
    explicit CAdminAccount(std::unique_ptr<IAdminAccount> account) : m_account(std::move(account)) {}
    CAdminAccount(const CAdminAccount& other);
    CAdminAccount& operator=(const CAdminAccount& other);
    CAdminAccount(CAdminAccount&&) noexcept = default;
    CAdminAccount& operator=(CAdminAccount&&) noexcept = default;

    bool empty() const { return !m_account; }
    // The held account; callers check empty() first.
    IAdminAccount& account() { return *m_account; }
    const IAdminAccount& account() const { return *m_account; }
    IAdminAccount* operator->() { return m_account.get(); }
    const IAdminAccount* operator->() const { return m_account.get(); }

    // The concrete kind, or null.
    const CAdminAccountImplNative* asNative() const;
    const CAdminAccountImplDirectory* asDirectory() const;

private:
    std::unique_ptr<IAdminAccount> m_account;
};

// Whether the password is no password at all (nothing stored, or the empty
// text in clear): no login accepts it, and it is never hashed.
bool isUnsetAdminPassword(const CPassword& password);

// A native account held by a CAdminAccount.
CAdminAccount makeNativeAdmin(const std::wstring& name, const CPassword& password, std::uint32_t permissions);
CAdminAccount makeDirectoryAdmin(const std::wstring& guid, const std::wstring& authSource,
                                 const std::wstring& objectType, const std::wstring& objectDn,
                                 std::uint32_t permissions, const CMultiFactorAuthenticationSettings& mfa);

// The account's rights as names for display: the primary label alone for a
// primary administrator, otherwise one label per right held, joined by
// "&nbsp;" (html) or ", ".
std::wstring getAdminPermissionNames(const IAdminAccount& account, bool html);
// One right's name as a label: a span (teal for the primary right) in
// html, the name itself (in brackets for the primary right) in plain text.
std::wstring makePermissionLabel(const std::wstring& name, bool html, bool primary);
