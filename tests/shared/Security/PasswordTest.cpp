#include "shared/Security/Password.h"
#include "shared/Security/PasswordCache.h"

#include "shared/Security/SSLUtils.h"
#include "shared/Security/SecurityUtil.h"
#include "tests/shared/Common/LogTestAppender.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

namespace {

// The password all stored values below were made from.
const std::wstring kPassword = L"Pa\u00df w\u00f6rd";

// Salt then digest, upper-case hexadecimal, made with Python's hashlib; the
// salt is the bytes 1, 2, 3, ... of the form's salt length. E.g.
//   s = bytes(range(1, 17)); pw = 'Pa\u00df w\u00f6rd'.encode()
//   (s + hashlib.sha256(s + pw).digest()).hex().upper()
//   (s + hashlib.pbkdf2_hmac('sha256', pw, s, 5000)).hex().upper()
struct StoredVector {
    std::int32_t type;
    std::int32_t iterations;
    const wchar_t* stored;
};
const StoredVector kVectors[] = {
    {CPassword::MD5, 1, L"01020304050607081AFFC382FA738123C41518EA426B1947"},
    {CPassword::SHA1, 1, L"0102030405060708090AE78B1AFAA6CCC615633F45F6C20274F039B34485"},
    {CPassword::SHA256, 1,
     L"0102030405060708090A0B0C0D0E0F108314C9601FE819D0AD6D06B776F723ED8EC424DB5F83EC0C433167F2559D7701"},
    {CPassword::SHA512, 1,
     L"0102030405060708090A0B0C0D0E0F101112131415161718191A1B1C1D1E1F201B04E97DC2F49718E14CEE5D936BF6BB82CC6C3620893"
     L"367A52AF362DA018D42B3DC72D421986892D43C73D843FA9C1743091B5388F0EFC199C25193E644471C"},
    {CPassword::PBKDF2_HMAC_SHA256, 5000,
     L"0102030405060708090A0B0C0D0E0F10D39BC7A467291E27C5764392E9CEEBAA505681DE30D83975EAE692B43BEF53D6"},
    {CPassword::PBKDF2_HMAC_SHA512, 10000,
     L"0102030405060708090A0B0C0D0E0F101112131415161718191A1B1C1D1E1F202C47294D55C0EB435A6A20D87836BACFE215E301AFE45"
     L"2955E524F9822405EB67638B9FA2777E788270024A2F82C8F33F21494DDDC0944B9149372B8BBB87180"},
};

std::wstring lower(std::wstring text)
{
    for (wchar_t& c : text)
        c = static_cast<wchar_t>(std::towlower(c));
    return text;
}

// Salts come from the crypto library's generator, which must be started.
class PasswordTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(CSSLUtils::initializeCrypto(L"/nonexistent-quillmar-folder")); }
};
using PasswordCacheTest = PasswordTest;

} // namespace

TEST_F(PasswordTest, StoredVectorsVerifyTheirPasswordOnly)
{
    for (const StoredVector& v : kVectors) {
        CPassword password;
        ASSERT_TRUE(password.setStoredValue(lower(v.stored), v.type, v.iterations)) << v.type;
        EXPECT_EQ(password.type, v.type);
        EXPECT_EQ(password.iterations, v.iterations);
        EXPECT_TRUE(password.isEqual(kPassword)) << v.type;
        EXPECT_FALSE(password.isEqual(std::wstring(L"Pa\u00df w\u00f6rD"))) << v.type;
        EXPECT_FALSE(password.isEqual(std::wstring())) << v.type;

        std::wstring text;
        EXPECT_EQ(password.getStoredValue(text), v.type);
        EXPECT_EQ(text, v.stored); // read in lower case, written in upper case
    }
}

TEST_F(PasswordTest, WrongIterationCountRefusesThePassword)
{
    CPassword password;
    ASSERT_TRUE(password.setStoredValue(kVectors[4].stored, CPassword::PBKDF2_HMAC_SHA256, 4999));
    EXPECT_FALSE(password.isEqual(kPassword));
}

TEST_F(PasswordTest, SetPasswordRoundTripsEveryForm)
{
    for (std::int32_t type = CPassword::plain; type <= CPassword::PBKDF2_HMAC_SHA512; ++type) {
        CPassword password;
        const std::int64_t stamp = password.lastChange;
        password.setPassword(kPassword, type, 1000);
        EXPECT_EQ(password.type, type);
        EXPECT_EQ(password.lastChange, stamp);
        const bool derived = type >= CPassword::PBKDF2_HMAC_SHA256;
        EXPECT_EQ(password.iterations, derived ? 1000 : 1);
        EXPECT_TRUE(password.isEqual(kPassword)) << type;
        EXPECT_FALSE(password.isEqual(std::wstring(L"other"))) << type;

        CPassword copy;
        std::wstring text;
        ASSERT_TRUE(copy.setStoredValue(text, password.getStoredValue(text), password.iterations));
        EXPECT_EQ(copy, password) << type;
        EXPECT_TRUE(copy.isEqual(kPassword)) << type;
    }
    CPassword a;
    CPassword b;
    a.setPassword(kPassword, CPassword::SHA256, 1);
    b.setPassword(kPassword, CPassword::SHA256, 1);
    EXPECT_NE(a, b); // fresh salt each time
    EXPECT_EQ(a.value.size(), 16u + 32u);
}

