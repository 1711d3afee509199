#pragma once
// What a provider answers to an account lookup without a password: the
// account (empty when the provider does not know the user), the group store
// to resolve it with (may be null) and the id of the provider that answered.

#include <memory>
#include <string>

class CUserAccount;
class IGroupsService;

class CProviderAccount {
public:
    CProviderAccount(std::unique_ptr<CUserAccount> account, IGroupsService* groups, std::wstring authenticatorId);
    ~CProviderAccount();

    CProviderAccount(const CProviderAccount&) = delete;
    CProviderAccount& operator=(const CProviderAccount&) = delete;

    std::unique_ptr<CUserAccount> account;
    IGroupsService* groups = nullptr;
    std::wstring authenticatorId;
};
