#pragma once
// The server's one way to change a user's password, whichever source owns
// the account. The user changing their own password gives the old one and
// needs the account's change permission; an administrator's reset skips
// both. The new password must pass the password policy (complexity and no
// reuse of the remembered passwords) in every case.
//
// Native accounts are changed in the user store and the users file is
// saved. Directory accounts (Active Directory, LDAP) cannot be changed by
// this server yet and are refused with a message saying so; single
// sign-on accounts are refused with an empty message.
//
// Every operation may be called from any thread. The read-change-store of
// a native account runs under one process-wide lock, so two changes of the
// same account both take effect and each keeps the other's history entry.

#include "Server/PasswordChangeOptions.h"
#include "shared/Common/PasswordPolicy.h"

#include <cstdint>
#include <functional>
#include <string>
#include <tuple>
#include <utility>

class CProfiles;
class IAuthenticationService;
class IGroupsService;
class IQuillmarAuthentication;

// The stored form (and iterations) of a new password: the policy's, except
// that a password is never stored in the clear (nor in a form this server
// does not know); those get the default salted form.
std::pair<std::int32_t, std::int32_t> passwordStorageFor(const CPasswordPolicy& policy);

class CPasswordChange {
public:
    // What a change needs of the server; none is owned and all must outlive
    // the object.
    struct Services {
        IAuthenticationService* authentication = nullptr;
        CProfiles* users = nullptr;
        IGroupsService* groups = nullptr;
        // The password policy in force.
        std::function<CPasswordPolicy()> policy;
        // Writes the user store to the users file; true when written.
        std::function<bool()> saveUsers;
    };

    explicit CPasswordChange(Services services);

    // (success, text for the caller to show). The text is empty after a
    // successful native change. options: PasswordChangeOption bits.
    std::tuple<bool, std::wstring> changePassword(const std::wstring& userName, const std::wstring& authSourceId,
                                                  const std::wstring& oldPassword, const std::wstring& newPassword,
                                                  std::uint16_t options) const;

private:
    std::tuple<bool, std::wstring> changeNativePassword(const std::wstring& userName, int authenticationType,
                                                        const std::wstring& oldPassword,
                                                        const std::wstring& newPassword,
                                                        std::uint16_t options) const;

    Services m_services;
};
