#include "shared/Common/EncryptData.h"

#include "shared/Common/Base64.h"
#include "shared/Common/xlogger.h"

#include "tests/shared/Common/LogTestAppender.h"

#include <gtest/gtest.h>
#include <openssl/evp.h>

#include <cstdlib>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace {

std::wstring encrypt(const std::wstring& text)
{
    return CEncryptData(EVP_aes_128_cbc()).processString(text, 1);
}

std::optional<std::wstring> decrypt(const std::wstring& text)
{
    return CEncryptData(EVP_aes_128_cbc()).cipherString(text, false);
}

std::string bytesOf(const std::wstring& base64Text)
{
    std::string ascii(base64Text.begin(), base64Text.end());
    return base64Decode(ascii).value();
}

std::wstring base64Of(const std::string& bytes)
{
    const std::string text = base64Encode(bytes);
    return std::wstring(text.begin(), text.end());
}

bool startsWith(const std::wstring& text, const std::wstring& prefix)
{
    return text.compare(0, prefix.size(), prefix) == 0;
}

} // namespace

TEST(EncryptData, RoundTripsTextOfEveryKind)
{
    const std::vector<std::wstring> values = {
        L"",
        L"x",
        L"secret password",
        L"exactly16bytes!!",
        L"Grüße, Ελληνικά 日本語 🙂",
        std::wstring(1000, L'z'),
    };
    for (const auto& value : values) {
        SCOPED_TRACE(value.size());
        const std::wstring protectedText = encrypt(value);
        ASSERT_FALSE(protectedText.empty());
        EXPECT_NE(protectedText, value);
        const auto plain = decrypt(protectedText);
        ASSERT_TRUE(plain.has_value());
        EXPECT_EQ(*plain, value);
    }
}

TEST(EncryptData, CbcTextLengthFollowsTheBlockCount)
{
    EXPECT_EQ(encrypt(L"").size(), 24u);
    EXPECT_EQ(encrypt(std::wstring(15, L'a')).size(), 24u);
    EXPECT_EQ(encrypt(std::wstring(16, L'a')).size(), 44u);
    EXPECT_EQ(encrypt(std::wstring(31, L'a')).size(), 44u);
    EXPECT_EQ(encrypt(L"same value"), encrypt(L"same value"));
}

// Protected values travel between installations and releases: the built-in
// key must never change. These texts were made independently with the
// command-line tool of the crypto library from the built-in key material.
TEST(EncryptData, BuiltInKeyGivesTheKnownCipherText)
{
    EXPECT_EQ(encrypt(L"secret password"), L"kD2FEw7gINocXoyCkA6Jvg==");
    EXPECT_EQ(encrypt(L""), L"hRwpoRuGAvncm4oZ+t/7kA==");
    EXPECT_EQ(encrypt(L"Grüße, Ελληνικά 日本語 🙂"),
              L"Rx+OQTGX08+dNgy1MnX9L+k0c/Jhi1/Dg1HWIebfqFvXRIf1YbTmljaN+/HH7EVM");
    EXPECT_EQ(decrypt(L"kD2FEw7gINocXoyCkA6Jvg==").value_or(L"<none>"), L"secret password");
}

TEST(EncryptData, DamagedOrForeignTextIsRefused)
{
    const std::wstring good = encrypt(L"a value of two cipher blocks");
    const std::string bytes = bytesOf(good);
    ASSERT_EQ(bytes.size(), 32u);

    struct Case {
        const char* name;
        std::wstring text;
    };
    std::vector<Case> cases;
    for (size_t i = 16; i < 32; ++i) {
        std::string changed = bytes;
        changed[i] = static_cast<char>(changed[i] ^ 0x5a);
        cases.push_back({"last block changed", base64Of(changed)});
    }
    cases.push_back({"last block cut off", base64Of(bytes.substr(0, 16))});
    cases.push_back({"text cut inside a block", good.substr(0, 24)});
    cases.push_back({"text cut to an odd length", good.substr(0, good.size() - 3)});
    cases.push_back({"character outside the alphabet", L"kD2FEw7g!NocXoyCkA6Jvg=="});
    cases.push_back({"plain text", L"not protected at all"});
    cases.push_back({"empty text", L""});
    cases.push_back({"wrong key", base64Of(std::string(16, 'k'))});

    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        logtest::LogCapture capture(L"SSL");
        EXPECT_FALSE(decrypt(c.text).has_value());
        EXPECT_EQ(CEncryptData(EVP_aes_128_cbc()).processString(c.text, 0), L"");
        const auto errors = capture.texts(log4cxx::Level::ERROR_INT);
        ASSERT_FALSE(errors.empty());
        EXPECT_TRUE(startsWith(errors.front(), L"Unable to decrypt setting: ")) << errors.front();
    }
}

