#include "shared/SSH/RsaSignaturePadding.h"
#include "shared/SSH/SshUtils.h"

#include "shared/Security/Buffer.h"
#include "tests/shared/Common/LogTestAppender.h"
#include "tests/shared/SSH/CipherTestSupport.h"
#include "tests/shared/SSH/SshKeyTestSupport.h"

#include <gtest/gtest.h>

#include <openssl/core_names.h>
#include <openssl/evp.h>
#include <openssl/rsa.h>

#include <string>
#include <vector>

namespace {

using SigBytes = CSshUtils::Bytes;

openssl_unique_ptr<EVP_PKEY> newKey(const char* type, const char* curve = nullptr)
{
    if (curve != nullptr)
        return sshkeytest::generateKey(type, curve);
    if (std::string(type) == "RSA")
        return sshkeytest::generateRsaKey(1024);
    return sshkeytest::generateKey(type);
}

class SshSignatures : public ciphertest::ProvidersSuite {
protected:
    logtest::LogCapture log{L"ssh"};
};

TEST_F(SshSignatures, EveryHostKeyTypeSignsInItsSshLayoutAndVerifies)
{
    struct Case {
        const char* label;
        openssl_unique_ptr<EVP_PKEY> key;
        const EVP_MD* md;
    };
    std::vector<Case> cases;
    cases.push_back({"rsa-sha2-256", newKey("RSA"), EVP_sha256()});
    cases.push_back({"rsa-sha2-512", newKey("RSA"), EVP_sha512()});
    cases.push_back({"ecdsa-sha2-nistp256", newKey("EC", "P-256"), EVP_sha256()});
    cases.push_back({"ecdsa-sha2-nistp521", newKey("EC", "P-521"), EVP_sha512()});
    cases.push_back({"ssh-ed25519", newKey("ED25519"), EVP_md_null()});
    cases.push_back({"ssh-ed448", newKey("ED448"), EVP_md_null()});
    cases.push_back({"ssh-dss", sshkeytest::generateDsaKey(), EVP_sha1()});
    const SigBytes data(100, 0x61);
    for (Case& c : cases) {
        SCOPED_TRACE(c.label);
        ASSERT_NE(c.key, nullptr);
        SigBytes signature;
        ASSERT_TRUE(CSshUtils::signData(data, signature, c.md, c.key.get()));
        const int type = EVP_PKEY_get_base_id(c.key.get());
        if (type == EVP_PKEY_DSA) {
            EXPECT_EQ(signature.size(), 40u);
        } else if (type == EVP_PKEY_EC) {
            // mpint r, mpint s: both read back and nothing else.
            openssl_unique_ptr<BIGNUM> r(BN_new()), s(BN_new());
            std::uint64_t at = CBuffer::getMpint(signature, 0, r.get());
            at = CBuffer::getMpint(signature, at, s.get());
            EXPECT_EQ(at, signature.size());
        } else if (type == EVP_PKEY_ED25519) {
            EXPECT_EQ(signature.size(), 64u);
        } else if (type == EVP_PKEY_ED448) {
            EXPECT_EQ(signature.size(), 114u);
        } else {
            EXPECT_EQ(signature.size(), static_cast<std::size_t>(EVP_PKEY_get_size(c.key.get())));
        }
        EXPECT_TRUE(CSshUtils::verifySignature(data.data(), static_cast<std::uint32_t>(data.size()), signature.data(),
                                               static_cast<std::uint32_t>(signature.size()), c.md, c.key.get()));
        SigBytes other = data;
        other[0] ^= 1;
        EXPECT_FALSE(CSshUtils::verifySignature(other.data(), static_cast<std::uint32_t>(other.size()),
                                                signature.data(), static_cast<std::uint32_t>(signature.size()), c.md,
                                                c.key.get()));
    }
}

TEST_F(SshSignatures, AShortRsaSignatureIsPaddedOnlyWhenTheSettingSaysSo)
{
    const auto key = newKey("RSA");
    ASSERT_NE(key, nullptr);
    // Find data whose signature starts with a zero byte, as a client that
    // drops it would send it one byte short.
    SigBytes data(16, 0);
    SigBytes signature;
    for (std::uint32_t i = 0; i < 5000; ++i) {
        data[0] = static_cast<std::uint8_t>(i);
        data[1] = static_cast<std::uint8_t>(i >> 8);
        ASSERT_TRUE(CSshUtils::signData(data, signature, EVP_sha256(), key.get()));
        if (signature[0] == 0)
            break;
    }
    ASSERT_EQ(signature[0], 0) << "no signature with a leading zero found";
    const SigBytes shortened(signature.begin() + 1, signature.end());
    const bool before = getCheckSignaturePaddingOnRSA();
    setCheckSignaturePaddingOnRSA(true);
    EXPECT_TRUE(CSshUtils::verifySignature(data.data(), 16, shortened.data(),
                                           static_cast<std::uint32_t>(shortened.size()), EVP_sha256(), key.get()));
    setCheckSignaturePaddingOnRSA(false);
    EXPECT_FALSE(CSshUtils::verifySignature(data.data(), 16, shortened.data(),
                                            static_cast<std::uint32_t>(shortened.size()), EVP_sha256(), key.get()));
    setCheckSignaturePaddingOnRSA(before);
}

TEST_F(SshSignatures, WrongLengthsAndUnsupportedKeysAreRefused)
{
    const auto dsa = sshkeytest::generateDsaKey();
    ASSERT_NE(dsa, nullptr);
    const SigBytes data(10, 1);
    const SigBytes tooLong(41, 7);
    EXPECT_FALSE(CSshUtils::verifySignature(data.data(), 10, tooLong.data(), 41, EVP_sha1(), dsa.get()));
    EXPECT_EQ(log.count(L"ERROR verifySignatureDSA: Bad signature length 41 != 40"), 1u);

    const openssl_unique_ptr<EVP_PKEY_CTX> pssContext(EVP_PKEY_CTX_new_from_name(nullptr, "RSA-PSS", nullptr));
    EVP_PKEY* pssKey = nullptr;
    ASSERT_TRUE(pssContext && EVP_PKEY_keygen_init(pssContext.get()) == 1 &&
                EVP_PKEY_CTX_set_rsa_keygen_bits(pssContext.get(), 1024) == 1 &&
                EVP_PKEY_keygen(pssContext.get(), &pssKey) == 1);
    const openssl_unique_ptr<EVP_PKEY> pss(pssKey);
    ASSERT_NE(pss, nullptr);
    SigBytes signature;
    EXPECT_FALSE(CSshUtils::signData(data, signature, EVP_sha256(), pss.get()));
    EXPECT_FALSE(CSshUtils::verifySignature(data.data(), 10, tooLong.data(), 41, EVP_sha256(), pss.get()));
    EXPECT_FALSE(CSshUtils::verifySignature(data.data(), 10, tooLong.data(), 41, EVP_sha256(), nullptr));
    EXPECT_EQ(log.count(L"ERROR Error validating signature: Public key was null"), 1u);

    SigBytes digest;
    ASSERT_TRUE(CSshUtils::digestData(data, EVP_sha256(), digest));
    EXPECT_EQ(digest.size(), 32u);
}

} // namespace
