#include "shared/Common/CharConvert.h"
#include "shared/SSH/Cipher.h"
#include "shared/SSH/Mac.h"
#include "shared/SSH/RsaSignaturePadding.h"

#include "shared/Security/SSLUtils.h"
#include "shared/Security/openssl_unique_ptr.h"
#include "tests/shared/SSH/CipherTestSupport.h"
#include "tests/shared/Security/PythonRunner.h"

#include <gtest/gtest.h>

#include <openssl/core_names.h>
#include <openssl/provider.h>

#include <string>
#include <thread>
#include <vector>

namespace {

using Bytes = std::vector<std::uint8_t>;

Bytes pattern(std::size_t size, std::uint8_t start)
{
    Bytes bytes(size);
    for (std::size_t i = 0; i < size; ++i)
        bytes[i] = static_cast<std::uint8_t>(start + 7 * i);
    return bytes;
}

std::string pyBytes(const Bytes& bytes)
{
    return "bytes.fromhex('" + pythonpeer::toHex(bytes) + "')";
}

class CipherMacDefinitions : public ciphertest::ProvidersSuite {};

// ------------------------------------------------------------- the tables

TEST_F(CipherMacDefinitions, TablesHoldEveryRowOnceAndRebuildingChangesNothing)
{
    EXPECT_TRUE(CCipher::initDefinitions());
    EXPECT_TRUE(CMac::initDefinitions());
    EXPECT_EQ(CCipher::definitionCount(), 19u);
    EXPECT_EQ(CCipher::aeadNameCount(), 5u);
    EXPECT_EQ(CMac::definitionCount(), 16u);
}

TEST_F(CipherMacDefinitions, CipherRowsCarryTheirSizes)
{
    const auto ctr = CCipher::create(L"aes128-ctr");
    ASSERT_NE(ctr, nullptr);
    const CCipherDef& def = ctr->definition();
    EXPECT_EQ(def.name, L"aes128-ctr");
    EXPECT_EQ(def.number, kCipherNumberSsh2);
    EXPECT_EQ(def.blockSize, 16u);
    EXPECT_EQ(def.keyLength, 16u);
    EXPECT_EQ(def.ivLength, 0u);
    EXPECT_EQ(def.authLength, 0u);
    EXPECT_EQ(def.discardLength, 0u);
    EXPECT_EQ(def.flags, 0u);
    EXPECT_FALSE(ctr->isNone());

    CCipherDef openssh;
    CCipherDef rfc;
    ASSERT_TRUE(CCipher::getDefinition(L"aes256-gcm@openssh.com", openssh));
    ASSERT_TRUE(CCipher::getDefinition(L"AEAD_AES_256_GCM", rfc));
    EXPECT_EQ(openssh.keyLength, 32u);
    EXPECT_EQ(openssh.ivLength, 12u);
    EXPECT_EQ(openssh.authLength, 16u);
    rfc.name = openssh.name;
    EXPECT_EQ(rfc, openssh) << "the two names of AES-256-GCM differ only in name";

    CCipherDef arcfour;
    ASSERT_TRUE(CCipher::getDefinition(L"arcfour", arcfour));
    EXPECT_EQ(arcfour.discardLength, 0u);
    for (const wchar_t* name : {L"arcfour128", L"arcfour256"}) {
        CCipherDef d;
        ASSERT_TRUE(CCipher::getDefinition(name, d));
        EXPECT_EQ(d.discardLength, 1536u);
    }

    const auto none = CCipher::create(L"none");
    ASSERT_NE(none, nullptr);
    EXPECT_TRUE(none->isNone());
    EXPECT_EQ(none->definition().blockSize, 8u);
    EXPECT_EQ(none->definition().keyLength, 0u);

    CCipherDef des;
    ASSERT_TRUE(CCipher::getDefinition(L"des", des));
    EXPECT_EQ(des.number, kCipherNumberDes);
    EXPECT_EQ(des.securityBits, 56u);

    CCipherDef chacha;
    ASSERT_TRUE(CCipher::getDefinition(L"chacha20-poly1305@openssh.com", chacha));
    EXPECT_EQ(chacha.blockSize, 8u);
    EXPECT_EQ(chacha.keyLength, 64u);
    EXPECT_EQ(chacha.flags, kCipherFlagChaChaPoly);
}

TEST_F(CipherMacDefinitions, NamesMatchExactly)
{
    EXPECT_EQ(CCipher::create(L"AES128-CTR"), nullptr);
    EXPECT_EQ(CCipher::create(L"aes128-gcm"), nullptr);
    EXPECT_EQ(CCipher::create(L"aes128-ctr "), nullptr);
    EXPECT_EQ(CMac::create(L"hmac-sha2-256-etm@openssh.com"), nullptr);
    EXPECT_EQ(CMac::create(L"HMAC-SHA1"), nullptr);

    CCipherDef untouched;
    untouched.name = L"kept";
    EXPECT_FALSE(CCipher::getDefinition(L"AES128-CTR", untouched));
    EXPECT_EQ(untouched.name, L"kept");

    EXPECT_TRUE(CCipher::isAead(L"chacha20-poly1305@openssh.com"));
    EXPECT_TRUE(CCipher::isAead(L"AEAD_AES_128_GCM"));
    EXPECT_FALSE(CCipher::isAead(L"aes128-ctr"));
    EXPECT_FALSE(CCipher::isAead(L"hmac-sha1"));
    EXPECT_FALSE(CCipher::isAead(L"aead_aes_128_gcm"));
}

TEST_F(CipherMacDefinitions, MacObjectsTakeLengthsFromTheDigest)
{
    struct Case {
        const wchar_t* name;
        std::uint32_t keyLength;
        std::uint32_t macLength;
        std::int32_t type;
    };
    const std::vector<Case> cases = {
        {L"none", 0, 0, kMacTypeHmac},
        {L"hmac-sha1", 20, 20, kMacTypeHmac},
        {L"hmac-sha1-96", 20, 12, kMacTypeHmac},
        {L"hmac-sha2-256", 32, 32, kMacTypeHmac},
        {L"hmac-sha2-512-96", 64, 12, kMacTypeHmac},
        {L"hmac-md5", 16, 16, kMacTypeHmac},
        {L"hmac-md5-96", 16, 12, kMacTypeHmac},
        {L"hmac-ripemd160@openssh.com", 20, 20, kMacTypeHmac},
        {L"AEAD_AES_128_GCM", 0, 0, kMacTypeHmac},
        {L"chacha20-poly1305@openssh.com", 0, 0, kMacTypePoly1305},
    };
    for (const Case& c : cases) {
        const auto mac = CMac::create(c.name);
        ASSERT_NE(mac, nullptr) << convert::WideToUtf8(c.name);
        EXPECT_EQ(mac->name(), c.name);
        EXPECT_EQ(mac->keyLength(), c.keyLength) << convert::WideToUtf8(c.name);
        EXPECT_EQ(mac->macLength(), c.macLength) << convert::WideToUtf8(c.name);
        EXPECT_EQ(mac->type(), c.type) << convert::WideToUtf8(c.name);
        EXPECT_NE(mac->digest(), nullptr) << convert::WideToUtf8(c.name);
    }
    // A definition built with a digest takes the digest's size whatever
    // lengths it was given.
    const CMacDef built(L"x", kMacTypeHmac, EVP_sha384, 0, 1, 2);
    EXPECT_EQ(built.keyLength, 48);
    EXPECT_EQ(built.macLength, 48);
}

// ------------------------------------------------------------- known answers

struct CipherVector {
    std::string name;
    Bytes key;
    Bytes iv;
    Bytes plaintext;
    std::string python; // prints the expected ciphertext (and tag) as hex
};


// Encrypts with the row's OpenSSL cipher: the discard bytes first, then the
// plaintext; GCM rows append their tag.
Bytes encryptWithDefinition(const CCipherDef& def, const Bytes& key, const Bytes& iv, const Bytes& plaintext)
{
    const EVP_CIPHER* cipher = def.evpCipher();
    const openssl_unique_ptr<EVP_CIPHER_CTX> ctx(EVP_CIPHER_CTX_new());
    if (cipher == nullptr || !ctx)
        return {};
    const bool gcm = def.authLength > 0 && (def.flags & kCipherFlagChaChaPoly) == 0;
    if (EVP_EncryptInit_ex(ctx.get(), cipher, nullptr, nullptr, nullptr) != 1)
        return {};
    if (gcm && EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_IVLEN, static_cast<int>(iv.size()), nullptr) != 1)
        return {};
    // Variable-length ciphers (RC4, Blowfish) take the row's key length; the
    // null cipher keeps its length of 0 and ignores the key.
    if (EVP_CIPHER_CTX_get_key_length(ctx.get()) > 0 &&
        EVP_CIPHER_CTX_set_key_length(ctx.get(), static_cast<int>(key.size())) != 1)
        return {};
    if (EVP_EncryptInit_ex(ctx.get(), nullptr, nullptr, key.data(), iv.empty() ? nullptr : iv.data()) != 1)
        return {};
    EVP_CIPHER_CTX_set_padding(ctx.get(), 0);
    int length = 0;
    if (def.discardLength > 0) {
        Bytes junk(def.discardLength + 32);
        const Bytes zeros(def.discardLength, 0);
        if (EVP_EncryptUpdate(ctx.get(), junk.data(), &length, zeros.data(), static_cast<int>(zeros.size())) != 1)
            return {};
    }
    Bytes out(plaintext.size() + 32);
    if (EVP_EncryptUpdate(ctx.get(), out.data(), &length, plaintext.data(), static_cast<int>(plaintext.size())) != 1)
        return {};
    int tail = 0;
    if (EVP_EncryptFinal_ex(ctx.get(), out.data() + length, &tail) != 1)
        return {};
    out.resize(static_cast<std::size_t>(length + tail));
    if (gcm) {
        Bytes tag(def.authLength);
        if (EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_GET_TAG, static_cast<int>(tag.size()), tag.data()) != 1)
            return {};
        out.insert(out.end(), tag.begin(), tag.end());
    }
    return out;
}

