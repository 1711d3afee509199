#pragma once
// Owners for crypto-library objects.
//
// OpenSSL_deleter is the one deleter of the program: it has one call operator
// per owned library type, each calling that type's release function, so any
// library object is held as openssl_unique_ptr<T> (a std::unique_ptr with this
// deleter) and released on every path.
//
// Stacks: a stack whose elements the holder owns is released together with
// its elements ("pop-free"); a stack of X509 or X509_CRL through
// OpenSSL_deleter releases the list only, because those lists are built from
// certificates owned elsewhere. A stack of X509 that owns its certificates
// (the CA list parsed out of a PKCS#12 file, a key pair's chain) is an
// X509StackOwner instead.
//
// The handle classes at the end (CX509Cert, CSslPKey, CX509Req, CSSLKeyPair)
// are the owned certificate, key, request and key pair that the loaders,
// writers and generators pass around, through unique or shared pointers.

#include <openssl/asn1.h>
#include <openssl/bio.h>
#include <openssl/bn.h>
#include <openssl/conf.h>
#include <openssl/core.h>
#include <openssl/crypto.h>
#include <openssl/decoder.h>
#include <openssl/dsa.h>
#include <openssl/ec.h>
#include <openssl/encoder.h>
#include <openssl/evp.h>
#include <openssl/kdf.h>
#include <openssl/param_build.h>
#include <openssl/params.h>
#include <openssl/pkcs12.h>
#include <openssl/pkcs7.h>
#include <openssl/provider.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>
#include <openssl/x509_vfy.h>
#include <openssl/x509v3.h>

#include <memory>

struct OpenSSL_deleter {
    // Connections and contexts.
    void operator()(SSL* p) const noexcept { SSL_free(p); }
    void operator()(SSL_CTX* p) const noexcept { SSL_CTX_free(p); }
    void operator()(SSL_SESSION* p) const noexcept { SSL_SESSION_free(p); }
    void operator()(BIO* p) const noexcept { BIO_free(p); }

    // Elliptic curves and signatures.
    void operator()(EC_GROUP* p) const noexcept { EC_GROUP_free(p); }
    void operator()(EC_POINT* p) const noexcept { EC_POINT_free(p); }
    void operator()(ECDSA_SIG* p) const noexcept { ECDSA_SIG_free(p); }
    void operator()(DSA_SIG* p) const noexcept { DSA_SIG_free(p); }

    // Keys, ciphers, digests, MACs, KDFs.
    void operator()(EVP_PKEY* p) const noexcept { EVP_PKEY_free(p); }
    void operator()(EVP_PKEY_CTX* p) const noexcept { EVP_PKEY_CTX_free(p); }
    void operator()(EVP_CIPHER* p) const noexcept { EVP_CIPHER_free(p); }
    void operator()(EVP_CIPHER_CTX* p) const noexcept { EVP_CIPHER_CTX_free(p); }
    void operator()(EVP_MD* p) const noexcept { EVP_MD_free(p); }
    void operator()(EVP_MD_CTX* p) const noexcept { EVP_MD_CTX_free(p); }
    void operator()(EVP_MAC* p) const noexcept { EVP_MAC_free(p); }
    void operator()(EVP_MAC_CTX* p) const noexcept { EVP_MAC_CTX_free(p); }
    void operator()(EVP_KDF* p) const noexcept { EVP_KDF_free(p); }
    void operator()(EVP_KDF_CTX* p) const noexcept { EVP_KDF_CTX_free(p); }
    void operator()(PKCS8_PRIV_KEY_INFO* p) const noexcept { PKCS8_PRIV_KEY_INFO_free(p); }

    // Certificates, requests, revocation lists, names, stores.
    void operator()(X509* p) const noexcept { X509_free(p); }
    void operator()(X509_REQ* p) const noexcept { X509_REQ_free(p); }
    void operator()(X509_CRL* p) const noexcept { X509_CRL_free(p); }
    void operator()(X509_REVOKED* p) const noexcept { X509_REVOKED_free(p); }
    void operator()(X509_NAME* p) const noexcept { X509_NAME_free(p); }
    void operator()(X509_NAME_ENTRY* p) const noexcept { X509_NAME_ENTRY_free(p); }
    void operator()(X509_EXTENSION* p) const noexcept { X509_EXTENSION_free(p); }
    void operator()(X509_STORE* p) const noexcept { X509_STORE_free(p); }
    void operator()(X509_STORE_CTX* p) const noexcept { X509_STORE_CTX_free(p); }
    void operator()(X509_OBJECT* p) const noexcept { X509_OBJECT_free(p); }
    void operator()(X509_VERIFY_PARAM* p) const noexcept { X509_VERIFY_PARAM_free(p); }
    void operator()(X509_INFO* p) const noexcept { X509_INFO_free(p); }