TEST_F(PasswordTest, EmptyPasswordWithPbkdf2Sha512)
{
    CPassword password;
    password.setPassword(L"", CPassword::PBKDF2_HMAC_SHA512, 100);
    EXPECT_EQ(password.value.size(), 32u + 64u);
    EXPECT_TRUE(password.isEqual(std::wstring()));
    EXPECT_FALSE(password.isEqual(std::wstring(L" ")));
}

TEST_F(PasswordTest, PlainForms)
{
    const CPassword fresh;
    EXPECT_TRUE(fresh.isEmpty());
    EXPECT_FALSE(fresh.isEqual(std::wstring()));

    CPassword empty;
    empty.setPlainText(L"");
    EXPECT_EQ(empty.value, std::vector<unsigned char>(4, 0));
    EXPECT_TRUE(empty.isEqual(std::wstring()));
    EXPECT_FALSE(empty.isEqual(std::wstring(L"a")));

    CPassword plain;
    plain.setPlainText(L"abc");
    EXPECT_EQ(plain.value, (std::vector<unsigned char>{0, 0, 0, 3, 'a', 'b', 'c'}));
    EXPECT_TRUE(plain.isEqual(std::string_view("abc")));
    EXPECT_FALSE(plain.isEqual(std::string_view("ab")));
    EXPECT_FALSE(plain.isEqual(std::string_view("abcd")));
    std::wstring text;
    EXPECT_EQ(plain.getStoredValue(text), CPassword::plain);
    EXPECT_EQ(text, L"abc");

    // A length prefix claiming more bytes than stored never matches.
    CPassword broken;
    broken.value = {0, 0, 0, 9, 'a'};
    EXPECT_FALSE(broken.isEqual(std::string_view("a")));
}

TEST_F(PasswordTest, UnsaltedSha1AndShortValues)
{
    CPassword legacy;
    // SHA-1 of the bare password (hashlib.sha1(pw).hexdigest()).
    ASSERT_TRUE(legacy.setStoredSha1(L"54E204728F765353C10FB969BD92A55976C1B444", CPassword::SHA1));
    EXPECT_TRUE(legacy.isEqual(kPassword));

    logtest::LogCapture capture(L"server");
    CPassword shortValue;
    shortValue.value.assign(31, 0x11);
    shortValue.type = CPassword::PBKDF2_HMAC_SHA256;
    shortValue.iterations = 10;
    EXPECT_FALSE(shortValue.isEqual(kPassword));
    EXPECT_EQ(capture.count(L"WARN Stored password hash is invalid:  We couldn't retrieve enough bytes for a PBKDF2 "
                            L"HMAC SHA256 type password hash"),
              1u);
}

TEST_F(PasswordTest, BadStoredTextLeavesValueIntact)
{
    CPassword password;
    ASSERT_TRUE(password.setStoredValue(kVectors[1].stored, CPassword::SHA1, 1));
    const CPassword before = password;
    const std::wstring digits41 = std::wstring(kVectors[1].stored).substr(0, 41);
    EXPECT_FALSE(password.setStoredSha1(digits41, CPassword::SHA1));
    EXPECT_FALSE(password.setStoredSha1(L"54E204728F765353C10FB969BD92A55976C1B44X", CPassword::SHA1));
    EXPECT_FALSE(password.setStoredSha256(L"54E204728F765353C10FB969BD92A55976C1B444", CPassword::SHA256, 1));
    EXPECT_FALSE(password.setStoredValue(L"00", 7, 1));
    EXPECT_EQ(password, before);
    EXPECT_TRUE(password.isEqual(kPassword));
}

TEST_F(PasswordTest, StoredDigestAndEquality)
{
    unsigned char digest[20] = {};
    CPassword a;
    a.setStoredDigest("salt", digest, CPassword::SHA1);
    EXPECT_EQ(a.value.size(), 24u);
    EXPECT_EQ(a.iterations, 1);
    CPassword b = a;
    b.lastChange = a.lastChange + 100;
    b.noExpire = !a.noExpire;
    EXPECT_EQ(a, b);
    b.iterations = 2;
    EXPECT_NE(a, b);
    unsigned char digest64[64] = {};
    CPassword c;
    c.setStoredDigest("", digest64, CPassword::PBKDF2_HMAC_SHA512, 777);
    EXPECT_EQ(c.iterations, 777);
    EXPECT_EQ(c.value.size(), 64u);
}