std::vector<CipherVector> cipherVectors()
{
    const std::vector<std::wstring> names = {
        L"des", L"3des-cbc", L"blowfish-cbc", L"cast128-cbc", L"arcfour", L"arcfour128", L"arcfour256",
        L"aes128-cbc", L"aes192-cbc", L"aes256-cbc", L"aes128-ctr", L"aes192-ctr", L"aes256-ctr",
        L"aes128-gcm@openssh.com", L"AEAD_AES_128_GCM", L"aes256-gcm@openssh.com", L"AEAD_AES_256_GCM",
        L"chacha20-poly1305@openssh.com",
    };
    std::vector<CipherVector> vectors;
    for (const std::wstring& wide : names) {
        CCipherDef def;
        if (!CCipher::getDefinition(wide, def))
            continue;
        CipherVector v;
        v.name = convert::WideToUtf8(wide);
        v.key = pattern(def.keyLength, 0x11);
        v.plaintext = pattern(48, 0x40);
        const bool chacha = (def.flags & kCipherFlagChaChaPoly) != 0;
        if (chacha) {
            // The payload instance: the first 32 key bytes, and OpenSSL's
            // 16-byte IV of a 32-bit little-endian counter and a 96-bit nonce.
            v.key.resize(32);
            v.iv = {1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 42};
        } else if (def.ivLength > 0) {
            v.iv = pattern(def.ivLength, 0xA0);
        } else if ((def.flags & kCipherFlagCbc) != 0 || v.name.find("-ctr") != std::string::npos) {
            v.iv = pattern(def.blockSize, 0xA0);
        }
        const std::string key = pyBytes(v.key);
        const std::string iv = pyBytes(v.iv);
        const std::string pt = pyBytes(v.plaintext);
        if (def.authLength > 0 && !chacha) {
            v.python = "print(AESGCM(" + key + ").encrypt(" + iv + ", " + pt + ", None).hex())\n";
        } else {
            v.python = "e = " + ciphertest::pythonEncryptor(v.name, key, iv) + ".encryptor()\n";
            if (def.discardLength > 0)
                v.python += "e.update(bytes(" + std::to_string(def.discardLength) + "))\n";
            v.python += "print((e.update(" + pt + ") + e.finalize()).hex())\n";
        }
        vectors.push_back(v);
    }
    return vectors;
}

