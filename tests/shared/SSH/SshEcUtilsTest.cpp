#include "shared/SSH/SshEcUtils.h"

#include "shared/Common/CharConvert.h"
#include "tests/shared/Common/LogTestAppender.h"
#include "tests/shared/SSH/SshKeyTestSupport.h"

#include <gtest/gtest.h>

#include <openssl/core_names.h>
#include <openssl/obj_mac.h>

using namespace sshkeytest;

namespace {


class SshEcUtilsTest : public ::testing::Test {
protected:
    void SetUp() override { startCrypto(); }
};

struct CurveRow {
    KeyExchangeType kexType;
    const char* curveName;
    const char* keyTypeName;
    const char* opensslName;
    const char* pythonCurve;
    int nid;
    unsigned bits;
    const EVP_MD* (*digest)();
};

const CurveRow kCurves[] = {
    {KeyExchangeType::EcdhNistp256, "nistp256", "ecdsa-sha2-nistp256", "P-256", "SECP256R1", 415, 256, EVP_sha256},
    {KeyExchangeType::EcdhNistp384, "nistp384", "ecdsa-sha2-nistp384", "P-384", "SECP384R1", 715, 384, EVP_sha384},
    {KeyExchangeType::EcdhNistp521, "nistp521", "ecdsa-sha2-nistp521", "P-521", "SECP521R1", 716, 521, EVP_sha512},
};

TEST_F(SshEcUtilsTest, CurveTablesMapNamesIdsSizesAndDigests)
{
    logtest::LogCapture log(L"ssh");
    for (const CurveRow& row : kCurves) {
        SCOPED_TRACE(row.curveName);
        EXPECT_EQ(CSshEcUtils::key_type_to_nid(row.kexType), row.nid);
        EXPECT_EQ(CSshEcUtils::key_curve_name_to_nid(row.curveName), row.nid);
        EXPECT_EQ(CSshEcUtils::key_curve_name_to_nid(row.keyTypeName), row.nid);
        EXPECT_EQ(CSshEcUtils::key_curve_nid_to_bits(row.nid), row.bits);
        EXPECT_STREQ(CSshEcUtils::key_curve_nid_to_name(row.nid), row.curveName);
        EXPECT_EQ(EVP_MD_get_type(CSshEcUtils::key_ec_nid_to_evpmd(row.nid)), EVP_MD_get_type(row.digest()));
    }
    EXPECT_EQ(log.size(), 0u);
}

TEST_F(SshEcUtilsTest, UnknownNamesAndIdsGiveTheSentinelAndOneErrorLine)
{
    logtest::LogCapture log(L"ssh");
    EXPECT_EQ(CSshEcUtils::key_curve_name_to_nid("ecdh-sha2-nistp384"), -1);
    EXPECT_EQ(CSshEcUtils::key_curve_name_to_nid("NISTP256"), -1); // letter case counts
    EXPECT_EQ(CSshEcUtils::key_curve_nid_to_bits(NID_secp256k1), 0u);
    EXPECT_EQ(CSshEcUtils::key_curve_nid_to_name(0), nullptr);
    EXPECT_EQ(CSshEcUtils::key_type_to_nid(KeyExchangeType::Curve25519Sha256), 0);
    EXPECT_EQ(log.texts(log4cxx::Level::ERROR_INT), (std::vector<std::wstring>{
                                     L"Unsupported EC curve name 'ecdh-sha2-nistp384'",
                                     L"Unsupported EC curve name 'NISTP256'",
                                     L"Unsupported EC curve nid '714'",
                                     L"Unsupported EC curve nid '0'",
                                     L"Unsupported Kex type '12'",
                                 }));
}

TEST_F(SshEcUtilsTest, DigestOfAnUnknownCurveIsSha256AfterTwoErrorLines)
{
    logtest::LogCapture log(L"ssh");
    EXPECT_EQ(CSshEcUtils::key_ec_nid_to_evpmd(0), EVP_sha256());
    EXPECT_EQ(log.texts(log4cxx::Level::ERROR_INT),
              (std::vector<std::wstring>{L"Unsupported EC curve nid '0'", L"Invalid nid '0'"}));
}

// Point octets of an EC key, uncompressed.
Bytes encodedPoint(EVP_PKEY* key)
{
    size_t length = 0;
    EXPECT_EQ(EVP_PKEY_get_octet_string_param(key, OSSL_PKEY_PARAM_ENCODED_PUBLIC_KEY, nullptr, 0, &length), 1);
    Bytes octets(length);
    EXPECT_EQ(EVP_PKEY_get_octet_string_param(key, OSSL_PKEY_PARAM_ENCODED_PUBLIC_KEY, octets.data(), octets.size(),
                                              &length),
              1);
    return octets;
}

// The ECDH secret agrees with the cryptography package: Python makes its own
// key, derives with our point and prints its point and the secret; we build
// the peer key from its point and derive with our key.
TEST_F(SshEcUtilsTest, SharedSecretAgreesWithPythonOnEveryCurve)
{
    const std::string script = R"(
import sys
from cryptography.hazmat.primitives.asymmetric import ec
from cryptography.hazmat.primitives import serialization
curve = getattr(ec, sys.argv[1])()
peer = ec.EllipticCurvePublicKey.from_encoded_point(curve, bytes.fromhex(sys.argv[2]))
own = ec.generate_private_key(curve)
point = own.public_key().public_bytes(serialization.Encoding.X962, serialization.PublicFormat.UncompressedPoint)
print(point.hex(), own.exchange(ec.ECDH(), peer).hex())
)";
    for (const CurveRow& row : kCurves) {
        SCOPED_TRACE(row.curveName);
        auto own = generateKey("EC", row.opensslName);
        ASSERT_TRUE(own);
        ASSERT_TRUE(CSshEcUtils::checkPublicKey(own.get()));
        ASSERT_TRUE(CSshEcUtils::checkPrivateKey(own.get()));

        const auto result = runPython(script, {row.pythonCurve, toHex(encodedPoint(own.get()))});
        ASSERT_EQ(result.exitCode, 0);
        const auto fields = words(result.output);
        ASSERT_EQ(fields.size(), 2u);
        const Bytes peerPoint = fromHex(fields[0]);

        openssl_unique_ptr<EC_GROUP> group(EC_GROUP_new_by_curve_name(row.nid));
        openssl_unique_ptr<EC_POINT> point(EC_POINT_new(group.get()));
        ASSERT_EQ(EC_POINT_oct2point(group.get(), point.get(), peerPoint.data(), peerPoint.size(), nullptr), 1);

        auto [keyError, peerKey] = CSshEcUtils::createPeerKey(group.get(), OSSL_EC_curve_nid2name(row.nid), point.get());
        ASSERT_FALSE(keyError.has_value());
        ASSERT_TRUE(peerKey);
        EXPECT_TRUE(CSshEcUtils::checkPublicKey(peerKey.get()));
        EXPECT_FALSE(CSshEcUtils::checkPrivateKey(peerKey.get()));

        const auto [secretError, secret] = CSshEcUtils::computeSharedSecret(own.get(), peerKey.get());
        ASSERT_FALSE(secretError.has_value()) << convert::WideToUtf8(*secretError);
        ASSERT_TRUE(secret.has_value());
        EXPECT_EQ(toHex(*secret), fields[1]);
        EXPECT_EQ(secret->size(), (row.bits + 7) / 8);

        // The point read back out of the peer key is the one Python sent.
        auto [pointError, readBack] = CSshEcUtils::getPublicPoint(group.get(), peerKey.get());
        ASSERT_FALSE(pointError.has_value());
        EXPECT_EQ(EC_POINT_cmp(group.get(), readBack.get(), point.get(), nullptr), 0);
    }
}

