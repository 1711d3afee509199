#pragma once
// Host key algorithm functions: the digest a host key algorithm signs with,
// the library key type behind an algorithm name, and the SSH key type name
// of a key. Any thread may call these; the digest table is built once.

#include <string>

#include <openssl/evp.h>

class CKey {
public:
    CKey() = delete;

    // EVP_md_null() for Ed25519/Ed448 (which sign without a separate
    // digest) and, after an ERROR line, for an unknown name.
    static const EVP_MD* getSigningAlgFromHostKeyType(const std::wstring& hostKeyType);
    // EVP_PKEY_RSA, EVP_PKEY_DSA, EVP_PKEY_EC, EVP_PKEY_ED25519 or
    // EVP_PKEY_ED448; 0 for any other name.
    static int getKeyIdFromHostKeyType(const std::wstring& hostKeyType);
    // "ssh-rsa", "ssh-dss", "ecdsa-sha2-nistpN" (by key size), "ssh-ed25519"
    // or "ssh-ed448"; null for a null key or another type.
    static const char* getHostKeyTypeFromKey(const EVP_PKEY* key);
};
