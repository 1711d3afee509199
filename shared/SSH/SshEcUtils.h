#pragma once
// The NIST curves of ECDH key exchange and of ECDSA host and user keys
// (nistp256, nistp384, nistp521): names, curve ids, sizes and digests, the
// peer key built from a received point, the public point of a key and the
// ECDH shared secret.
//
// Mapping functions log a refused value at ERROR on "ssh" and return their
// sentinel; key, point and secret operations log nothing and return the
// reason instead. Everything is stateless and may be called from any thread.

#include "shared/SSH/KeyExchangeType.h"
#include "shared/SSH/SshCryptoResult.h"

#include <openssl/ec.h>
#include <openssl/evp.h>

class CSshEcUtils {
public:
    CSshEcUtils() = delete;

    // The curve of an ECDH method; 0 for any other method.
    static int key_type_to_nid(KeyExchangeType type);
    // "nistpN" or "ecdsa-sha2-nistpN" to the curve id; -1 for any other name.
    static int key_curve_name_to_nid(const char* name);
    static unsigned key_curve_nid_to_bits(int nid);
    // The SSH curve identifier ("nistp256", ...); null for another curve.
    static const char* key_curve_nid_to_name(int nid);
    // SHA-256, SHA-384 or SHA-512 by curve size; SHA-256 for an unknown curve.
    static const EVP_MD* key_ec_nid_to_evpmd(int nid);

    static bool checkPublicKey(EVP_PKEY* key);
    static bool checkPrivateKey(EVP_PKEY* key);

    // The public key at the point on the named curve (curveName as
    // OSSL_EC_curve_nid2name gives it).
    static SshKeyResult createPeerKey(const EC_GROUP* group, const char* curveName, const EC_POINT* point);
    // The public point of an EC key, on the given group.
    static SshPointResult getPublicPoint(const EC_GROUP* group, EVP_PKEY* key);
    // The ECDH secret of the own key pair and the peer's public key; the
    // peer key is validated first.
    static SshSecretResult computeSharedSecret(EVP_PKEY* ownKey, EVP_PKEY* peerKey);
};