TEST_F(SshEcUtilsTest, PeerKeyOnAnotherCurveFailsAtThePeerStep)
{
    auto own = generateKey("EC", "P-256");
    auto other = generateKey("EC", "P-384");
    ASSERT_TRUE(own && other);
    const auto [error, secret] = CSshEcUtils::computeSharedSecret(own.get(), other.get());
    ASSERT_TRUE(error.has_value());
    EXPECT_EQ(error->rfind(L"Unable set EC peer public key: ", 0), 0u) << convert::WideToUtf8(*error);
    EXPECT_GT(error->size(), std::wstring(L"Unable set EC peer public key: ").size());
    EXPECT_FALSE(secret.has_value());
}

TEST_F(SshEcUtilsTest, SecretWithoutAnOwnPrivateKeyIsRefused)
{
    // Our side must hold a private key: a public-only key cannot derive.
    auto pair = generateKey("EC", "P-256");
    openssl_unique_ptr<EC_GROUP> group(EC_GROUP_new_by_curve_name(NID_X9_62_prime256v1));
    auto [pointError, point] = CSshEcUtils::getPublicPoint(group.get(), pair.get());
    ASSERT_FALSE(pointError.has_value());
    auto [keyError, publicOnly] = CSshEcUtils::createPeerKey(group.get(), "prime256v1", point.get());
    ASSERT_TRUE(publicOnly);
    const auto [error, secret] = CSshEcUtils::computeSharedSecret(publicOnly.get(), pair.get());
    EXPECT_TRUE(error.has_value());
    EXPECT_FALSE(secret.has_value());
}

TEST_F(SshEcUtilsTest, PeerKeyFromAnUnknownCurveNameFailsToImport)
{
    openssl_unique_ptr<EC_GROUP> group(EC_GROUP_new_by_curve_name(NID_X9_62_prime256v1));
    auto pair = generateKey("EC", "P-256");
    auto [pointError, point] = CSshEcUtils::getPublicPoint(group.get(), pair.get());
    ASSERT_TRUE(point);
    auto [error, key] = CSshEcUtils::createPeerKey(group.get(), "no-such-curve", point.get());
    EXPECT_EQ(error, std::optional<std::wstring>(L"Unable import EC key"));
    EXPECT_FALSE(key);
}

TEST_F(SshEcUtilsTest, PublicPointOfANonEcKeyIsRefused)
{
    auto ed = generateKey("ED25519");
    openssl_unique_ptr<EC_GROUP> group(EC_GROUP_new_by_curve_name(NID_X9_62_prime256v1));
    auto [error, point] = CSshEcUtils::getPublicPoint(group.get(), ed.get());
    ASSERT_TRUE(error.has_value());
    EXPECT_FALSE(point);
    EXPECT_FALSE(CSshEcUtils::checkPublicKey(nullptr));
}

} // namespace
