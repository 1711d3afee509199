#pragma once
// The option bits of a password change request.

#include <cstdint>

namespace PasswordChangeOption {
// An administrator sets the password: neither the old password nor the
// account's change permission is checked.
constexpr std::uint16_t adminPasswordReset = 0x0001;
// The user is mailed after a successful change.
constexpr std::uint16_t sendEmailNotification = 0x0002;
// A native account must change its password at its next login.
constexpr std::uint16_t requireUserChangePassword = 0x0004;
} // namespace PasswordChangeOption
