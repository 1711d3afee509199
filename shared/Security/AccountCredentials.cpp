#include "shared/Security/AccountCredentials.h"

#include "shared/Common/StringUtil.h"

CAccountCredentials::CAccountCredentials(bool configuredAccount, std::wstring accountName, CPassword storedPassword,
                                         std::uint32_t permissionMask)
    : name(std::move(accountName)), password(std::move(storedPassword)), permissions(permissionMask),
      configured(configuredAccount) {}

bool CAccountCredentials::authenticate(const std::wstring& offeredName, const std::wstring& offeredPassword) {
    if (!equalsIgnoreCase(offeredName, name) || !password.isEqual(offeredPassword))
        return false;
    state |= kPasswordVerified;
    return true;
}

bool CAccountCredentials::isSecondFactorVerified() const {
    if (mfa.hasStatusIn({CMultiFactorAuthentication::Disabled, CMultiFactorAuthentication::Pending,
                         CMultiFactorAuthentication::LockedOut}))
        return false;
    return (state & kSecondFactorVerified) != 0;
}
