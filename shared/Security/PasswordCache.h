#pragma once
// Process-wide cache of successful PBKDF2 password checks, so a repeated
// login skips the key derivation. Emptied as a whole when it grows past its
// limit. Entries are keyed by an HMAC-SHA256, under a random key made once
// per process, of the length-prefixed UTF-8 account name and password: the
// key reveals nothing to someone who reads memory and guesses at plain
// digests, and no two name/password splits share a key.

#include "shared/Security/Password.h"

#include <array>
#include <optional>
#include <string>

class CPasswordCache {
public:
    using Key = std::array<unsigned char, 32>;

    static constexpr std::size_t kMaxEntries = 40000;

    // Empty when the per-process key or the HMAC cannot be had; the caller
    // then checks without the cache.
    static std::optional<Key> makeKey(const std::wstring& accountName, const std::wstring& password);
    static std::optional<CPassword> findPassword(const Key& key);
    static void addPassword(const Key& key, CPassword password);
    // How many entries the cache holds.
    static std::size_t size();
};
