#include "shared/SSH/SshKeySerializer.h"

#include "shared/Common/CharConvert.h"
#include "shared/Security/Buffer.h"
#include "tests/shared/Common/LogTestAppender.h"
#include "tests/shared/SSH/SshKeyTestSupport.h"

#include <gtest/gtest.h>

#include <openssl/core_names.h>
#include <openssl/param_build.h>
#include <openssl/x509.h>

#include <cstring>

using namespace sshkeytest;

namespace {

constexpr int kDebug = 10000; // log4cxx DEBUG

class SshKeyBlobTest : public ::testing::Test {
protected:
    void SetUp() override { startCrypto(); }
};

std::unique_ptr<CX509Cert> holderOf(EVP_PKEY* key)
{
    return CSSLUtils::certificateFromPublicKey(key);
}

Bytes blobOf(EVP_PKEY* key, const std::wstring& algorithm = L"")
{
    auto holder = holderOf(key);
    Bytes blob;
    EXPECT_TRUE(CSshKeySerializer::putSshKeyToBuffer(blob, holder->get(), algorithm));
    return blob;
}

std::string text(const Bytes& bytes)
{
    return std::string(bytes.begin(), bytes.end());
}

std::unique_ptr<CSslPKey> readBlob(const Bytes& blob, const std::string& algorithm = "")
{
    return CSshKeySerializer::getSshKeyFromString(algorithm, text(blob));
}

std::string derOf(X509* cert)
{
    unsigned char* der = nullptr;
    const int length = i2d_X509(cert, &der);
    std::string out(reinterpret_cast<char*>(der), static_cast<std::size_t>(length));
    OPENSSL_free(der);
    return out;
}

TEST_F(SshKeyBlobTest, Ed25519BlobLayoutAndRoundTrip)
{
    auto key = generateKey("ED25519");
    const Bytes blob = blobOf(key.get());
    ASSERT_EQ(blob.size(), 51u);
    const Bytes head{0, 0, 0, 11, 's', 's', 'h', '-', 'e', 'd', '2', '5', '5', '1', '9', 0, 0, 0, 32};
    EXPECT_TRUE(std::equal(head.begin(), head.end(), blob.begin()));

    auto readBack = readBlob(blob);
    ASSERT_TRUE(readBack);
    EXPECT_EQ(EVP_PKEY_eq(readBack->get(), key.get()), 1);
}

TEST_F(SshKeyBlobTest, EveryKeyTypeRoundTripsThroughItsBlob)
{
    struct Row {
        const char* label;
        openssl_unique_ptr<EVP_PKEY> key;
        const char* typeName;
    };
    Row rows[] = {
        {"RSA", generateRsaKey(2048), "ssh-rsa"},
        {"P-256", generateKey("EC", "P-256"), "ecdsa-sha2-nistp256"},
        {"P-384", generateKey("EC", "P-384"), "ecdsa-sha2-nistp384"},
        {"P-521", generateKey("EC", "P-521"), "ecdsa-sha2-nistp521"},
        {"Ed25519", generateKey("ED25519"), "ssh-ed25519"},
        {"Ed448", generateKey("ED448"), "ssh-ed448"},
        {"DSA", generateDsaKey(), "ssh-dss"},
    };
    for (Row& row : rows) {
        SCOPED_TRACE(row.label);
        ASSERT_TRUE(row.key);
        const Bytes blob = blobOf(row.key.get());
        std::string typeName;
        ASSERT_NE(CBuffer::getString(blob, 0, typeName, false), CBuffer::kFailed);
        EXPECT_EQ(typeName, row.typeName);
        auto readBack = readBlob(blob);
        ASSERT_TRUE(readBack);
        EXPECT_EQ(EVP_PKEY_eq(readBack->get(), row.key.get()), 1);
        // Trailing bytes after the last field are ignored.
        Bytes longer = blob;
        longer.push_back(0x55);
        auto again = readBlob(longer);
        ASSERT_TRUE(again);
        EXPECT_EQ(EVP_PKEY_eq(again->get(), row.key.get()), 1);
    }
}

TEST_F(SshKeyBlobTest, RsaUnderRsaSha2AlgorithmsIsStillWrittenAsSshRsa)
{
    auto key = generateRsaKey(2048);
    const Bytes plain = blobOf(key.get());
    EXPECT_EQ(blobOf(key.get(), L"rsa-sha2-512"), plain);
    EXPECT_EQ(blobOf(key.get(), L"rsa-sha2-256"), plain);

    // A blob named "rsa-sha2-256" with RSA fields reads as that key.
    Bytes renamed;
    CBuffer::putString(renamed, "rsa-sha2-256");
    std::string typeName;
    const std::uint64_t after = CBuffer::getString(plain, 0, typeName, false);
    renamed.insert(renamed.end(), plain.begin() + static_cast<std::ptrdiff_t>(after), plain.end());
    auto readBack = readBlob(renamed);
    ASSERT_TRUE(readBack);
    EXPECT_EQ(EVP_PKEY_eq(readBack->get(), key.get()), 1);
}

TEST_F(SshKeyBlobTest, MalformedBlobsAreRefusedWithTheirMessage)
{
    auto rsa = generateRsaKey(2048);
    auto e = openssl_unique_ptr<BIGNUM>();
    {
        BIGNUM* value = nullptr;
        ASSERT_EQ(EVP_PKEY_get_bn_param(rsa.get(), OSSL_PKEY_PARAM_RSA_E, &value), 1);
        e.reset(value);
    }
    Bytes rsaWithoutN;
    CBuffer::putString(rsaWithoutN, "ssh-rsa");
    CBuffer::putMpint(rsaWithoutN, e.get());

    auto ed = generateKey("ED25519");
    Bytes edRaw(32);
    size_t edLength = edRaw.size();
    ASSERT_EQ(EVP_PKEY_get_raw_public_key(ed.get(), edRaw.data(), &edLength), 1);
    auto edBlob = [&](std::size_t size) {
        Bytes blob;
        CBuffer::putString(blob, "ssh-ed25519");
        Bytes raw(edRaw);
        raw.resize(size, 0);
        CBuffer::putStringBuffer(blob, raw);
        return blob;
    };
    Bytes edTruncated = edBlob(32);
    edTruncated.resize(edTruncated.size() - 1);

    auto p256 = generateKey("EC", "P-256");
    Bytes compressed;
    {
        CBuffer::putString(compressed, "ecdsa-sha2-nistp256");
        CBuffer::putString(compressed, "nistp256");
        Bytes octets(33, 0x11);
        octets[0] = 2;
        CBuffer::putStringBuffer(compressed, octets);
    }
    Bytes evenExponent;
    {
        CBuffer::putString(evenExponent, "ssh-rsa");
        openssl_unique_ptr<BIGNUM> four(BN_new());
        BN_set_word(four.get(), 4);
        BIGNUM* n = nullptr;
        ASSERT_EQ(EVP_PKEY_get_bn_param(rsa.get(), OSSL_PKEY_PARAM_RSA_N, &n), 1);
        openssl_unique_ptr<BIGNUM> modulus(n);
        CBuffer::putMpint(evenExponent, four.get());
        CBuffer::putMpint(evenExponent, modulus.get());
    }
    Bytes negativeModulus;
    {
        CBuffer::putString(negativeModulus, "ssh-rsa");
        CBuffer::putMpint(negativeModulus, e.get());
        BIGNUM* n = nullptr;
        ASSERT_EQ(EVP_PKEY_get_bn_param(rsa.get(), OSSL_PKEY_PARAM_RSA_N, &n), 1);
        openssl_unique_ptr<BIGNUM> modulus(n);
        BN_set_negative(modulus.get(), 1);
        CBuffer::putMpint(negativeModulus, modulus.get());
    }
    Bytes unknownType;
    CBuffer::putString(unknownType, "ssh-foo");
    CBuffer::putUint32(unknownType, 0);
    Bytes wrongLengthPrefix = blobOf(rsa.get());
    wrongLengthPrefix[3] = 0x20; // the type name claims 32 bytes

    struct Row {
        const char* label;
        Bytes blob;
        std::vector<std::wstring> errors;
    };
    const Row rows[] = {
        {"ssh-rsa without n", rsaWithoutN, {L"Error retrieving key values: RSA N"}},
        {"ed25519 key of 31 bytes", edBlob(31), {L"getSshKeyFromString: bad ED key length"}},
        {"ed25519 key of 33 bytes", edBlob(33), {L"getSshKeyFromString: bad ED key length"}},
        {"ed25519 key cut short", edTruncated, {L"getSshKeyFromString: can't read ED key"}},
        {"compressed ecdsa point",
         compressed,
         {L"getEcpoint: EC_POINT is in an incorrect form: 2 expected 4",
          L"getSshKeyFromString: can't read ecdsa key point"}},
        {"negative RSA modulus", negativeModulus, {L"Error retrieving key values: RSA N"}},
        {"wrong length of the type name", wrongLengthPrefix, {}},
        {"unknown type name", unknownType, {}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.label);
        logtest::LogCapture log(L"ssh");
        EXPECT_FALSE(readBlob(row.blob));
        EXPECT_EQ(log.texts(log4cxx::Level::ERROR_INT), row.errors);
    }

    logtest::LogCapture log(L"ssh");
    EXPECT_FALSE(readBlob(evenExponent));
    const auto errors = log.texts(log4cxx::Level::ERROR_INT);
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0].rfind(L"createPublicKey: EVP_PKEY_public_check failed for RSA key: ", 0), 0u);
}

