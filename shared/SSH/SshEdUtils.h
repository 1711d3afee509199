#pragma once
// The Montgomery curves of key exchange (X25519 for "curve25519-sha256",
// X448 for "curve448-sha512") and the Edwards signature keys (Ed25519,
// Ed448): names, ids, raw key sizes, digests, the raw public key of a key,
// the peer key built from raw bytes, and the X25519/X448 shared secret.
//
// Mapping functions log a refused value at ERROR on "ssh" and return their
// sentinel; the key and secret operations return the reason instead.
// Stateless: any thread may call anything.

#include "shared/SSH/KeyExchangeType.h"
#include "shared/SSH/SshCryptoResult.h"

#include <cstddef>
#include <cstdint>
#include <vector>

#include <openssl/evp.h>

class CSshEdUtils {
public:
    CSshEdUtils() = delete;

    // X25519 or X448 for a curve key exchange method; 0 for any other.
    static int key_type_to_nid(KeyExchangeType type);
    // "curve25519-sha256", "curve448-sha512", "ssh-ed25519" or "ssh-ed448"
    // to the key id; -1 for any other name.
    static int key_curve_name_to_nid(const char* name);
    // Raw public key size in bytes (32, 56 or 57); 0 for another id.
    static std::size_t key_nid_to_size(int nid);
    // The library's algorithm name ("X25519", "ED25519", ...); null otherwise.
    static const char* key_curve_nid_to_name(int nid);
    // The exchange hash digest of a key exchange curve; null otherwise.
    static const EVP_MD* key_ed_nid_to_evpmd(int nid);

    // The raw public key of the key; empty on failure (logged).
    static std::vector<std::uint8_t> getPublicKeyBuffer(int nid, EVP_PKEY* key);
    static SshKeyResult createPeerKey(int nid, std::vector<std::uint8_t> rawKey);
    static SshSecretResult computeSharedSecret(EVP_PKEY* ownKey, EVP_PKEY* peerKey);
};
