#include "shared/Authentication/QuillmarLoginResult.h"

#include "ServerAPI/UserAccount.h"
#include "shared/Authentication/ILoginResult.h"

CQuillmarLoginResult::CQuillmarLoginResult(std::shared_ptr<ILoginResult> result, IGroupsService* groupStore)
    : loginResult(std::move(result)), groups(groupStore)
{
}

CQuillmarLoginResult::~CQuillmarLoginResult() = default;

void CQuillmarLoginResult::setAccount(std::unique_ptr<CUserAccount>& newAccount)
{
    if (&newAccount == &account)
        return;
    account = std::move(newAccount);
    newAccount.reset();
}