TEST_F(CipherMacDefinitions, EveryCipherRowEncryptsAKnownAnswerVector)
{
    const std::vector<CipherVector> vectors = cipherVectors();
    ASSERT_EQ(vectors.size(), 18u);
    std::string program = "from cryptography.hazmat.primitives.ciphers import Cipher, algorithms, modes\n"
                          "from cryptography.hazmat.primitives.ciphers.aead import AESGCM\n";
    for (const CipherVector& v : vectors)
        program += v.python;
    const std::vector<std::string> expected = pythonpeer::runLines(program);
    ASSERT_EQ(expected.size(), vectors.size());

    for (std::size_t i = 0; i < vectors.size(); ++i) {
        const CipherVector& v = vectors[i];
        CCipherDef def;
        ASSERT_TRUE(CCipher::getDefinition(std::wstring(v.name.begin(), v.name.end()), def));
        const Bytes ours = encryptWithDefinition(def, v.key, v.iv, v.plaintext);
        EXPECT_EQ(pythonpeer::toHex(ours), expected[i]) << v.name;
    }

    // The null cipher passes data through unchanged.
    CCipherDef none;
    ASSERT_TRUE(CCipher::getDefinition(L"none", none));
    const Bytes data = pattern(24, 3);
    EXPECT_EQ(encryptWithDefinition(none, Bytes(8, 0), Bytes(8, 0), data), data);
}