TEST_F(SshKeyBlobTest, EmptyBlobLogsOnlyAtDebug)
{
    logtest::LogCapture log(L"ssh", log4cxx::Level::getDebug());
    EXPECT_FALSE(readBlob(Bytes{}));
    // The wire reader notes the short read at DEBUG too; nothing is higher.
    EXPECT_EQ(log.texts(kDebug).back(), L"Unrecognized SSH key type");
    EXPECT_EQ(log.texts(kDebug).size(), log.size());
}

TEST_F(SshKeyBlobTest, EcdsaCurveFollowsTheTypeNameNotTheIdentifier)
{
    auto key = generateKey("EC", "P-256");
    Bytes blob = blobOf(key.get());
    // The identifier follows the type name (4 + 19 bytes) and its own length
    // field; turn its "nistp256" into "nistp384" (same length).
    const std::size_t identifier = 4 + 19 + 4;
    ASSERT_EQ(std::string(blob.begin() + identifier, blob.begin() + identifier + 8), "nistp256");
    blob[identifier + 5] = '3';
    blob[identifier + 6] = '8';
    blob[identifier + 7] = '4';
    auto readBack = readBlob(blob);
    ASSERT_TRUE(readBack);
    EXPECT_EQ(EVP_PKEY_eq(readBack->get(), key.get()), 1);
}

