#pragma once
// Helpers for the SSH key tests: crypto start-up, hex text, key generation,
// and the two real peers (ssh-keygen and Python's cryptography package, run
// as child processes).

#include "shared/Security/SSLUtils.h"
#include "shared/Security/openssl_unique_ptr.h"
#include "tests/shared/Common/ZipTestSupport.h"

#include <gtest/gtest.h>

#include <openssl/dsa.h>
#include <openssl/evp.h>
#include <openssl/x509.h>

#include <cstdint>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace sshkeytest {

using ziptest::TempDir;
using Bytes = std::vector<std::uint8_t>;

// The interpreter that has the cryptography package.
inline constexpr const char* kPython = "/usr/bin/python3";

inline void startCrypto()
{
    ASSERT_TRUE(CSSLUtils::initializeCrypto(L"/nonexistent-quillmar-folder"));
}

inline std::string toHex(const Bytes& bytes)
{
    static const char digits[] = "0123456789abcdef";
    std::string text;
    for (std::uint8_t b : bytes) {
        text += digits[b >> 4];
        text += digits[b & 0x0F];
    }
    return text;
}

inline Bytes fromHex(const std::string& text)
{
    if (text.size() % 2 != 0)
        throw std::runtime_error("odd hex length");
    Bytes bytes;
    for (std::size_t i = 0; i < text.size(); i += 2)
        bytes.push_back(static_cast<std::uint8_t>(std::stoi(text.substr(i, 2), nullptr, 16)));
    return bytes;
}

// The whitespace-separated words of a text.
inline std::vector<std::string> words(const std::string& text)
{
    std::istringstream in(text);
    std::vector<std::string> out;
    for (std::string word; in >> word;)
        out.push_back(word);
    return out;
}

// A fresh key pair of the library's algorithm ("X25519", "ED25519", ...),
// or an EC key on the named curve when curve is given.
inline openssl_unique_ptr<EVP_PKEY> generateKey(const char* algorithm, const char* curve = nullptr)
{
    EVP_PKEY* key = curve != nullptr ? EVP_PKEY_Q_keygen(nullptr, nullptr, algorithm, curve)
                                     : EVP_PKEY_Q_keygen(nullptr, nullptr, algorithm);
    return openssl_unique_ptr<EVP_PKEY>(key);
}

inline openssl_unique_ptr<EVP_PKEY> generateRsaKey(std::size_t bits)
{
    return openssl_unique_ptr<EVP_PKEY>(EVP_PKEY_Q_keygen(nullptr, nullptr, "RSA", bits));
}

// A DSA key on fresh 1024-bit parameters (the size ssh-keygen makes).
inline openssl_unique_ptr<EVP_PKEY> generateDsaKey()
{
    openssl_unique_ptr<EVP_PKEY_CTX> paramContext(EVP_PKEY_CTX_new_from_name(nullptr, "DSA", nullptr));
    EVP_PKEY* params = nullptr;
    if (!paramContext || EVP_PKEY_paramgen_init(paramContext.get()) != 1 ||
        EVP_PKEY_CTX_set_dsa_paramgen_bits(paramContext.get(), 1024) != 1 ||
        EVP_PKEY_CTX_set_dsa_paramgen_q_bits(paramContext.get(), 160) != 1 ||
        EVP_PKEY_paramgen(paramContext.get(), &params) != 1)
        return {};
    openssl_unique_ptr<EVP_PKEY> paramOwner(params);
    openssl_unique_ptr<EVP_PKEY_CTX> keyContext(EVP_PKEY_CTX_new_from_pkey(nullptr, params, nullptr));
    EVP_PKEY* key = nullptr;
    if (!keyContext || EVP_PKEY_keygen_init(keyContext.get()) != 1 || EVP_PKEY_keygen(keyContext.get(), &key) != 1)
        return {};
    return openssl_unique_ptr<EVP_PKEY>(key);
}

// A self-signed certificate for the key (enough for RFC 6187 blobs).
inline openssl_unique_ptr<X509> selfSigned(EVP_PKEY* key)
{
    openssl_unique_ptr<X509> cert(X509_new());
    X509_set_version(cert.get(), 2);
    ASN1_INTEGER_set(X509_get_serialNumber(cert.get()), 7);
    X509_gmtime_adj(X509_getm_notBefore(cert.get()), 0);
    X509_gmtime_adj(X509_getm_notAfter(cert.get()), 3600);
    X509_NAME_add_entry_by_txt(X509_get_subject_name(cert.get()), "CN", MBSTRING_ASC,
                               reinterpret_cast<const unsigned char*>("blob test"), -1, -1, 0);
    X509_set_issuer_name(cert.get(), X509_get_subject_name(cert.get()));
    X509_set_pubkey(cert.get(), key);
    // Edwards keys sign without a separate digest.
    const int id = EVP_PKEY_get_id(key);
    const EVP_MD* digest = id == EVP_PKEY_ED25519 || id == EVP_PKEY_ED448 ? nullptr : EVP_sha256();
    EXPECT_GT(X509_sign(cert.get(), key, digest), 0);
    return cert;
}

inline ziptest::ProcessResult runPython(const std::string& script, const std::vector<std::string>& args = {})
{
    std::vector<std::string> argv{kPython, "-c", script};
    argv.insert(argv.end(), args.begin(), args.end());
    return ziptest::runProcess(argv);
}

inline ziptest::ProcessResult runSshKeygen(const std::vector<std::string>& args)
{
    std::vector<std::string> argv{"ssh-keygen"};
    argv.insert(argv.end(), args.begin(), args.end());
    return ziptest::runProcess(argv);
}

} // namespace sshkeytest
