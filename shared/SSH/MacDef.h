#pragma once
// The fixed facts of one SSH MAC: the kind of MAC, the OpenSSL digest behind
// it, the truncation and the key and output sizes. Definitions are built
// once at server start, filed by name in CMac's table, and never changed.

#include <openssl/evp.h>

#include <cstdint>
#include <string>

// `type` values.
inline constexpr std::int32_t kMacTypeHmac = 1;     // OpenSSL MAC "HMAC" over the digest
inline constexpr std::int32_t kMacTypePoly1305 = 2; // OpenSSL MAC "POLY1305"

using EvpDigestGetter = const EVP_MD* (*)();

struct CMacDef {
    std::wstring name;
    std::int32_t type = 0;
    // EVP_md_null where the MAC has no digest of its own.
    EvpDigestGetter evpDigest = nullptr;
    // 0: the whole digest output is sent; else the number of bits sent.
    std::int32_t truncateBits = 0;
    std::int32_t keyLength = 0;
    // Output bytes before truncation.
    std::int32_t macLength = 0;

    CMacDef() = default;
    // With a digest and a non-zero type, both lengths become the digest's
    // size as the library reports it.
    CMacDef(std::wstring name, std::int32_t type, EvpDigestGetter evpDigest, std::int32_t truncateBits,
            std::int32_t keyLength, std::int32_t macLength)
        : name(std::move(name)), type(type), evpDigest(evpDigest), truncateBits(truncateBits),
          keyLength(keyLength), macLength(macLength)
    {
        if (evpDigest != nullptr && type != 0) {
            const int size = EVP_MD_get_size(evpDigest());
            this->keyLength = size;
            this->macLength = size;
        }
    }

    bool operator==(const CMacDef&) const = default;
};
