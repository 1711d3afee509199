#pragma once
// The one door through which the server logs users in: providers found by id
// or name, a single-sign-on token login, a password login walked over the
// enabled providers in order, and an account lookup without a password.

#include <memory>
#include <string>

class CProviderAccount;
class CQuillmarLoginResult;
class IQuillmarAuthentication;

class IQuillmarAuthenticator {
public:
    virtual ~IQuillmarAuthenticator() = default;
    // The first provider whose id (name) is exactly the argument; empty when
    // none. Disabled providers are found too.
    virtual std::shared_ptr<IQuillmarAuthentication> findProviderById(const std::wstring& id) = 0;
    virtual std::shared_ptr<IQuillmarAuthentication> findProviderByName(const std::wstring& name) = 0;
    // A single-sign-on token login; never empty.
    virtual std::shared_ptr<CQuillmarLoginResult> loginQuillmarUser(const std::wstring& token) = 0;
    // A password login; empty when no enabled provider answered.
    virtual std::shared_ptr<CQuillmarLoginResult> loginUserPassword(const std::wstring& userName,
                                                                    const std::wstring& password) = 0;
    // An account lookup; null when no provider is enabled or the last one
    // asked answered null.
    virtual std::unique_ptr<CProviderAccount> findUserAccount(const std::wstring& userName) = 0;
};