// HMAC (or Poly1305) of the row's digest over data, cut to the MAC object's
// length.
Bytes macWithDefinition(const CMac& mac, const Bytes& key, const Bytes& data)
{
    const char* algorithm = mac.type() == kMacTypePoly1305 ? "POLY1305" : "HMAC";
    const openssl_unique_ptr<EVP_MAC> fetched(EVP_MAC_fetch(nullptr, algorithm, nullptr));
    if (!fetched)
        return {};
    const openssl_unique_ptr<EVP_MAC_CTX> ctx(EVP_MAC_CTX_new(fetched.get()));
    std::string digestName = EVP_MD_get0_name(mac.digest());
    OSSL_PARAM params[2] = {OSSL_PARAM_construct_end(), OSSL_PARAM_construct_end()};
    if (mac.type() == kMacTypeHmac)
        params[0] = OSSL_PARAM_construct_utf8_string(OSSL_MAC_PARAM_DIGEST, digestName.data(), 0);
    if (!ctx || EVP_MAC_init(ctx.get(), key.data(), key.size(), params) != 1 ||
        EVP_MAC_update(ctx.get(), data.data(), data.size()) != 1)
        return {};
    Bytes out(EVP_MAX_MD_SIZE);
    std::size_t length = 0;
    if (EVP_MAC_final(ctx.get(), out.data(), &length, out.size()) != 1)
        return {};
    out.resize(mac.type() == kMacTypePoly1305 ? length : mac.macLength());
    return out;
}

TEST_F(CipherMacDefinitions, EveryMacRowComputesAKnownAnswerVector)
{
    struct Vector {
        std::wstring name;
        const char* pythonDigest; // nullptr for Poly1305
    };
    const std::vector<Vector> rows = {
        {L"hmac-sha1", "sha1"},           {L"hmac-sha1-96", "sha1"},         {L"hmac-sha2-256", "sha256"},
        {L"hmac-sha2-256-96", "sha256"},  {L"hmac-sha2-512", "sha512"},      {L"hmac-sha2-512-96", "sha512"},
        {L"hmac-md5", "md5"},             {L"hmac-md5-96", "md5"},           {L"hmac-ripemd160", "ripemd160"},
        {L"hmac-ripemd160@openssh.com", "ripemd160"}, {L"chacha20-poly1305@openssh.com", nullptr},
    };
    // The MAC input of a packet: the sequence number, big-endian, then the
    // packet.
    Bytes data = {0x00, 0x00, 0x01, 0x02};
    const Bytes packet = pattern(61, 0x20);
    data.insert(data.end(), packet.begin(), packet.end());

    std::string program = "import hmac\nfrom cryptography.hazmat.primitives.poly1305 import Poly1305\n";
    std::vector<Bytes> keys;
    for (const Vector& row : rows) {
        const auto mac = CMac::create(row.name);
        ASSERT_NE(mac, nullptr);
        // Poly1305 is keyed per packet with 32 bytes the cipher derives.
        const Bytes key = pattern(row.pythonDigest != nullptr ? mac->keyLength() : 32, 0x61);
        keys.push_back(key);
        if (row.pythonDigest != nullptr)
            program += "print(hmac.new(" + pyBytes(key) + ", " + pyBytes(data) + ", '" + row.pythonDigest +
                       "').digest()[:" + std::to_string(mac->macLength()) + "].hex())\n";
        else
            program += "print(Poly1305.generate_tag(" + pyBytes(key) + ", " + pyBytes(data) + ").hex())\n";
    }
    const std::vector<std::string> expected = pythonpeer::runLines(program);
    ASSERT_EQ(expected.size(), rows.size());
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const auto mac = CMac::create(rows[i].name);
        EXPECT_EQ(pythonpeer::toHex(macWithDefinition(*mac, keys[i], data)), expected[i]) << convert::WideToUtf8(rows[i].name);
    }
}

// ------------------------------------------------------------- RSA padding switch

TEST(RsaSignaturePadding, SwitchIsOffAtStartAndFollowsTheLastSetting)
{
    EXPECT_FALSE(getCheckSignaturePaddingOnRSA());
    setCheckSignaturePaddingOnRSA(true);
    EXPECT_TRUE(getCheckSignaturePaddingOnRSA());

    // Writers and readers on several threads: every read sees a value that
    // was written, and the last write stands.
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([t] {
            for (int i = 0; i < 1000; ++i) {
                setCheckSignaturePaddingOnRSA((i + t) % 2 == 0);
                (void)getCheckSignaturePaddingOnRSA();
            }
        });
    for (auto& thread : threads)
        thread.join();
    setCheckSignaturePaddingOnRSA(false);
    EXPECT_FALSE(getCheckSignaturePaddingOnRSA());
}

} // namespace
