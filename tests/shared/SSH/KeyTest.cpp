#include "shared/SSH/Key.h"

#include "shared/Common/CharConvert.h"
#include "tests/shared/Common/LogTestAppender.h"
#include "tests/shared/SSH/SshKeyTestSupport.h"

#include <gtest/gtest.h>

using namespace sshkeytest;

namespace {


class KeyTest : public ::testing::Test {
protected:
    void SetUp() override { startCrypto(); }
};

TEST_F(KeyTest, SigningDigestOfEachHostKeyAlgorithm)
{
    const std::pair<const wchar_t*, const EVP_MD*> rows[] = {
        {L"ssh-dss", EVP_sha1()},
        {L"ecdsa-sha2-nistp256", EVP_sha256()},
        {L"ecdsa-sha2-nistp384", EVP_sha384()},
        {L"ecdsa-sha2-nistp521", EVP_sha512()},
        {L"ssh-rsa", EVP_sha1()},
        {L"rsa-sha2-256", EVP_sha256()},
        {L"rsa-sha2-512", EVP_sha512()},
        {L"ssh-ed25519", EVP_md_null()},
        {L"ssh-ed448", EVP_md_null()},
    };
    logtest::LogCapture log(L"ssh");
    for (const auto& [name, digest] : rows)
        EXPECT_EQ(CKey::getSigningAlgFromHostKeyType(name), digest) << convert::WideToUtf8(name);
    EXPECT_EQ(log.size(), 0u);

    EXPECT_EQ(CKey::getSigningAlgFromHostKeyType(L"x509v3-sign-rsa"), EVP_md_null());
    EXPECT_EQ(CKey::getSigningAlgFromHostKeyType(L"SSH-RSA"), EVP_md_null());
    EXPECT_EQ(log.texts(log4cxx::Level::ERROR_INT), (std::vector<std::wstring>{L"Unrecognized host key type 'x509v3-sign-rsa'",
                                                            L"Unrecognized host key type 'SSH-RSA'"}));
}

TEST_F(KeyTest, KeyIdOfEachHostKeyAlgorithm)
{
    const std::pair<const wchar_t*, int> rows[] = {
        {L"rsa-sha2-256", EVP_PKEY_RSA},     {L"rsa-sha2-512", EVP_PKEY_RSA},
        {L"ssh-rsa", EVP_PKEY_RSA},          {L"ecdsa-sha2-nistp256", EVP_PKEY_EC},
        {L"ecdsa-sha2-nistp384", EVP_PKEY_EC}, {L"ecdsa-sha2-nistp521", EVP_PKEY_EC},
        {L"ssh-ed25519", EVP_PKEY_ED25519},  {L"ssh-ed448", EVP_PKEY_ED448},
        {L"ssh-dss", EVP_PKEY_DSA},          {L"ssh-rsa ", 0},
        {L"", 0},                            {L"x509v3-ssh-rsa", 0},
    };
    logtest::LogCapture log(L"ssh");
    for (const auto& [name, id] : rows)
        EXPECT_EQ(CKey::getKeyIdFromHostKeyType(name), id) << convert::WideToUtf8(name);
    EXPECT_EQ(log.size(), 0u);
}

TEST_F(KeyTest, HostKeyTypeOfRealKeys)
{
    EXPECT_STREQ(CKey::getHostKeyTypeFromKey(generateRsaKey(2048).get()), "ssh-rsa");
    EXPECT_STREQ(CKey::getHostKeyTypeFromKey(generateKey("EC", "P-256").get()), "ecdsa-sha2-nistp256");
    EXPECT_STREQ(CKey::getHostKeyTypeFromKey(generateKey("EC", "P-384").get()), "ecdsa-sha2-nistp384");
    EXPECT_STREQ(CKey::getHostKeyTypeFromKey(generateKey("EC", "P-521").get()), "ecdsa-sha2-nistp521");
    EXPECT_STREQ(CKey::getHostKeyTypeFromKey(generateKey("ED25519").get()), "ssh-ed25519");
    EXPECT_STREQ(CKey::getHostKeyTypeFromKey(generateKey("ED448").get()), "ssh-ed448");
    EXPECT_EQ(CKey::getHostKeyTypeFromKey(generateKey("X25519").get()), nullptr);
    EXPECT_EQ(CKey::getHostKeyTypeFromKey(nullptr), nullptr);
}

} // namespace
