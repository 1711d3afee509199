#pragma once
// Whether and where an account is asked for a second factor: four one-byte
// fields copied as a whole. The SSH policy values are those of
// shared/Security/MfaOptions.h.

#include "shared/Security/MfaOptions.h"

#include <cstdint>

class CMultiFactorAuthenticationSettings {
public:
    bool operator==(const CMultiFactorAuthenticationSettings&) const = default;

    // Settings whose every flag is off, with the SSH policy "ifEnabled": what
    // a plain-HTTP session sees.
    static CMultiFactorAuthenticationSettings allOff() {
        return CMultiFactorAuthenticationSettings{false, false, false, kMfaPolicyIfEnabled};
    }

    bool allowed = true;                        // the account may use a second factor
    bool required = false;                      // web logins require a second factor
    bool requiredFTP = false;                   // FTP logins require a second factor
    std::uint8_t MFAPolicySSH = kMfaPolicyIfEnabled; // 0 never, 1 ifEnabled, 2 required
};
