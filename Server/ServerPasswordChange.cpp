// The server's password change: the server's stores and its users-file save
// handed to CPasswordChange.

#include "Server/PasswordChange.h"
#include "Server/Server.h"

std::tuple<bool, std::wstring> CServer::changePassword(const std::wstring& userName,
                                                       const std::wstring& authSourceId,
                                                       const std::wstring& oldPassword,
                                                       const std::wstring& newPassword, std::uint16_t options)
{
    CPasswordChange::Services services;
    services.authentication = &m_authenticationService;
    services.users = m_users.get();
    services.groups = m_groups.get();
    services.policy = [this] { return getPasswordPolicy(); };
    services.saveUsers = [this] {
        std::wstring error;
        return saveUserAccounts(m_usersFile, error, false);
    };
    return CPasswordChange(std::move(services)).changePassword(userName, authSourceId, oldPassword, newPassword,
                                                               options);
}

bool CServer::changePassword(const std::wstring& userName, const std::wstring& oldPassword,
                             const std::wstring& newPassword, bool administratorReset, bool sendNotification,
                             bool requireChange, std::wstring& message)
{
    std::uint16_t options = 0;
    if (administratorReset)
        options |= PasswordChangeOption::adminPasswordReset;
    if (sendNotification)
        options |= PasswordChangeOption::sendEmailNotification;
    if (requireChange)
        options |= PasswordChangeOption::requireUserChangePassword;
    // The sessions do not name the account's source: the native one.
    auto [changed, text] = changePassword(userName, std::wstring(), oldPassword, newPassword, options);
    message = std::move(text);
    return changed;
}
