#pragma once
// The second-factor options of an account or group: whether a second factor
// may be set up, whether web or FTP logins require one, and the SSH policy.

#include <cstdint>
#include <string>

// SSH policies, with their texts in the data files.
constexpr std::uint8_t kMfaPolicyNever = 0;     // "never"
constexpr std::uint8_t kMfaPolicyIfEnabled = 1; // "ifEnabled": when the account's second factor is enabled
constexpr std::uint8_t kMfaPolicyRequired = 2;  // "required"

struct MfaOptions {
    bool allowed = true;
    bool requiredHttp = false;
    bool requiredFtp = false;
    std::uint8_t policySsh = kMfaPolicyIfEnabled;

    bool operator==(const MfaOptions&) const = default;
    // Orders by allowed, requiredHttp, policySsh, requiredFtp.
    bool operator<(const MfaOptions& other) const;
};

// The options with these values; allowed is forced on when anything requires
// a second factor.
MfaOptions makeMfaOptions(bool allowed, bool requiredHttp, std::uint8_t policySsh, bool requiredFtp);

// The options of an administrator whose rights come from two rules: each
// requirement when either asks for it; SSH required when either requires it,
// "if enabled" when both allow it, else never.
MfaOptions mergeMfaOptions(const MfaOptions& a, const MfaOptions& b);

// "never" gives kMfaPolicyNever, "required" kMfaPolicyRequired, any other
// text (compared exactly) kMfaPolicyIfEnabled.
std::uint8_t parseMfaPolicy(const std::wstring& text);