    // Decoded certificate extensions.
    void operator()(GENERAL_NAME* p) const noexcept { GENERAL_NAME_free(p); }
    void operator()(BASIC_CONSTRAINTS* p) const noexcept { BASIC_CONSTRAINTS_free(p); }
    void operator()(AUTHORITY_KEYID* p) const noexcept { AUTHORITY_KEYID_free(p); }
    void operator()(DIST_POINT* p) const noexcept { DIST_POINT_free(p); }
    void operator()(ISSUING_DIST_POINT* p) const noexcept { ISSUING_DIST_POINT_free(p); }
    void operator()(ACCESS_DESCRIPTION* p) const noexcept { ACCESS_DESCRIPTION_free(p); }

    // Big numbers: the value is wiped before release.
    void operator()(BIGNUM* p) const noexcept { BN_clear_free(p); }
    void operator()(BN_CTX* p) const noexcept { BN_CTX_free(p); }

    // Containers.
    void operator()(PKCS7* p) const noexcept { PKCS7_free(p); }
    void operator()(PKCS12* p) const noexcept { PKCS12_free(p); }

    // ASN1_STRING and its aliases (ASN1_INTEGER, ASN1_TIME, ASN1_OCTET_STRING,
    // ASN1_BIT_STRING, ASN1_IA5STRING, ...), which are all the same type.
    void operator()(ASN1_STRING* p) const noexcept { ASN1_STRING_free(p); }
    void operator()(ASN1_OBJECT* p) const noexcept { ASN1_OBJECT_free(p); }
    void operator()(ASN1_TYPE* p) const noexcept { ASN1_TYPE_free(p); }

    // Texts and byte buffers allocated by the library.
    void operator()(char* p) const noexcept { OPENSSL_free(p); }
    void operator()(unsigned char* p) const noexcept { OPENSSL_free(p); }

    // Configuration.
    void operator()(CONF* p) const noexcept { NCONF_free(p); }

    // Parameters, encoders, decoders, providers, library contexts.
    void operator()(OSSL_PARAM* p) const noexcept { OSSL_PARAM_free(p); }
    void operator()(OSSL_PARAM_BLD* p) const noexcept { OSSL_PARAM_BLD_free(p); }
    void operator()(OSSL_ENCODER_CTX* p) const noexcept { OSSL_ENCODER_CTX_free(p); }
    void operator()(OSSL_DECODER_CTX* p) const noexcept { OSSL_DECODER_CTX_free(p); }
    void operator()(OSSL_PROVIDER* p) const noexcept { OSSL_PROVIDER_unload(p); }
    void operator()(OSSL_LIB_CTX* p) const noexcept { OSSL_LIB_CTX_free(p); }

    // Stacks that own their elements: released with them.
    void operator()(STACK_OF(CONF_VALUE)* p) const noexcept { sk_CONF_VALUE_pop_free(p, X509V3_conf_free); }
    void operator()(STACK_OF(X509_EXTENSION)* p) const noexcept { sk_X509_EXTENSION_pop_free(p, X509_EXTENSION_free); }
    void operator()(STACK_OF(PKCS7)* p) const noexcept { sk_PKCS7_pop_free(p, PKCS7_free); }
    void operator()(STACK_OF(PKCS12_SAFEBAG)* p) const noexcept { sk_PKCS12_SAFEBAG_pop_free(p, PKCS12_SAFEBAG_free); }
    void operator()(STACK_OF(X509_NAME)* p) const noexcept { sk_X509_NAME_pop_free(p, X509_NAME_free); }
    void operator()(STACK_OF(X509_INFO)* p) const noexcept { sk_X509_INFO_pop_free(p, X509_INFO_free); }
    void operator()(STACK_OF(X509_REVOKED)* p) const noexcept { sk_X509_REVOKED_pop_free(p, X509_REVOKED_free); }
    // GENERAL_NAMES (subject / issuer alternative names).
    void operator()(STACK_OF(GENERAL_NAME)* p) const noexcept { sk_GENERAL_NAME_pop_free(p, GENERAL_NAME_free); }
    // CRL_DIST_POINTS.
    void operator()(STACK_OF(DIST_POINT)* p) const noexcept { sk_DIST_POINT_pop_free(p, DIST_POINT_free); }
    // AUTHORITY_INFO_ACCESS.
    void operator()(STACK_OF(ACCESS_DESCRIPTION)* p) const noexcept { sk_ACCESS_DESCRIPTION_pop_free(p, ACCESS_DESCRIPTION_free); }
    // EXTENDED_KEY_USAGE.
    void operator()(STACK_OF(ASN1_OBJECT)* p) const noexcept { sk_ASN1_OBJECT_pop_free(p, ASN1_OBJECT_free); }

