#pragma once
// What the cipher and MAC tests share: a suite fixture that loads OpenSSL's
// default and legacy providers (DES, Blowfish, CAST5 and RC4 live in the
// legacy one) and fills the cipher and MAC tables, and the Python
// encryptor of a non-authenticated cipher name for known answers.

#include "shared/SSH/Cipher.h"
#include "shared/SSH/Mac.h"
#include "shared/Security/SSLUtils.h"

#include <gtest/gtest.h>

#include <openssl/provider.h>

#include <string>

namespace ciphertest {

class ProvidersSuite : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        ASSERT_TRUE(CSSLUtils::initializeCrypto(L"/nonexistent-quillmar-folder"));
        defaultProvider() = OSSL_PROVIDER_load(nullptr, "default");
        legacyProvider() = OSSL_PROVIDER_load(nullptr, "legacy");
        CCipher::initDefinitions();
        CMac::initDefinitions();
    }
    static void TearDownTestSuite()
    {
        if (legacyProvider() != nullptr)
            OSSL_PROVIDER_unload(legacyProvider());
        if (defaultProvider() != nullptr)
            OSSL_PROVIDER_unload(defaultProvider());
        legacyProvider() = nullptr;
        defaultProvider() = nullptr;
    }

private:
    static OSSL_PROVIDER*& defaultProvider()
    {
        static OSSL_PROVIDER* provider = nullptr;
        return provider;
    }
    static OSSL_PROVIDER*& legacyProvider()
    {
        static OSSL_PROVIDER* provider = nullptr;
        return provider;
    }
};

// Python expression (module cryptography, "Cipher", "algorithms" and
// "modes" imported) of the encryptor for a cipher name; empty for "none"
// and the GCM names.
inline std::string pythonEncryptor(const std::string& name, const std::string& key, const std::string& iv)
{
    const std::string a = "algorithms.";
    if (name == "des" || name == "3des-cbc")
        return "Cipher(" + a + "TripleDES(" + key + "), modes.CBC(" + iv + "))";
    if (name == "blowfish-cbc")
        return "Cipher(" + a + "Blowfish(" + key + "), modes.CBC(" + iv + "))";
    if (name == "cast128-cbc")
        return "Cipher(" + a + "CAST5(" + key + "), modes.CBC(" + iv + "))";
    if (name.rfind("arcfour", 0) == 0)
        return "Cipher(" + a + "ARC4(" + key + "), None)";
    if (name.find("-cbc") != std::string::npos)
        return "Cipher(" + a + "AES(" + key + "), modes.CBC(" + iv + "))";
    if (name.find("-ctr") != std::string::npos)
        return "Cipher(" + a + "AES(" + key + "), modes.CTR(" + iv + "))";
    if (name.rfind("chacha20", 0) == 0)
        return "Cipher(" + a + "ChaCha20(" + key + ", " + iv + "), None)";
    return {};
}

} // namespace ciphertest
