#pragma once
// What a provider returns from a password login: the outcome, the account it
// built or looked up (owned here until a caller moves it out) and the group
// store with which that account becomes an effective account.

#include <memory>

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

    // Takes the account out of the given owner (which is left empty) and
    // frees the one held before. Handing in this object's own member changes
    // nothing.
    void setAccount(std::unique_ptr<CUserAccount>& newAccount);

    std::shared_ptr<ILoginResult> loginResult;
    std::unique_ptr<CUserAccount> account;
    IGroupsService* groups = nullptr;
};