    // Stacks whose elements are owned elsewhere: the list only.
    void operator()(STACK_OF(X509)* p) const noexcept { sk_X509_free(p); }
    void operator()(STACK_OF(X509_CRL)* p) const noexcept { sk_X509_CRL_free(p); }
    void operator()(OPENSSL_STACK* p) const noexcept { OPENSSL_sk_free(p); }
};

template <class T>
using openssl_unique_ptr = std::unique_ptr<T, OpenSSL_deleter>;

// A stack of X509 that owns its certificates: releases them with the list.
struct X509StackOwnerDeleter {
    void operator()(STACK_OF(X509)* p) const noexcept { sk_X509_pop_free(p, X509_free); }
};
using X509StackOwner = std::unique_ptr<STACK_OF(X509), X509StackOwnerDeleter>;

// New owning references to shared library objects (empty for null).
inline openssl_unique_ptr<X509> upRef(X509* cert)
{
    if (cert == nullptr || X509_up_ref(cert) != 1) {
        return {};
    }
    return openssl_unique_ptr<X509>(cert);
}

inline openssl_unique_ptr<EVP_PKEY> upRef(EVP_PKEY* key)
{
    if (key == nullptr || EVP_PKEY_up_ref(key) != 1) {
        return {};
    }
    return openssl_unique_ptr<EVP_PKEY>(key);
}

// A copy of a certificate list that owns its certificates (each one gains a
// reference). Empty for a null list or when memory runs out.
inline X509StackOwner copyX509Stack(const STACK_OF(X509)* certs)
{
    if (certs == nullptr) {
        return {};
    }
    return X509StackOwner(X509_chain_up_ref(const_cast<STACK_OF(X509)*>(certs)));
}

// An owned certificate.
class CX509Cert {
public:
    CX509Cert() = default;
    explicit CX509Cert(openssl_unique_ptr<X509> cert) : certificate(std::move(cert)) {}

    X509* get() const noexcept { return certificate.get(); }

    openssl_unique_ptr<X509> certificate;
};

// An owned key (private, or public only).
class CSslPKey {
public:
    CSslPKey() = default;
    explicit CSslPKey(openssl_unique_ptr<EVP_PKEY> k) : key(std::move(k)) {}

    EVP_PKEY* get() const noexcept { return key.get(); }

    openssl_unique_ptr<EVP_PKEY> key;
};

// An owned certificate request together with the private key that belongs to
// it (no key for a request read from a file). The request is released first.
class CX509Req {
public:
    CX509Req() = default;
    CX509Req(openssl_unique_ptr<EVP_PKEY> key, openssl_unique_ptr<X509_REQ> req)
        : privateKey(std::move(key)), request(std::move(req))
    {
    }

    openssl_unique_ptr<EVP_PKEY> privateKey;
    openssl_unique_ptr<X509_REQ> request;
};

// An owned private key, its certificate and the chain certificates that go
// with it (the chain may be empty or absent). The pair owns the chain
// certificates: anything that hands them on (a store, a context) takes its
// own reference.
class CSSLKeyPair {
public:
    CSSLKeyPair() = default;
    CSSLKeyPair(openssl_unique_ptr<EVP_PKEY> key, openssl_unique_ptr<X509> cert, X509StackOwner chainCerts,
                bool isEnabled = true)
        : chain(std::move(chainCerts)), privateKey(std::move(key)), certificate(std::move(cert)), enabled(isEnabled)
    {
    }

    // Number of chain certificates (0 for no chain).
    int chainCount() const noexcept { return chain ? sk_X509_num(chain.get()) : 0; }
    X509* chainAt(int i) const noexcept { return chain ? sk_X509_value(chain.get(), i) : nullptr; }

    // Declared first so it is released last, after the certificate and key.
    X509StackOwner chain;
    openssl_unique_ptr<EVP_PKEY> privateKey;
    openssl_unique_ptr<X509> certificate;
    bool enabled = false;
};
