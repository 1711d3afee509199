#include "shared/Authentication/ProviderAccount.h"

#include "ServerAPI/UserAccount.h"

CProviderAccount::CProviderAccount(std::unique_ptr<CUserAccount> userAccount, IGroupsService* groupStore,
                                   std::wstring id)
    : account(std::move(userAccount)), groups(groupStore), authenticatorId(std::move(id))
{
}

CProviderAccount::~CProviderAccount() = default;
