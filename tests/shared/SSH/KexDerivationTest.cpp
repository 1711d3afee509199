#include "shared/SSH/Kex.h"

#include "tests/shared/Common/LogTestAppender.h"
#include "tests/shared/SSH/CipherTestSupport.h"
#include "tests/shared/Security/PythonRunner.h"

#include <gtest/gtest.h>

#include <openssl/bn.h>

#include <string>
#include <vector>

namespace {

using KexBytes = CKex::Bytes;

class KexDerivation : public ciphertest::ProvidersSuite {
protected:
    static CSshAlgorithmMatcher negotiated(const std::wstring& kex, const std::wstring& cipher, const std::wstring& mac)
    {
        CSshAlgorithmMatcher matcher;
        matcher.keyExchange = kex;
        matcher.hostKey = L"ssh-ed25519";
        matcher.encryptionClientToServer = matcher.encryptionServerToClient = cipher;
        matcher.macClientToServer = matcher.macServerToClient = mac;
        return matcher;
    }
    logtest::LogCapture log{L"server.user.ssh"};
};

CBigNum secretOf(const char* hex)
{
    BIGNUM* number = nullptr;
    BN_hex2bn(&number, hex);
    CBigNum secret;
    secret = number;
    BN_free(number);
    return secret;
}

TEST_F(KexDerivation, KeysFollowRfc4253AndCoverTheLargestNeed)
{
    struct Case {
        std::wstring kex;
        std::wstring cipher;
        std::wstring mac;
        const char* pythonHash;
        std::size_t keySize;
    };
    const std::vector<Case> cases = {
        {L"curve25519-sha256", L"chacha20-poly1305@openssh.com", L"chacha20-poly1305@openssh.com", "sha256", 64},
        {L"diffie-hellman-group14-sha1", L"aes256-ctr", L"hmac-sha1", "sha1", 40},
        {L"diffie-hellman-group16-sha512", L"aes128-ctr", L"hmac-sha2-256", "sha512", 64},
        {L"ecdh-sha2-nistp384", L"aes256-gcm@openssh.com", L"aes256-gcm@openssh.com", "sha384", 48},
    };
    // A secret whose top bit is set, so its mpint has a leading zero byte.
    const char* secretHex = "F1E2D3C4B5A697887766554433221100FFEEDDCCBBAA9988";
    const CBigNum secret = secretOf(secretHex);
    const KexBytes hash(32, 0x5C);
    const KexBytes session(32, 0xA3);
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.kex.begin(), c.kex.end()));
        CKex kex;
        ASSERT_TRUE(kex.initialize(negotiated(c.kex, c.cipher, c.mac)));
        kex.sessionId = std::make_shared<KexBytes>(session);
        ASSERT_TRUE(kex.deriveKeys(hash, secret));
        for (const KexBytes& key : kex.derivedKeys)
            EXPECT_EQ(key.size(), c.keySize);

        const std::string program =
            "import hashlib\n"
            "k = int('" + std::string(secretHex) + "', 16)\n"
            "b = k.to_bytes((k.bit_length() + 8) // 8, 'big')\n"
            "K = len(b).to_bytes(4, 'big') + b\n"
            "H = " "bytes.fromhex('" + pythonpeer::toHex(hash) + "')\n"
            "S = bytes.fromhex('" + pythonpeer::toHex(session) + "')\n"
            "for letter in b'ABCDEF':\n"
            "    key = hashlib." + c.pythonHash + "(K + H + bytes([letter]) + S).digest()\n"
            "    while len(key) < " + std::to_string(c.keySize) + ":\n"
            "        key += hashlib." + c.pythonHash + "(K + H + key).digest()\n"
            "    print(key.hex())\n";
        const std::vector<std::string> expected = pythonpeer::runLines(program);
        ASSERT_EQ(expected.size(), 6u);
        for (std::size_t i = 0; i < 6; ++i)
            EXPECT_EQ(pythonpeer::toHex(kex.derivedKeys[i]), expected[i]) << static_cast<char>('A' + i);
    }
}

TEST_F(KexDerivation, TheDerivedKeysKeyThePreparedCiphersAndMacs)
{
    CKex kex;
    ASSERT_TRUE(kex.initialize(negotiated(L"curve25519-sha256@libssh.org", L"aes128-ctr", L"hmac-sha2-256")));
    EXPECT_EQ(kex.kexType, KeyExchangeType::Curve25519Sha256);
    EXPECT_EQ(kex.hostKeyType, EVP_PKEY_ED25519);
    EXPECT_EQ(kex.keyMaterialLength, 32u);
    kex.sessionId = std::make_shared<KexBytes>(32, 1);
    ASSERT_TRUE(kex.deriveKeys(KexBytes(32, 2), secretOf("1234")));

    // What the server sends (D, B, F) the client reads with the same keys.
    auto clientReader = CCipher::create(L"aes128-ctr");
    ASSERT_TRUE(clientReader->init(kex.derivedKeys[3], kex.derivedKeys[1], CCipher::kDecrypt));
    const KexBytes data(32, 0x42);
    KexBytes sealed(32), opened(32);
    ASSERT_TRUE(kex.cipherServerToClient->crypt(sealed.data(), data.data(), 32, 0, 0, 0));
    ASSERT_TRUE(clientReader->crypt(opened.data(), sealed.data(), 32, 0, 0, 0));
    EXPECT_EQ(opened, data);
    EXPECT_EQ(kex.macServerToClient->key(), KexBytes(kex.derivedKeys[5].begin(), kex.derivedKeys[5].begin() + 32));
    EXPECT_EQ(kex.cipherClientToServer->mode(), CCipher::kDecrypt);
}

TEST_F(KexDerivation, AnUnknownMethodIsRefusedAndGroupsOutliveAMethodChange)
{
    CKex kex;
    ASSERT_TRUE(kex.initialize(negotiated(L"diffie-hellman-group14-sha256", L"aes128-ctr", L"hmac-sha1")));
    ASSERT_NE(kex.dhParameters, nullptr);
    const auto group = kex.dhParameters;
    ASSERT_TRUE(kex.initialize(negotiated(L"ecdh-sha2-nistp256", L"aes128-ctr", L"hmac-sha1")));
    EXPECT_EQ(kex.dhParameters, group);
    EXPECT_EQ(kex.kexType, KeyExchangeType::EcdhNistp256);

    EXPECT_FALSE(kex.initialize(negotiated(L"kex-strict-s-v00@openssh.com", L"aes128-ctr", L"hmac-sha1")));
    EXPECT_EQ(log.count(L"ERROR Unrecognized key exchange algorithm 'kex-strict-s-v00@openssh.com'"), 1u);
    EXPECT_EQ(kex.kexType, KeyExchangeType::EcdhNistp256) << "kept from the exchange before";

    kex.readCrypto.initNone();
    kex.writeCrypto.initNone();
    EXPECT_EQ(kex.describeProtections(), L"C2S: none, none, S2C: none, none");
}

} // namespace
