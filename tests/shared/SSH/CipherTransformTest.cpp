#include "shared/Common/CharConvert.h"
#include "shared/SSH/Cipher.h"
#include "shared/SSH/Mac.h"

#include "shared/Security/SSLUtils.h"
#include "tests/shared/Common/LogTestAppender.h"
#include "tests/shared/SSH/CipherTestSupport.h"
#include "tests/shared/Security/PythonRunner.h"

#include <gtest/gtest.h>

#include <openssl/hmac.h>

#include <string>
#include <vector>

namespace {

using CryptBytes = std::vector<std::uint8_t>;

CryptBytes filled(std::size_t size, std::uint8_t start)
{
    CryptBytes bytes(size);
    for (std::size_t i = 0; i < size; ++i)
        bytes[i] = static_cast<std::uint8_t>(start + 13 * i);
    return bytes;
}

std::string py(const CryptBytes& bytes)
{
    return "bytes.fromhex('" + pythonpeer::toHex(bytes) + "')";
}

std::string hexOf(const CryptBytes& bytes)
{
    return pythonpeer::toHex(bytes);
}

class CipherTransform : public ciphertest::ProvidersSuite {
protected:

    static std::shared_ptr<CCipher> keyed(const std::wstring& name, const CryptBytes& key, const CryptBytes& iv,
                                          int mode)
    {
        auto cipher = CCipher::create(name);
        if (!cipher || !cipher->init(key, iv, mode))
            return nullptr;
        return cipher;
    }

