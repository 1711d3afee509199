#include "shared/SSH/SshEdUtils.h"

#include "shared/Common/CharConvert.h"
#include "tests/shared/Common/LogTestAppender.h"
#include "tests/shared/SSH/SshKeyTestSupport.h"

#include <gtest/gtest.h>

#include <openssl/obj_mac.h>

using namespace sshkeytest;

namespace {


class SshEdUtilsTest : public ::testing::Test {
protected:
    void SetUp() override { startCrypto(); }
};

struct EdRow {
    const char* sshName;
    int nid;
    std::size_t size;
    const char* algorithm;
};

const EdRow kRows[] = {
    {"curve25519-sha256", NID_X25519, 32, "X25519"},
    {"curve448-sha512", NID_X448, 56, "X448"},
    {"ssh-ed25519", NID_ED25519, 32, "ED25519"},
    {"ssh-ed448", NID_ED448, 57, "ED448"},
};

TEST_F(SshEdUtilsTest, TablesMapNamesIdsSizesAndAlgorithms)
{
    logtest::LogCapture log(L"ssh");
    for (const EdRow& row : kRows) {
        SCOPED_TRACE(row.sshName);
        EXPECT_EQ(CSshEdUtils::key_curve_name_to_nid(row.sshName), row.nid);
        EXPECT_EQ(CSshEdUtils::key_nid_to_size(row.nid), row.size);
        EXPECT_STREQ(CSshEdUtils::key_curve_nid_to_name(row.nid), row.algorithm);
        // Real keys of each kind have exactly the table's raw size.
        auto key = generateKey(row.algorithm);
        ASSERT_TRUE(key);
        EXPECT_EQ(CSshEdUtils::getPublicKeyBuffer(row.nid, key.get()).size(), row.size);
    }
    EXPECT_EQ(CSshEdUtils::key_type_to_nid(KeyExchangeType::Curve25519Sha256), NID_X25519);
    EXPECT_EQ(CSshEdUtils::key_type_to_nid(KeyExchangeType::Curve448Sha512), NID_X448);
    EXPECT_EQ(CSshEdUtils::key_ed_nid_to_evpmd(NID_X25519), EVP_sha256());
    EXPECT_EQ(CSshEdUtils::key_ed_nid_to_evpmd(NID_X448), EVP_sha512());
    EXPECT_EQ(log.size(), 0u);
}

TEST_F(SshEdUtilsTest, RefusedValuesLogOneErrorLineEach)
{
    logtest::LogCapture log(L"ssh");
    EXPECT_EQ(CSshEdUtils::key_curve_name_to_nid("curve25519-sha256@libssh.org"), -1);
    EXPECT_EQ(CSshEdUtils::key_type_to_nid(KeyExchangeType::EcdhNistp256), 0);
    EXPECT_EQ(CSshEdUtils::key_curve_nid_to_name(7), nullptr);
    EXPECT_EQ(CSshEdUtils::key_ed_nid_to_evpmd(NID_ED25519), nullptr);
    EXPECT_EQ(CSshEdUtils::key_nid_to_size(7), 0u); // no log line
    EXPECT_TRUE(CSshEdUtils::getPublicKeyBuffer(NID_X25519, nullptr).empty());
    auto x25519 = generateKey("X25519");
    EXPECT_TRUE(CSshEdUtils::getPublicKeyBuffer(7, x25519.get()).empty());
    // A key smaller than the size asked for is refused, not zero-padded.
    EXPECT_TRUE(CSshEdUtils::getPublicKeyBuffer(NID_X448, x25519.get()).empty());
    EXPECT_EQ(log.texts(log4cxx::Level::ERROR_INT), (std::vector<std::wstring>{
                                     L"Unsupported ED curve name 'curve25519-sha256@libssh.org'",
                                     L"Unsupported Kex type '9'",
                                     L"Unsupported ED curve nid '7'",
                                     L"Unsupported ED curve nid '1087'",
                                     L"ED Peer public key was empty",
                                     L"Unable to identify ED keysize for type 7",
                                     L"Unable to get ED peer public key",
                                 }));
}

// X25519 and X448 secrets agree with the cryptography package.
TEST_F(SshEdUtilsTest, SharedSecretAgreesWithPython)
{
    const std::string script = R"(
import sys
from cryptography.hazmat.primitives.asymmetric import x25519, x448
from cryptography.hazmat.primitives import serialization
mod = x25519 if sys.argv[1] == 'X25519' else x448
cls = mod.X25519PrivateKey if mod is x25519 else mod.X448PrivateKey
pub = (mod.X25519PublicKey if mod is x25519 else mod.X448PublicKey).from_public_bytes(bytes.fromhex(sys.argv[2]))
own = cls.generate()
raw = own.public_key().public_bytes(serialization.Encoding.Raw, serialization.PublicFormat.Raw)
print(raw.hex(), own.exchange(pub).hex())
)";
    for (const EdRow& row : {kRows[0], kRows[1]}) {
        SCOPED_TRACE(row.algorithm);
        auto own = generateKey(row.algorithm);
        const Bytes ownRaw = CSshEdUtils::getPublicKeyBuffer(row.nid, own.get());
        ASSERT_EQ(ownRaw.size(), row.size);
        const auto result = runPython(script, {row.algorithm, toHex(ownRaw)});
        ASSERT_EQ(result.exitCode, 0);
        const auto fields = words(result.output);
        ASSERT_EQ(fields.size(), 2u);

        auto [keyError, peer] = CSshEdUtils::createPeerKey(row.nid, fromHex(fields[0]));
        ASSERT_FALSE(keyError.has_value());
        EXPECT_EQ(toHex(CSshEdUtils::getPublicKeyBuffer(row.nid, peer.get())), fields[0]);
        const auto [error, secret] = CSshEdUtils::computeSharedSecret(own.get(), peer.get());
        ASSERT_FALSE(error.has_value()) << convert::WideToUtf8(*error);
        ASSERT_TRUE(secret.has_value());
        EXPECT_EQ(toHex(*secret), fields[1]);
    }
}

TEST_F(SshEdUtilsTest, LowOrderPeerKeyGivesNoSecret)
{
    // The all-zero X25519 point yields the all-zero secret, which is refused.
    auto own = generateKey("X25519");
    auto [keyError, peer] = CSshEdUtils::createPeerKey(NID_X25519, Bytes(32, 0));
    ASSERT_TRUE(peer);
    const auto [error, secret] = CSshEdUtils::computeSharedSecret(own.get(), peer.get());
    EXPECT_TRUE(error.has_value());
    EXPECT_FALSE(secret.has_value());
}

TEST_F(SshEdUtilsTest, PeerKeyOfTheWrongSizeIsRefused)
{
    auto [error, key] = CSshEdUtils::createPeerKey(NID_X25519, Bytes(31, 1));
    EXPECT_EQ(error, std::optional<std::wstring>(L"Unable generate ED peer public key"));
    EXPECT_FALSE(key);
}

TEST_F(SshEdUtilsTest, SecretBetweenDifferentCurvesIsRefusedWithoutReasonText)
{
    auto own = generateKey("X25519");
    auto other = generateKey("X448");
    const auto [error, secret] = CSshEdUtils::computeSharedSecret(own.get(), other.get());
    EXPECT_EQ(error, std::optional<std::wstring>(L"Unable set ED peer public key"));
    EXPECT_FALSE(secret.has_value());
}

} // namespace
