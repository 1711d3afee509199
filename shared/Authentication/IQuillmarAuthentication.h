#pragma once
// The interface of an authentication provider: the server's own accounts, a
// Windows or Active Directory domain, an LDAP directory or a single-sign-on
// configuration. Providers are shared through std::shared_ptr and may be
// called from any connection thread at once; each guards its own state.

#include <memory>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

class CProviderAccount;
class CQuillmarLoginResult;
class CUserAccount;

class IQuillmarAuthentication {
public:
    using UserNames = std::tuple<std::optional<std::vector<std::wstring>>, std::optional<std::wstring>>;
    using UserAccounts = std::tuple<std::vector<CUserAccount>, std::optional<std::wstring>>;

    virtual ~IQuillmarAuthentication() = default;

    // A disabled provider is skipped by every login and lookup walk.
    virtual bool isEnabled() const = 0;
    // The id of the configuration record the provider was built from.
    virtual std::wstring getId() const = 0;
    // "Quillmar Native", "Active Directory", "LDAP" or "SAML SSO".
    virtual std::wstring getName() const = 0;
    // Whether the provider's configuration or accounts refer to the group.
    virtual bool isGroupInUse(const std::wstring& groupName) = 0;
    // A password login; empty when the provider does not do password logins.
    virtual std::shared_ptr<CQuillmarLoginResult> quillmarLoginUser(const std::wstring& userName,
                                                                    const std::wstring& password) = 0;
    // An account lookup; the account inside is empty when the user is
    // unknown. A provider without accounts of its own may answer null.
    virtual std::unique_ptr<CProviderAccount> getUserAccount(const std::wstring& userName) = 0;
    // The names the provider can list, or an error text.
    virtual UserNames getUserNames() = 0;
    // Every account the provider can list, with an error text when the
    // listing failed.
    virtual UserAccounts getUserAccounts() = 0;
    // The same, only the accounts whose e-mail address equals the argument
    // exactly (case matters).
    virtual UserAccounts getUserAccountsWithEmail(const std::wstring& email) = 0;
};
