#pragma once
// The inner signature bytes of the SSH public-key algorithms (RFC 4253,
// RFC 8332, RFC 5656, RFC 8709), made and checked with OpenSSL's EVP
// interface, and a one-pass digest. The outer signature blob (algorithm
// name and signature as strings) is the callers' business; they also pick
// the digest from the algorithm name (EVP_md_null for Edwards keys).
// Every function is reentrant; failures are logged on "ssh".

#include <cstddef>
#include <cstdint>
#include <vector>

#include <openssl/evp.h>

class CSshUtils {
public:
    using Bytes = std::vector<std::uint8_t>;

    CSshUtils() = delete;

    // RSA: PKCS #1 v1.5 of the modulus length; DSA: r and s as 20 bytes
    // each; EC: mpint r and mpint s; Ed25519/Ed448: the raw signature.
    static bool signData(const Bytes& data, Bytes& signature, const EVP_MD* md, EVP_PKEY* privateKey);
    static bool digestData(const std::uint8_t* data, std::size_t length, const EVP_MD* md, Bytes& digest);
    static bool digestData(const Bytes& data, const EVP_MD* md, Bytes& digest);

    static bool verifySignature(const std::uint8_t* data, std::uint32_t length, const std::uint8_t* signature,
                                std::uint32_t signatureLength, const EVP_MD* md, EVP_PKEY* publicKey);
    static bool verifySignatureEVP(const std::uint8_t* data, std::uint64_t length, const std::uint8_t* signature,
                                   std::uint64_t signatureLength, const EVP_MD* md, EVP_PKEY* publicKey);
    static bool verifySignatureDSA(const std::uint8_t* data, std::uint32_t length, const std::uint8_t* signature,
                                   std::uint32_t signatureLength, const EVP_MD* md, EVP_PKEY* publicKey);
    static bool verifySignatureECC(const std::uint8_t* data, std::uint32_t length, const std::uint8_t* signature,
                                   std::uint32_t signatureLength, const EVP_MD* md, EVP_PKEY* publicKey);
    static bool verifySignatureRSA(const std::uint8_t* data, std::uint32_t length, const std::uint8_t* signature,
                                   std::uint32_t signatureLength, const EVP_MD* md, EVP_PKEY* publicKey);

    // Rewrite a DER signature in place into the SSH layout.
    static bool formatSignatureDSA(Bytes& signature);
    static bool formatSignatureECC(Bytes& signature);
};
