#pragma once
// What a provider returns from a password login: the outcome, the account it
// built or looked up (owned here until a caller moves it out) and the group
// store with which that account becomes an effective account.

#include <memory>
#include <string>

class CUserAccount;
class IGroupsService;
class ILoginResult;

class CQuillmarLoginResult {
public:
    // No account yet; groups is not owned and may be null.
    CQuillmarLoginResult(std::shared_ptr<ILoginResult> loginResult, IGroupsService* groups);
    ~CQuillmarLoginResult();

    CQuillmarLoginResult(const CQuillmarLoginResult&) = delete;
    CQuillmarLoginResult& operator=(const CQuillmarLoginResult&) = delete;

    // Takes the account over; the one held before is freed.
    void setUserAccount(std::unique_ptr<CUserAccount> newAccount);

    // True when an account is held and it names a group.
    bool hasGroup() const;
    // The held account's user name; empty without an account.
    std::wstring getAccountUserName() const;
    // The owner of the account itself, empty without one.
    std::unique_ptr<CUserAccount>& getAccount() { return account; }
    std::shared_ptr<ILoginResult> getLoginResult() const { return loginResult; }

    std::shared_ptr<ILoginResult> loginResult;
    std::unique_ptr<CUserAccount> account;
    IGroupsService* groups = nullptr;
};