TEST_F(SshKeyBlobTest, CertificateBlobsGiveTheKeyOfTheFirstCertificate)
{
    auto first = generateKey("EC", "P-256");
    auto second = generateRsaKey(2048);
    const std::string firstDer = derOf(selfSigned(first.get()).get());
    const std::string secondDer = derOf(selfSigned(second.get()).get());

    auto x509Blob = [&](std::uint32_t count, const std::vector<std::string>& certs) {
        Bytes blob;
        CBuffer::putString(blob, "x509v3-ssh-rsa");
        CBuffer::putUint32(blob, count);
        for (const std::string& der : certs)
            CBuffer::putString(blob, der);
        CBuffer::putUint32(blob, 0);
        return blob;
    };

    auto key = readBlob(x509Blob(2, {firstDer, secondDer}));
    ASSERT_TRUE(key);
    EXPECT_EQ(EVP_PKEY_eq(key->get(), first.get()), 1);

    // A broken first certificate: the next one that decodes gives the key.
    key = readBlob(x509Blob(2, {"not a certificate", secondDer}));
    ASSERT_TRUE(key);
    EXPECT_EQ(EVP_PKEY_eq(key->get(), second.get()), 1);

    {
        logtest::LogCapture log(L"ssh");
        EXPECT_FALSE(readBlob(x509Blob(33, {})));
        EXPECT_FALSE(readBlob(x509Blob(0, {})));
        EXPECT_EQ(log.size(), 0u);
    }
    {
        logtest::LogCapture log(L"ssh");
        EXPECT_FALSE(readBlob(x509Blob(3, {firstDer})));
        EXPECT_EQ(log.texts(log4cxx::Level::ERROR_INT), std::vector<std::wstring>{L"Error retrieving key values: Certificate"});
    }

    // The older form: the whole blob is one DER certificate.
    const Bytes bare(secondDer.begin(), secondDer.end());
    key = readBlob(bare, "x509v3-sign-rsa");
    ASSERT_TRUE(key);
    EXPECT_EQ(EVP_PKEY_eq(key->get(), second.get()), 1);
    EXPECT_FALSE(readBlob(Bytes{1, 2, 3}, "x509v3-sign-dsa"));
}

