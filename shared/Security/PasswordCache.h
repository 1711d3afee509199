#pragma once
// Process-wide cache of successful PBKDF2 password checks, keyed by the
// SHA-256 of account name and password, so a repeated login skips the key
// derivation. Emptied as a whole when it grows past its limit.

#include "shared/Security/Password.h"

#include <array>
#include <optional>
#include <string>

class CPasswordCache {
public:
    using Key = std::array<unsigned char, 32>;

    static constexpr std::size_t kMaxEntries = 40000;

    // SHA-256 of the UTF-8 bytes of the name directly followed by the password.
    static Key makeKey(const std::wstring& accountName, const std::wstring& password);
    static std::optional<CPassword> findPassword(const Key& key);
    static void addPassword(const Key& key, CPassword password);
    // How many entries the cache holds.
    static std::size_t size();
};
