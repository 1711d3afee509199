#pragma once
// An administrator's credentials as the web administration and the SOAP
// administration service check them: who the account is, its stored
// password, its permissions, its second-factor options and settings, and
// what this login has verified so far. A plain value; callers that share one
// across threads guard it themselves.

#include "shared/Security/MfaOptions.h"
#include "shared/Security/MultiFactorAuthentication.h"
#include "shared/Security/Password.h"

#include <cstdint>
#include <string>
#include <utility>

class CAccountCredentials {
public:
    // Bits of state.
    static constexpr std::uint32_t kPasswordVerified = 0x1;
    static constexpr std::uint32_t kSecondFactorVerified = 0x2;

    // configured: built by the server from one of its configured
    // administrator accounts (every other maker passes false).
    CAccountCredentials(bool configured, std::wstring name, CPassword password, std::uint32_t permissions);

    // True when the name matches without regard to case and the password
    // matches the stored value; marks the password verified. A failure
    // changes nothing.
    bool authenticate(const std::wstring& name, const std::wstring& password);

    // Whether this login passed the second factor; never while the account's
    // second factor is disabled, pending or locked out.
    bool isSecondFactorVerified() const;

    CMultiFactorAuthentication getMfa() const { return mfa; }

    // (authentication source identifier, name in that source)
    std::pair<std::wstring, std::wstring> identity;
    std::wstring name;
    CPassword password;
    std::uint32_t permissions = 0;
    bool configured = false;
    MfaOptions mfaOptions;
    CMultiFactorAuthentication mfa;
    std::int32_t isPrimary = 1;
    std::uint32_t state = 0;
};
