#include "Server/UserDisabledCheck.h"

#include "ServerAPI/EffectiveUserAccount.h"
#include "shared/Common/xlogger.h"

std::pair<std::wstring, AuthLoginResultCode> checkUserDisabled(const CEffectiveUserAccount& account)
{
    if (!account.isDisabled())
        return {std::wstring(), AuthLoginOk};
    std::wstring message = L"User '" + account.name + L"' is disabled";
    XLOG_DEBUG(log4cxx::XLogger::getLogger(L"server.user"), message);
    return {std::move(message), AuthLoginAccountDisabled};
}
