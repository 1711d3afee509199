#include "Server/PasswordChange.h"

#include "Server/IAuthenticationService.h"
#include "ServerAPI/AuthProviderNames.h"
#include "ServerAPI/AuthenticationType.h"
#include "ServerAPI/EffectiveUserAccount.h"
#include "ServerAPI/Profiles.h"
#include "shared/Authentication/IQuillmarAuthentication.h"
#include "shared/Common/Loggers.h"
#include "shared/Common/xlogger.h"
#include "shared/Security/Password.h"
#include "shared/Security/PasswordPolicyCheck.h"

#include <ctime>
#include <mutex>
#include <utility>

namespace {

// Texts handed back to the caller.
constexpr wchar_t kInternalError[] = L"Unexpected internal error";
constexpr wchar_t kUserNotFound[] = L"Unable to find user";
constexpr wchar_t kPermissionsFailed[] = L"Unable to initialize user permissions object";
constexpr wchar_t kNoPermission[] = L"User does not have permission to change password";
constexpr wchar_t kWrongOldPassword[] = L"The original password was incorrect";
constexpr wchar_t kDirectoryUnavailable[] =
    L"Password changes of directory accounts are not available on this server";

// Serialises the read-change-store of native accounts: without it two
// changes of one account could each start from the same stored value and
// the later store would drop the earlier one's history entry.
std::mutex g_nativeChangeLock;

bool hasOption(std::uint16_t options, std::uint16_t option)
{
    return (options & option) != 0;
}

// The new stored password: changed now, its no-expiry flag kept from the
// one it replaces, hashed with a fresh salt.
CPassword makeStoredPassword(const std::wstring& newPassword, const CPassword& current, const CPasswordPolicy& policy)
{
    CPassword stored(current.noExpire);
    stored.lastChange = static_cast<std::int64_t>(std::time(nullptr));
    stored.iterations = 1;
    const auto [format, iterations] = passwordStorageFor(policy);
    stored.setPassword(newPassword, format, iterations);
    return stored;
}

} // namespace

// The stored form of a new password: the policy's, except that a password
// is never stored in the clear (nor in a form this server does not know);
// those get the default salted form.
std::pair<std::int32_t, std::int32_t> passwordStorageFor(const CPasswordPolicy& policy)
{
    const bool hashed = policy.storageFormat > CPassword::plain && policy.storageFormat <= CPassword::PBKDF2_HMAC_SHA512;
    const std::int32_t format = hashed ? policy.storageFormat : CPasswordPolicy{}.storageFormat;
    const std::int32_t iterations =
        policy.storageIterations > 0 ? policy.storageIterations : CPasswordPolicy::kMinimumStorageIterations;
    return {format, iterations};
}

CPasswordChange::CPasswordChange(Services services) : m_services(std::move(services)) {}

std::tuple<bool, std::wstring> CPasswordChange::changePassword(const std::wstring& userName,
                                                               const std::wstring& authSourceId,
                                                               const std::wstring& oldPassword,
                                                               const std::wstring& newPassword,
                                                               std::uint16_t options) const
{
    const bool adminReset = hasOption(options, PasswordChangeOption::adminPasswordReset);
    if (!adminReset && oldPassword == newPassword) {
        std::wstring message = L"Old password and new password for user '" + userName + L"' are the same";
        XLOG_INFO(loggers::server(), message);
        return {false, std::move(message)};
    }

    const std::shared_ptr<IQuillmarAuthentication> provider =
        m_services.authentication != nullptr ? m_services.authentication->findProvider(authSourceId) : nullptr;
    if (!provider) {
        XLOG_WARN(loggers::server(), L"Unable to retrieve an authentication source for GUID " << authSourceId);
        return {false, kInternalError};
    }

    const std::wstring providerName = provider->getName();
    if (authSourceId.empty() || providerName == kNativeProviderName)
        return changeNativePassword(userName, AuthenticationTypeNative, oldPassword, newPassword, options);

    if (providerName == kActiveDirectoryProviderName) {
        XLOG_INFO(loggers::server(), L"Unable to change password for AD account '"
                                      << userName << L"' : " << kDirectoryUnavailable);
        return {false, kDirectoryUnavailable};
    }
    if (providerName == kLdapProviderName) {
        XLOG_INFO(loggers::server(), L"Unable to change password for LDAP account '"
                                      << userName << L"' : " << kDirectoryUnavailable);
        return {false, kDirectoryUnavailable};
    }
    // Single sign-on accounts have no password here.
    return {false, std::wstring()};
}

std::tuple<bool, std::wstring> CPasswordChange::changeNativePassword(const std::wstring& userName,
                                                                     int authenticationType,
                                                                     const std::wstring& oldPassword,
                                                                     const std::wstring& newPassword,
                                                                     std::uint16_t options) const
{
    if (m_services.users == nullptr)
        return {false, kUserNotFound};
    const bool adminReset = hasOption(options, PasswordChangeOption::adminPasswordReset);
    const std::lock_guard<std::mutex> guard(g_nativeChangeLock);

    CUserAccount account;
    if (!m_services.users->getUser(userName, account))
        return {false, kUserNotFound};

    CEffectiveUserAccount effective;
    if (!effective.setAccount(account, m_services.groups, authenticationType))
        return {false, kPermissionsFailed};
    if (!adminReset && !effective.isAllowPasswordChange())
        return {false, kNoPermission};

    const CPasswordPolicy policy = m_services.policy ? m_services.policy() : CPasswordPolicy{};
    if (!isPasswordAllowed(policy, newPassword, account.getPasswordHistory(true)))
        return {false, policy.getDescription()};

    if (!adminReset) {
        CUserAccount checked;
        if (!m_services.users->checkUserPassword(userName.c_str(), oldPassword.c_str(), checked))
            return {false, kWrongOldPassword};
    }

    account.setPassword(makeStoredPassword(newPassword, account.getPassword(), policy), true, false);
    account.setNotifiedExpiringPassword(false);
    account.requirePasswordChange = hasOption(options, PasswordChangeOption::requireUserChangePassword);

    std::wstring message;
    if (!m_services.users->insertUser(account, message, true)) {
        XLOG_INFO(loggers::server(),
                  L"Unable to change password for native account '" << userName << L"' : " << message);
        return {false, message};
    }
    XLOG_INFO(loggers::server(), L"Password changed for user '" << userName << L"'");
    const bool saved = m_services.saveUsers ? m_services.saveUsers() : false;
    return {saved, std::wstring()};
}