    logtest::LogCapture quiet{L"ssh"};
};


TEST_F(CipherTransform, BlockAndStreamCiphersCarryTheirStateFromPacketToPacket)
{
    const std::vector<std::wstring> names = {L"des",        L"3des-cbc",   L"blowfish-cbc", L"cast128-cbc",
                                             L"arcfour",    L"arcfour128", L"arcfour256",   L"aes128-cbc",
                                             L"aes192-cbc", L"aes256-cbc", L"aes128-ctr",   L"aes192-ctr",
                                             L"aes256-ctr"};
    const CryptBytes first = filled(32, 0x40);
    const CryptBytes second = filled(48, 0x90);
    std::string program = "from cryptography.hazmat.primitives.ciphers import Cipher, algorithms, modes\n";
    for (const std::wstring& name : names) {
        CCipherDef def;
        ASSERT_TRUE(CCipher::getDefinition(name, def));
        const std::string narrow = convert::WideToUtf8(name);
        const CryptBytes key = filled(def.keyLength, 0x11);
        const CryptBytes iv = filled(def.blockSize, 0xA0);
        program += "e = " + ciphertest::pythonEncryptor(narrow, py(key), py(iv)) + ".encryptor()\n";
        if (def.discardLength > 0)
            program += "e.update(bytes(" + std::to_string(def.discardLength) + "))\n";
        program += "print(e.update(" + py(first) + ").hex(), e.update(" + py(second) + ").hex())\n";
    }
    const std::vector<std::string> expected = pythonpeer::runLines(program);
    ASSERT_EQ(expected.size(), names.size());

    for (std::size_t i = 0; i < names.size(); ++i) {
        SCOPED_TRACE(convert::WideToUtf8(names[i]));
        CCipherDef def;
        ASSERT_TRUE(CCipher::getDefinition(names[i], def));
        const CryptBytes key = filled(def.keyLength, 0x11);
        const CryptBytes iv = filled(def.blockSize, 0xA0);
        auto encryptor = keyed(names[i], key, iv, CCipher::kEncrypt);
        auto decryptor = keyed(names[i], key, iv, CCipher::kDecrypt);
        ASSERT_NE(encryptor, nullptr);
        ASSERT_NE(decryptor, nullptr);
        CryptBytes sealedFirst(first.size());
        CryptBytes sealedSecond(second.size());
        ASSERT_TRUE(encryptor->crypt(sealedFirst.data(), first.data(), first.size(), 0, 0, 3));
        ASSERT_TRUE(encryptor->crypt(sealedSecond.data(), second.data(), second.size(), 0, 0, 4));
        EXPECT_EQ(hexOf(sealedFirst) + " " + hexOf(sealedSecond), expected[i]);

        CryptBytes openedFirst(first.size());
        CryptBytes openedSecond(second.size());
        ASSERT_TRUE(decryptor->crypt(openedFirst.data(), sealedFirst.data(), first.size(), 0, 0, 3));
        ASSERT_TRUE(decryptor->crypt(openedSecond.data(), sealedSecond.data(), second.size(), 0, 0, 4));
        EXPECT_EQ(openedFirst, first);
        EXPECT_EQ(openedSecond, second);
    }
}

TEST_F(CipherTransform, GcmSealsEachPacketUnderTheNextInvocation)
{
    for (const std::wstring name : {L"aes128-gcm@openssh.com", L"AEAD_AES_256_GCM"}) {
        SCOPED_TRACE(convert::WideToUtf8(name));
        CCipherDef def;
        ASSERT_TRUE(CCipher::getDefinition(name, def));
        const CryptBytes key = filled(def.keyLength, 0x21);
        const CryptBytes iv = {1, 2, 3, 4, 0, 0, 0, 0, 0, 0, 0, 0xFF};
        // Packet: 4 length bytes in the clear (authenticated), 32 bytes sealed.
        CryptBytes packet = {0, 0, 0, 32};
        const CryptBytes body = filled(32, 0x55);
        packet.insert(packet.end(), body.begin(), body.end());

        auto encryptor = keyed(name, key, iv, CCipher::kEncrypt);
        ASSERT_NE(encryptor, nullptr);
        CryptBytes first(packet.size() + 16);
        CryptBytes second(packet.size() + 16);
        ASSERT_TRUE(encryptor->crypt(first.data(), packet.data(), body.size(), 4, 16, 0));
        ASSERT_TRUE(encryptor->crypt(second.data(), packet.data(), body.size(), 4, 16, 1));
        EXPECT_NE(first, second) << "the invocation counter advances per packet";

        // RFC 5647: the 64-bit invocation counter is the IV's last 8 bytes.
        const std::string program =
            "from cryptography.hazmat.primitives.ciphers.aead import AESGCM\n"
            "g = AESGCM(" + py(key) + ")\n"
            "for n in (bytes([1,2,3,4,0,0,0,0,0,0,0,0xFF]), bytes([1,2,3,4,0,0,0,0,0,0,1,0])):\n"
            "    print((bytes([0,0,0,32]) + g.encrypt(n, " + py(body) + ", bytes([0,0,0,32]))).hex())\n";
        const std::vector<std::string> expected = pythonpeer::runLines(program);
        ASSERT_EQ(expected.size(), 2u);
        EXPECT_EQ(hexOf(first), expected[0]);
        EXPECT_EQ(hexOf(second), expected[1]);

        auto decryptor = keyed(name, key, iv, CCipher::kDecrypt);
        ASSERT_NE(decryptor, nullptr);
        CryptBytes opened(packet.size());
        ASSERT_TRUE(decryptor->crypt(opened.data(), first.data(), body.size(), 4, 16, 0));
        EXPECT_EQ(opened, packet);

        logtest::LogCapture log(L"ssh");
        CryptBytes tampered = second;
        tampered[10] ^= 0x01;
        EXPECT_FALSE(decryptor->crypt(opened.data(), tampered.data(), body.size(), 4, 16, 1));
        EXPECT_EQ(log.count(L"ERROR CCipher::crypt: Decryption integrity check failed"), 1u);
    }
}

TEST_F(CipherTransform, ChaChaPolySealsLengthAndPacketApartAndTagsBoth)
{
    const std::wstring name = L"chacha20-poly1305@openssh.com";
    const CryptBytes key = filled(64, 0x31);
    const std::uint32_t sequence = 7;
    CryptBytes packet = {0, 0, 0, 28};
    const CryptBytes body = filled(28, 0x66);
    packet.insert(packet.end(), body.begin(), body.end());

    auto encryptor = keyed(name, key, {}, CCipher::kEncrypt);
    ASSERT_NE(encryptor, nullptr);
    CryptBytes sealed(packet.size() + 16);
    // 28 is not a whole number of 8-byte blocks: refused.
    EXPECT_FALSE(encryptor->crypt(sealed.data(), packet.data(), body.size(), 4, 0, sequence));
    packet[3] = 32;
    const CryptBytes body32 = filled(32, 0x66);
    packet.resize(4);
    packet.insert(packet.end(), body32.begin(), body32.end());
    sealed.assign(packet.size() + 16, 0);
    ASSERT_TRUE(encryptor->crypt(sealed.data(), packet.data(), body32.size(), 4, 0, sequence));
    const auto [keyMade, polyKey] = encryptor->genChaChaPolyMacKey(sequence);
    ASSERT_TRUE(keyMade);
    auto poly = CMac::create(name);
    ASSERT_NE(poly, nullptr);
    ASSERT_TRUE(poly->init());
    poly->takeKey(polyKey);
    ASSERT_TRUE(poly->compute(sequence, sealed.data(), packet.size(), sealed.data() + packet.size(), 16));

    // OpenSSH PROTOCOL.chacha20poly1305, built from its parts: 64-bit
    // little-endian block counter and 64-bit big-endian sequence number.
    const std::string program =
        "from cryptography.hazmat.primitives.ciphers import Cipher, algorithms\n"
        "from cryptography.hazmat.primitives.poly1305 import Poly1305\n"
        "k = " + py(key) + "\n"
        "def stream(key, counter, data):\n"
        "    n = counter.to_bytes(8, 'little') + (7).to_bytes(8, 'big')\n"
        "    return Cipher(algorithms.ChaCha20(key, n), None).encryptor().update(data)\n"
        "head = stream(k[32:], 0, bytes([0,0,0,32]))\n"
        "body = stream(k[:32], 1, " + py(body32) + ")\n"
        "tag = Poly1305.generate_tag(stream(k[:32], 0, bytes(32)), head + body)\n"
        "print((head + body + tag).hex())\n";
    const std::vector<std::string> expected = pythonpeer::runLines(program);
    ASSERT_EQ(expected.size(), 1u);
    EXPECT_EQ(hexOf(sealed), expected[0]);

    auto decryptor = keyed(name, key, {}, CCipher::kDecrypt);
    ASSERT_NE(decryptor, nullptr);
    std::uint32_t length = 0;
    ASSERT_TRUE(decryptor->getChaChaLength(sequence, sealed.data(), length));
    EXPECT_EQ(length, 32u);
    CryptBytes opened(packet.size(), 0xEE);
    ASSERT_TRUE(decryptor->crypt(opened.data(), sealed.data(), length, 4, 0, sequence));
    EXPECT_EQ(opened, packet);
}

TEST_F(CipherTransform, KeyingRefusesShortKeysAndIvs)
{
    struct Case {
        std::wstring name;
        std::size_t keySize;
        std::size_t ivSize;
        bool keyed;
        std::wstring line; // the ERROR line, when refused
    };
    const std::vector<Case> cases = {
        {L"chacha20-poly1305@openssh.com", 63, 0, false,
         L"ERROR CCipher::init: CHACHA20_POLY1305 lacks required keydata: 63"},
        {L"chacha20-poly1305@openssh.com", 64, 0, true, L""},
        {L"aes256-ctr", 16, 16, false, L"ERROR CCipher::init: key length 16 is insufficient for aes256-ctr"},
        {L"aes128-cbc", 16, 8, false, L"ERROR CCipher::init: iv length 8 is insufficient for aes128-cbc"},
        {L"aes128-gcm@openssh.com", 16, 11, false,
         L"ERROR CCipher::init: iv length 11 is insufficient for aes128-gcm@openssh.com"},
        {L"aes128-gcm@openssh.com", 16, 12, true, L""},
        {L"des", 20, 8, true, L""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(convert::WideToUtf8(c.name) + " key " + std::to_string(c.keySize));
        logtest::LogCapture log(L"ssh", log4cxx::Level::getTrace());
        auto cipher = CCipher::create(c.name);
        ASSERT_NE(cipher, nullptr);
        EXPECT_EQ(cipher->init(filled(c.keySize, 1), filled(c.ivSize, 2), CCipher::kEncrypt), c.keyed);
        if (!c.line.empty()) {
            EXPECT_EQ(log.count(c.line), 1u);
        }
    }
}

TEST_F(CipherTransform, DesUsesTheFirstEightKeyBytesAndWarns)
{
    logtest::LogCapture log(L"ssh");
    const CryptBytes longKey = filled(20, 5);
    const CryptBytes shortKey(longKey.begin(), longKey.begin() + 8);
    const CryptBytes iv = filled(8, 9);
    auto fromLong = keyed(L"des", longKey, iv, CCipher::kEncrypt);
    auto fromShort = keyed(L"des", shortKey, iv, CCipher::kEncrypt);
    ASSERT_NE(fromLong, nullptr);
    ASSERT_NE(fromShort, nullptr);
    const CryptBytes data = filled(16, 3);
    CryptBytes a(16), b(16);
    ASSERT_TRUE(fromLong->crypt(a.data(), data.data(), 16, 0, 0, 0));
    ASSERT_TRUE(fromShort->crypt(b.data(), data.data(), 16, 0, 0, 0));
    EXPECT_EQ(a, b);
    EXPECT_EQ(log.count(L"WARN Warning: use of DES is strongly discouraged due to cryptographic weaknesses"), 2u);
}

TEST_F(CipherTransform, APartialBlockIsAFailure)
{
    logtest::LogCapture log(L"ssh");
    auto cbc = keyed(L"aes128-cbc", filled(16, 1), filled(16, 2), CCipher::kDecrypt);
    ASSERT_NE(cbc, nullptr);
    const CryptBytes data = filled(40, 3);
    CryptBytes out(40);
    EXPECT_FALSE(cbc->crypt(out.data(), data.data(), 40, 0, 0, 0));
    EXPECT_EQ(log.count(L"ERROR CCipher::crypt: Bad plaintext length 40"), 1u);
    auto unkeyed = CCipher::create(L"aes128-ctr");
    EXPECT_FALSE(unkeyed->crypt(out.data(), data.data(), 32, 0, 0, 0));
}

// HMAC of the sequence number (4 bytes big-endian) and the data, by
// OpenSSL's one-shot HMAC, cut to n bytes.
CryptBytes referenceHmac(const EVP_MD* digest, const CryptBytes& key, std::uint32_t sequence, const CryptBytes& data,
                         std::size_t n)
{
    CryptBytes input = {static_cast<std::uint8_t>(sequence >> 24), static_cast<std::uint8_t>(sequence >> 16),
                        static_cast<std::uint8_t>(sequence >> 8), static_cast<std::uint8_t>(sequence)};
    input.insert(input.end(), data.begin(), data.end());
    CryptBytes out(EVP_MAX_MD_SIZE);
    unsigned int length = 0;
    HMAC(digest, key.data(), static_cast<int>(key.size()), input.data(), input.size(), out.data(), &length);
    out.resize(n);
    return out;
}

TEST_F(CipherTransform, HmacsCoverTheSequenceNumberAndKeepTheirLength)
{
    const std::vector<std::wstring> names = {L"hmac-sha1",        L"hmac-sha1-96",     L"hmac-sha2-256",
                                             L"hmac-sha2-256-96", L"hmac-sha2-512",    L"hmac-sha2-512-96",
                                             L"hmac-md5",         L"hmac-md5-96",      L"hmac-ripemd160",
                                             L"hmac-ripemd160@openssh.com"};
    const CryptBytes data = filled(61, 0x20);
    for (const std::wstring& name : names) {
        SCOPED_TRACE(convert::WideToUtf8(name));
        auto mac = CMac::create(name);
        ASSERT_NE(mac, nullptr);
        const CryptBytes key = filled(mac->keyLength(), 0x61);
        ASSERT_TRUE(mac->setKey(key));
        // Exactly the bytes sent: no room for more (ASan sees any overrun).
        CryptBytes out(mac->macLength());
        ASSERT_TRUE(mac->compute(0x01020304, data.data(), data.size(), out.data(),
                                 static_cast<std::uint32_t>(out.size())));
        EXPECT_EQ(out, referenceHmac(mac->digest(), key, 0x01020304, data, mac->macLength()));
        CryptBytes wide(64);
        ASSERT_TRUE(mac->compute(0x01020304, data.data(), data.size(), wide.data(), 64));
        EXPECT_EQ(CryptBytes(wide.begin(), wide.begin() + mac->macLength()), out);
    }
}

TEST_F(CipherTransform, MacKeysAreCutOrPaddedToTheirLength)
{
    const CryptBytes data = filled(20, 1);
    auto longKeyed = CMac::create(L"hmac-sha1");
    const CryptBytes longKey = filled(40, 7);
    ASSERT_TRUE(longKeyed->setKey(longKey));
    EXPECT_EQ(longKeyed->key(), CryptBytes(longKey.begin(), longKey.begin() + 20));

    auto shortKeyed = CMac::create(L"hmac-sha1");
    const CryptBytes shortKey = filled(10, 7);
    ASSERT_TRUE(shortKeyed->setKey(shortKey));
    CryptBytes padded = shortKey;
    padded.resize(20, 0);
    EXPECT_EQ(shortKeyed->key(), padded);

    logtest::LogCapture log(L"ssh");
    CryptBytes out(16);
    EXPECT_FALSE(longKeyed->compute(0, data.data(), data.size(), out.data(), 16));
    EXPECT_EQ(log.count(L"ERROR MAC compute failed: MAC too long 20 16"), 1u);

    for (const std::wstring name : {L"none", L"aes128-gcm@openssh.com", L"chacha20-poly1305@openssh.com"})
        EXPECT_EQ(CMac::create(name)->macLength(), 0u) << convert::WideToUtf8(name);
}

} // namespace