TEST_F(SshKeyBlobTest, KeysThatHaveNoBlobAreRefused)
{
    {
        // A curve other than the three NIST curves.
        auto k1 = generateKey("EC", "secp256k1");
        ASSERT_TRUE(k1);
        auto holder = holderOf(k1.get());
        Bytes blob{9};
        logtest::LogCapture log(L"ssh");
        EXPECT_FALSE(CSshKeySerializer::putSshKeyToBuffer(blob, holder->get(), L""));
        EXPECT_EQ(blob, Bytes{9});
        EXPECT_TRUE(log.contains(L"Unknown Error"));
    }
    {
        auto x25519 = generateKey("X25519");
        Bytes blob;
        const auto [written, error] = CSshKeySerializer::putPublicKeyBlob(blob, x25519.get());
        EXPECT_FALSE(written);
        EXPECT_EQ(error, std::optional<std::wstring>(L"Unknown key type: 1034"));
        EXPECT_TRUE(blob.empty());
    }
    {
        Bytes blob;
        EXPECT_EQ(CSshKeySerializer::putPublicKeyBlob(blob, nullptr),
                  (CSshKeySerializer::BlobResult{false, L"Missing EVP_PKEY"}));
        logtest::LogCapture log(L"ssh");
        openssl_unique_ptr<X509> empty(X509_new());
        EXPECT_FALSE(CSshKeySerializer::putSshKeyToBuffer(blob, empty.get(), L""));
        EXPECT_EQ(log.texts(log4cxx::Level::ERROR_INT), std::vector<std::wstring>{L"Unable to get EVP_PKEY from X509 for SSH key"});
    }
}

TEST_F(SshKeyBlobTest, DsaKeyWithoutQCannotBeWritten)
{
    auto dsa = generateDsaKey();
    ASSERT_TRUE(dsa);
    BIGNUM *p = nullptr, *g = nullptr, *pub = nullptr;
    ASSERT_EQ(EVP_PKEY_get_bn_param(dsa.get(), OSSL_PKEY_PARAM_FFC_P, &p), 1);
    ASSERT_EQ(EVP_PKEY_get_bn_param(dsa.get(), OSSL_PKEY_PARAM_FFC_G, &g), 1);
    ASSERT_EQ(EVP_PKEY_get_bn_param(dsa.get(), OSSL_PKEY_PARAM_PUB_KEY, &pub), 1);
    openssl_unique_ptr<BIGNUM> pOwner(p), gOwner(g), pubOwner(pub);
    openssl_unique_ptr<OSSL_PARAM_BLD> builder(OSSL_PARAM_BLD_new());
    OSSL_PARAM_BLD_push_BN(builder.get(), OSSL_PKEY_PARAM_FFC_P, p);
    OSSL_PARAM_BLD_push_BN(builder.get(), OSSL_PKEY_PARAM_FFC_G, g);
    OSSL_PARAM_BLD_push_BN(builder.get(), OSSL_PKEY_PARAM_PUB_KEY, pub);
    openssl_unique_ptr<OSSL_PARAM> params(OSSL_PARAM_BLD_to_param(builder.get()));
    openssl_unique_ptr<EVP_PKEY_CTX> context(EVP_PKEY_CTX_new_from_name(nullptr, "DSA", nullptr));
    EVP_PKEY* raw = nullptr;
    if (EVP_PKEY_fromdata_init(context.get()) != 1 ||
        EVP_PKEY_fromdata(context.get(), &raw, EVP_PKEY_PUBLIC_KEY, params.get()) != 1)
        GTEST_SKIP() << "the library does not build a DSA key without q";
    openssl_unique_ptr<EVP_PKEY> withoutQ(raw);
    Bytes blob;
    EXPECT_EQ(CSshKeySerializer::putPublicKeyBlob(blob, withoutQ.get()),
              (CSshKeySerializer::BlobResult{false, L"Unable to get EVP_PKEY DSA q for SSH key"}));
    EXPECT_TRUE(blob.empty());
}

TEST_F(SshKeyBlobTest, CreatePublicKeyReportsEachParameterThatCannotBePushed)
{
    CSshKeySerializer::KeyParameters parameters;
    // Parameter values the builder refuses: negative numbers.
    for (const char* name : {OSSL_PKEY_PARAM_RSA_E, OSSL_PKEY_PARAM_RSA_N}) {
        openssl_unique_ptr<BIGNUM> negative(BN_new());
        BN_set_word(negative.get(), 65537);
        BN_set_negative(negative.get(), 1);
        parameters.emplace_back(name, std::move(negative));
    }
    logtest::LogCapture log(L"ssh");
    EXPECT_FALSE(CSshKeySerializer::createPublicKey("RSA", parameters));
    EXPECT_EQ(log.texts(log4cxx::Level::ERROR_INT), (std::vector<std::wstring>{
                                     L"createPublicKey: Failed to push e into param build for RSA key",
                                     L"createPublicKey: Failed to push n into param build for RSA key",
                                     L"createPublicKey: Failed to push all values for RSA key",
                                 }));
}

} // namespace
