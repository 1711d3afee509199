#pragma once
// The fixed facts of one SSH cipher: the OpenSSL cipher behind the name and
// its block, key, IV, tag and discard sizes. Definitions are built once at
// server start, filed by name in CCipher's table, and never changed; cipher
// objects share them read-only.

#include <openssl/evp.h>

#include <cstdint>
#include <string>

// `number` values.
inline constexpr std::int32_t kCipherNumberNone = 0; // no encryption: data passes unchanged
inline constexpr std::int32_t kCipherNumberDes = 2;  // single DES, keyed with its first 8 key bytes
inline constexpr std::int32_t kCipherNumberSsh2 = -3;

// `flags` bits.
inline constexpr std::uint32_t kCipherFlagCbc = 1;
// Two ChaCha20 instances (packet length and payload) and a Poly1305 tag.
inline constexpr std::uint32_t kCipherFlagChaChaPoly = 2;

using EvpCipherGetter = const EVP_CIPHER* (*)();

struct CCipherDef {
    std::wstring name;
    std::int32_t number = kCipherNumberNone;
    // Packets are padded to a multiple of it; stream and counter ciphers
    // still carry 8 or 16.
    std::uint32_t blockSize = 0;
    std::uint32_t keyLength = 0;
    // 0: an IV of blockSize bytes, except for ChaCha20-Poly1305, which takes none.
    std::uint32_t ivLength = 0;
    // Bytes of the authentication tag the cipher appends; 0 for none.
    std::uint32_t authLength = 0;
    // Keystream bytes thrown away right after keying (RFC 4345).
    std::uint32_t discardLength = 0;
    std::uint32_t flags = 0;
    // Called each time a cipher object is keyed.
    EvpCipherGetter evpCipher = nullptr;
    // Strength in bits, for the security advisories.
    std::uint32_t securityBits = 0;

    CCipherDef() = default;
    CCipherDef(std::wstring name, std::int32_t number, std::uint32_t blockSize, std::uint32_t keyLength,
               std::uint32_t ivLength, std::uint32_t authLength, std::uint32_t discardLength, std::uint32_t flags,
               EvpCipherGetter evpCipher, std::uint32_t securityBits)
        : name(std::move(name)), number(number), blockSize(blockSize), keyLength(keyLength), ivLength(ivLength),
          authLength(authLength), discardLength(discardLength), flags(flags), evpCipher(evpCipher),
          securityBits(securityBits)
    {
    }

    bool operator==(const CCipherDef&) const = default;
};