TEST_F(PasswordTest, FormNames)
{
    EXPECT_EQ(CPassword::hashTypeFromString(L"PBKDF2_HMAC_SHA512"), CPassword::PBKDF2_HMAC_SHA512);
    EXPECT_EQ(CPassword::hashTypeFromString(L"PBKDF2 HMAC SHA512"), CPassword::PBKDF2_HMAC_SHA512);
    EXPECT_EQ(CPassword::hashTypeFromString(L"PBKDF2_HMAC_SHA256"), CPassword::PBKDF2_HMAC_SHA256);
    EXPECT_EQ(CPassword::hashTypeFromString(L""), CPassword::PBKDF2_HMAC_SHA256);
    EXPECT_EQ(CPassword::hashTypeFromString(L"sha256"), CPassword::PBKDF2_HMAC_SHA256);
    for (std::int32_t type = 0; type <= 6; ++type)
        EXPECT_EQ(CPassword::hashTypeFromString(CPassword::hashTypeToString(type)), type);
    EXPECT_EQ(CPassword::hashTypeToString(7), L"");
    EXPECT_EQ(CPassword::hashTypeToString(-1), L"");
    EXPECT_EQ(CPassword::getSelectableHashTypes(), (std::vector<std::int32_t>{1, 2, 3, 4, 5, 6}));
    EXPECT_EQ(CPassword::saltLength(2), 10u);
    EXPECT_EQ(CPassword::saltLength(5), 16u);
    EXPECT_EQ(CPassword::saltLength(6), 32u);
    EXPECT_EQ(CPassword::saltLength(0), 8u);
    EXPECT_EQ(CPassword::saltLength(99), 8u);
}

TEST_F(PasswordCacheTest, KeyIsKeyedAndNeverThePlainDigest)
{
    const std::optional<CPasswordCache::Key> made = CPasswordCache::makeKey(L"alice", kPassword);
    ASSERT_TRUE(made.has_value());
    const CPasswordCache::Key key = *made;
    // hashlib.sha256('alice'.encode() + pw).hexdigest(): a bare digest anyone
    // could compute from a guess; the cache key must not be it.
    EXPECT_NE(CSecurityUtil::bytesToHex(key.data(), key.size(), false),
              L"6db27a301d077177918fa382de3d265f57dd015a2ae8d934a707a14afe367d4a");
    // Stable within the process, different for another password, and the
    // name/password split is part of the key.
    EXPECT_EQ(CPasswordCache::makeKey(L"alice", kPassword), made);
    EXPECT_NE(CPasswordCache::makeKey(L"alice", L"other"), made);
    EXPECT_NE(CPasswordCache::makeKey(L"ab", L"c"), CPasswordCache::makeKey(L"a", L"bc"));
}

// One test drives the process-wide cache through hit, miss, replacement and
// purge, so no other test depends on its size.
TEST_F(PasswordCacheTest, HitMissChangeAndPurge)
{
    CPassword account;
    account.setPassword(kPassword, CPassword::PBKDF2_HMAC_SHA256, 100);
    const auto key = CPasswordCache::makeKey(L"cache-user", kPassword).value();
    EXPECT_FALSE(CPasswordCache::findPassword(key).has_value());
    CPasswordCache::addPassword(key, account);
    const auto hit = CPasswordCache::findPassword(key);
    ASSERT_TRUE(hit.has_value());
    EXPECT_EQ(*hit, account);
    EXPECT_FALSE(CPasswordCache::findPassword(CPasswordCache::makeKey(L"cache-user", L"other").value()).has_value());

    // After a password change the cached value no longer equals the account's.
    CPassword changed = account;
    changed.setPassword(L"new", CPassword::PBKDF2_HMAC_SHA256, 100);
    EXPECT_NE(*CPasswordCache::findPassword(key), changed);
    EXPECT_FALSE(changed.isEqual(kPassword));

    // Concurrent readers and writers.
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([t, &account] {
            for (int i = 0; i < 200; ++i) {
                const auto k = CPasswordCache::makeKey(L"u" + std::to_wstring(t), std::to_wstring(i)).value();
                CPasswordCache::addPassword(k, account);
                EXPECT_TRUE(CPasswordCache::findPassword(k).has_value());
            }
        });
    for (std::thread& thread : threads)
        thread.join();

    // Real keys are digests, hashed by their first bytes: fillers vary there
    // too, or every one of them would land in one bucket.
    CPasswordCache::Key filler{};
    while (CPasswordCache::size() <= CPasswordCache::kMaxEntries) {
        filler[0] = static_cast<unsigned char>(CPasswordCache::size());
        filler[1] = static_cast<unsigned char>(CPasswordCache::size() >> 8);
        filler[2] = static_cast<unsigned char>(CPasswordCache::size() >> 16);
        filler[31] = 0xEE;
        CPasswordCache::addPassword(filler, CPassword());
    }
    EXPECT_EQ(CPasswordCache::size(), CPasswordCache::kMaxEntries + 1);
    logtest::LogCapture capture(L"server");
    CPasswordCache::addPassword(key, account);
    EXPECT_EQ(capture.count(L"INFO Purging cache because it exceeded 40000 entries"), 1u);
    EXPECT_EQ(CPasswordCache::size(), 1u);
    EXPECT_TRUE(CPasswordCache::findPassword(key).has_value());
}
