#include "shared/Authentication/QuillmarLoginResult.h"

#include "ServerAPI/UserAccount.h"
#include "shared/Authentication/ILoginResult.h"

CQuillmarLoginResult::CQuillmarLoginResult(std::shared_ptr<ILoginResult> result, IGroupsService* groupStore)
    : loginResult(std::move(result)), groups(groupStore)
{
}

CQuillmarLoginResult::~CQuillmarLoginResult() = default;

void CQuillmarLoginResult::setUserAccount(std::unique_ptr<CUserAccount> newAccount)
{
    account = std::move(newAccount);
}

bool CQuillmarLoginResult::hasGroup() const { return account && account->hasGroup(); }

std::wstring CQuillmarLoginResult::getAccountUserName() const { return account ? account->name : std::wstring(); }