TEST(EncryptData, ExplicitKeyMaterialIsUsedAsGiven)
{
    std::vector<unsigned char> key(16), iv(16);
    for (unsigned char i = 0; i < 16; ++i) {
        key[i] = i;
        iv[i] = static_cast<unsigned char>(0x10 + i);
    }
    CEncryptData explicitKey(EVP_aes_128_cbc(), key, iv);
    EXPECT_EQ(explicitKey.processString(L"secret password", 1), L"EkMdw2Ts7LGTgLPW9xK+nw==");
    EXPECT_EQ(explicitKey.processString(L"EkMdw2Ts7LGTgLPW9xK+nw==", 0), L"secret password");

    // One instance encrypts and decrypts in turn.
    const std::wstring again = explicitKey.processString(L"second", 1);
    EXPECT_EQ(explicitKey.processString(again, 0), L"second");
}

TEST(EncryptData, ShortIvIsRefusedNotOverread)
{
    logtest::LogCapture capture(L"SSL");
    CEncryptData shortIv(EVP_aes_128_cbc(), std::vector<unsigned char>(16, 1), std::vector<unsigned char>(4, 2));
    std::vector<unsigned char> out;
    const unsigned char input[] = {'a', 'b'};
    EXPECT_FALSE(shortIv.cipher(input, sizeof(input), out, true));
    EXPECT_TRUE(out.empty());
    ASSERT_FALSE(capture.texts(log4cxx::Level::ERROR_INT).empty());
    EXPECT_TRUE(startsWith(capture.texts(log4cxx::Level::ERROR_INT).front(), L"Unable to encrypt setting: "));
}

TEST(EncryptData, CipherReportsFinalStepFailureWithUpdateOutputOnly)
{
    CEncryptData data(EVP_aes_128_cbc());
    std::vector<unsigned char> out;
    const std::vector<unsigned char> notABlock(20, 7);
    EXPECT_FALSE(data.cipher(notABlock.data(), notABlock.size(), out, false));
    EXPECT_EQ(out.size() % 16, 0u);

    std::vector<unsigned char> encrypted;
    ASSERT_TRUE(data.cipher(nullptr, 0, encrypted, true));
    EXPECT_EQ(encrypted.size(), 16u);
}

TEST(EncryptData, PasswordDerivedCtrKeyMatchesIndependentComputation)
{
    const std::string ivText = CEncryptData::protectionIvText();
    ASSERT_EQ(ivText.size(), 16u);
    EXPECT_EQ(ivText, std::string("Slz0Ht8O8Jt4u14") + '\0');

    // Key: PBKDF2-HMAC-SHA1 of the UTF-8 password, empty salt, 3000 rounds.
    CEncryptData derived(EVP_aes_128_ctr(), L"pässword", ivText, "");
    EXPECT_EQ(derived.processString(L"JBSWY3DPEHPK3PXP", 1), L"TfHlo5GmZ3F5qj89rgcTxg==");
    EXPECT_EQ(derived.processString(L"TfHlo5GmZ3F5qj89rgcTxg==", 0), L"JBSWY3DPEHPK3PXP");

    // CTR output is as long as the value: n bytes give 4 * ceil(n / 3) characters.
    for (size_t n : {1u, 2u, 3u, 4u, 17u}) {
        EXPECT_EQ(derived.processString(std::wstring(n, L'q'), 1).size(), 4 * ((n + 2) / 3));
    }
    CEncryptData otherPassword(EVP_aes_128_ctr(), L"password", ivText, "");
    EXPECT_NE(otherPassword.processString(L"JBSWY3DPEHPK3PXP", 1), L"TfHlo5GmZ3F5qj89rgcTxg==");
}

TEST(EncryptData, PasswordDerivedFormRefusesEmptyIvText)
{
    logtest::LogCapture capture(L"SSL");
    CEncryptData derived(EVP_aes_128_ctr(), L"password", "", "");
    EXPECT_EQ(derived.processString(L"value", 1), L"");
    EXPECT_FALSE(capture.texts(log4cxx::Level::ERROR_INT).empty());
}

// The deployment setting is read once per process, so each case runs in a
// fresh process.
TEST(EncryptDataDeathTest, ProtectionKeySettingReplacesBuiltInKey)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            setenv("QUILLMAR_PROTECTION_KEY",
                   "000102030405060708090a0b0c0d0e0f101112131415161718191A1B1C1D1E1F", 1);
            const bool ok = encrypt(L"secret password") == L"EkMdw2Ts7LGTgLPW9xK+nw==" &&
                            decrypt(L"EkMdw2Ts7LGTgLPW9xK+nw==") == std::wstring(L"secret password") &&
                            !decrypt(L"kD2FEw7gINocXoyCkA6Jvg==").has_value() &&
                            CEncryptData::protectionIvText().substr(0, 2) == "\x10\x11";
            std::exit(ok ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

TEST(EncryptDataDeathTest, MalformedProtectionKeySettingDisablesProtection)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    for (const char* setting : {"0011", "zz0102030405060708090a0b0c0d0e0f101112131415161718191a1b1c1d1e1f"}) {
        EXPECT_EXIT(
            {
                setenv("QUILLMAR_PROTECTION_KEY", setting, 1);
                const bool refused = encrypt(L"secret password").empty() &&
                                     !decrypt(L"kD2FEw7gINocXoyCkA6Jvg==").has_value();
                std::exit(refused ? 0 : 1);
            },
            ::testing::ExitedWithCode(0), "")
            << setting;
    }
}
