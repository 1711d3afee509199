#include "shared/Security/SecurityUtil.h"

#include "shared/Common/CharConvert.h"
#include "tests/shared/Common/LogTestAppender.h"

#include <gtest/gtest.h>
#include <openssl/evp.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

// Expected digests below were computed with Python's hashlib, e.g.
//   python3 -c "import hashlib; print(hashlib.sha256(b'abc').hexdigest())"
//   python3 -c "import hashlib; print(hashlib.pbkdf2_hmac('sha256', b'password', b'salt', 1000).hex())"

template <std::size_t N>
std::wstring lowerHex(const std::array<unsigned char, N>& bytes)
{
    return CSecurityUtil::bytesToHex(bytes.data(), bytes.size(), false);
}

class ScratchFiles {
public:
    ScratchFiles()
    {
        const char* base = std::getenv("TMPDIR");
        std::string pattern = std::string(base != nullptr && *base != '\0' ? base : "/tmp") + "/secutil.XXXXXX";
        std::vector<char> buffer(pattern.begin(), pattern.end());
        buffer.push_back('\0');
        if (::mkdtemp(buffer.data()) != nullptr)
            m_path = buffer.data();
    }
    ~ScratchFiles()
    {
        std::error_code ignored;
        std::filesystem::remove_all(m_path, ignored);
    }
    std::string file(const std::string& name, const std::string& content) const
    {
        const std::string path = m_path + "/" + name;
        std::ofstream(path, std::ios::binary) << content;
        return path;
    }
    const std::string& path() const { return m_path; }

private:
    std::string m_path;
};

} // namespace

TEST(SecurityUtilDigest, KnownDigestsOfNarrowAndWideText)
{
    CSecurityUtil::MD5Digest md5{};
    CSecurityUtil::SHA1Digest sha1{};
    CSecurityUtil::SHA256Digest sha256{};
    CSecurityUtil::SHA512Digest sha512{};
    ASSERT_TRUE(CSecurityUtil::hashMD5(std::string_view("abc"), md5));
    ASSERT_TRUE(CSecurityUtil::hashSHA1(std::wstring_view(L"abc"), sha1));
    ASSERT_TRUE(CSecurityUtil::hashSHA256(std::string_view("abc"), sha256));
    ASSERT_TRUE(CSecurityUtil::hashSHA512(std::string_view("abc"), sha512));
    EXPECT_EQ(lowerHex(md5), L"900150983cd24fb0d6963f7d28e17f72");
    EXPECT_EQ(lowerHex(sha1), L"a9993e364706816aba3e25717850c26c9cd0d89d");
    EXPECT_EQ(lowerHex(sha256), L"ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
    EXPECT_EQ(lowerHex(sha512), L"ddaf35a193617abacc417349ae20413112e6fa4e89a97ea20a9eeee64b55d39a2192992a274fc1a836ba3c2"
                                L"3a3feebbd454d4423643ce80e2a9ac94fa54ca49f");

    // Wide text is hashed as its UTF-8 bytes.
    ASSERT_TRUE(CSecurityUtil::hashSHA256(std::wstring_view(L"gr\u00fc\u00dfe"), sha256));
    EXPECT_EQ(lowerHex(sha256), L"8285d1ad84c6b6e475d3b50dbf90389c8c7a07a278d9ae46d5698cbe872e3834");
}

TEST(SecurityUtilDigest, SecondRoundHashesTheFirstDigestAndZeroRoundsFail)
{
    CSecurityUtil::SHA256Digest sha256{};
    ASSERT_TRUE(CSecurityUtil::hashSHA256(std::string_view("abc"), sha256, 2));
    EXPECT_EQ(lowerHex(sha256), L"4f8b42c22dd3729b519ba6f68d2da7cc5b2d606d05daed5ad5128cc03e6c6358");

    CSecurityUtil::SHA256Digest untouched{};
    untouched.fill(0x5A);
    EXPECT_FALSE(CSecurityUtil::hashSHA256(std::string_view("abc"), untouched, 0));
    EXPECT_FALSE(CSecurityUtil::hashSHA256(std::string_view("abc"), untouched, -3));
    for (const unsigned char b : untouched)
        EXPECT_EQ(b, 0x5A);
}

TEST(SecurityUtilDigest, TooSmallOutputIsRefusedAndLogged)
{
    logtest::LogCapture capture(L"server");
    unsigned char output[16] = {};
    EXPECT_FALSE(hashEVP(std::string_view("abc"), EVP_sha1(), output, sizeof output));
    EXPECT_EQ(capture.count(L"ERROR hashDigestFile error: The passed in hash container was too small for the "
                            L"selected hashing algorithm"),
              1u);
}

TEST(SecurityUtilDigest, VerifyAcceptsOnlyTheMatchingDigest)
{
    CSecurityUtil::SHA1Digest expected{};
    ASSERT_TRUE(CSecurityUtil::hashSHA1(std::string_view("secret"), expected));
    EXPECT_TRUE(CSecurityUtil::verifySHA1(std::string_view("secret"), expected));
    EXPECT_TRUE(CSecurityUtil::verifySHA1(L"secret", expected));
    EXPECT_FALSE(CSecurityUtil::verifySHA1(std::wstring_view(L"Secret"), expected));

    CSecurityUtil::SHA512Digest sha512{};
    ASSERT_TRUE(CSecurityUtil::hashSHA512(std::wstring_view(L"x"), sha512));
    EXPECT_TRUE(CSecurityUtil::verifySHA512(std::string_view("x"), sha512));
    sha512[63] ^= 1;
    EXPECT_FALSE(CSecurityUtil::verifySHA512(std::string_view("x"), sha512));

    CSecurityUtil::MD5Digest md5{};
    ASSERT_TRUE(CSecurityUtil::hashMD5(std::string_view("abc"), md5));
    EXPECT_TRUE(CSecurityUtil::verifyMD5(std::wstring_view(L"abc"), md5));
    EXPECT_FALSE(CSecurityUtil::verifyMD5(std::wstring_view(L"abd"), md5));
}

TEST(SecurityUtilPbkdf2, KnownKeys)
{
    CSecurityUtil::SHA256Digest key256{};
    CSecurityUtil::SHA512Digest key512{};
    ASSERT_TRUE(CSecurityUtil::pbkdf2HmacSha256("password", "salt", key256, 1000));
    ASSERT_TRUE(CSecurityUtil::pbkdf2HmacSha512("password", "salt", key512, 1000));
    EXPECT_EQ(lowerHex(key256), L"632c2812e46d4604102ba7618e9d6d7d2f8128f6266b4a03264d2a0460b7dcb3");
    EXPECT_EQ(lowerHex(key512), L"afe6c5530785b6cc6b1c6453384731bd5ee432ee549fd42fb6695779ad8a1c5bf59de69c48f774efc4"
                                L"007d5298f9033c0241d5ab69305e7b64eceeb8d834cfec");
}

TEST(SecurityUtilFile, DigestOfFileFromOffset)
{
    ScratchFiles dir;
    ASSERT_FALSE(dir.path().empty());
    const std::wstring path = convert::MbToWide(dir.file("data.bin", "hello world"));
    const std::wstring empty = convert::MbToWide(dir.file("empty.bin", ""));

    CSecurityUtil::SHA256Digest sha256{};
    ASSERT_TRUE(CSecurityUtil::hashSHA256File(path, sha256, 6));
    EXPECT_EQ(lowerHex(sha256), L"486ea46224d1bb4fb680f34f7c9ad96a8f24ec88be73ea8e5a6c65260e9cb8a7"); // "world"

    const std::wstring noData = L"e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855";
    ASSERT_TRUE(CSecurityUtil::hashSHA256File(empty, sha256));
    EXPECT_EQ(lowerHex(sha256), noData);
    ASSERT_TRUE(CSecurityUtil::hashSHA256File(path, sha256, 11));
    EXPECT_EQ(lowerHex(sha256), noData);
    ASSERT_TRUE(CSecurityUtil::hashSHA256File(path, sha256, 1000));
    EXPECT_EQ(lowerHex(sha256), noData);

    CSecurityUtil::MD5Digest md5{};
    ASSERT_TRUE(CSecurityUtil::hashMD5File(path, md5));
    CSecurityUtil::MD5Digest direct{};
    ASSERT_TRUE(CSecurityUtil::hashMD5(std::string_view("hello world"), direct));
    EXPECT_EQ(md5, direct);
}

TEST(SecurityUtilFile, LargeFileSpanningManyBlocksMatchesDirectDigest)
{
    ScratchFiles dir;
    std::string content;
    for (int i = 0; i < 10000; ++i)
        content.push_back(static_cast<char>(i * 7));
    const std::wstring path = convert::MbToWide(dir.file("big.bin", content));
    CSecurityUtil::SHA512Digest fromFile{};
    CSecurityUtil::SHA512Digest direct{};
    ASSERT_TRUE(CSecurityUtil::hashSHA512File(path, fromFile, 1));
    ASSERT_TRUE(CSecurityUtil::hashSHA512(std::string_view(content).substr(1), direct));
    EXPECT_EQ(fromFile, direct);
}

TEST(SecurityUtilFile, MissingFileIsLogged)
{
    ScratchFiles dir;
    logtest::LogCapture capture(L"server");
    CSecurityUtil::SHA1Digest sha1{};
    EXPECT_FALSE(CSecurityUtil::hashSHA1File(convert::MbToWide(dir.path() + "/absent"), sha1));
    EXPECT_TRUE(capture.anyStartsWith(L"ERROR hashDigestFile error: "));
    EXPECT_FALSE(capture.anyStartsWith(L"ERROR hashDigestFile error: Attempt to get error message failed"));
}

TEST(SecurityUtilHex, BytesToHex)
{
    const unsigned char bytes[] = {0x00, 0xAB, 0x1F, 0xFF};
    EXPECT_EQ(CSecurityUtil::bytesToHex(bytes, 4, true), L"00AB1FFF");
    EXPECT_EQ(CSecurityUtil::bytesToHex(bytes, 4, false), L"00ab1fff");
    EXPECT_EQ(CSecurityUtil::bytesToHex(bytes, 0, true), L"");
    const std::vector<unsigned char> many(300, 0x3C);
    EXPECT_EQ(CSecurityUtil::bytesToHex(many.data(), many.size(), true).size(), 600u);
    EXPECT_EQ(CSecurityUtil::bytesToLowerHex(std::string("\x00\xAB\x7F", 3)), "00ab7f");
}

TEST(SecurityUtilHex, HexToBytesTable)
{
    struct Case {
        const wchar_t* text;
        std::size_t capacity;
        bool ok;
        std::vector<unsigned char> bytes;
    };
    const Case cases[] = {
        {L"", 0, true, {}},
        {L"aBcD01", 3, true, {0xAB, 0xCD, 0x01}},
        {L"ab cd", 3, false, {}},
        {L"abc", 1, false, {}},
        {L"abcd", 1, false, {}},
        {L"a", 1, true, {0x0A}},
        {L"zz", 1, false, {}},
    };
    for (const Case& c : cases) {
        std::vector<unsigned char> buffer(c.capacity + 1, 0xEE);
        const bool ok = CSecurityUtil::hexToBytes(c.text, buffer.data(), c.capacity);
        EXPECT_EQ(ok, c.ok) << c.text;
        if (ok && c.ok) {
            EXPECT_EQ(std::vector<unsigned char>(buffer.begin(), buffer.begin() + c.bytes.size()), c.bytes) << c.text;
        }
        EXPECT_EQ(buffer[c.capacity], 0xEE) << c.text; // never past the capacity
    }
}

TEST(SecurityUtilHex, HexToNumber)
{
    EXPECT_EQ(CSecurityUtil::hexToNumber(L"1f"), 31u);
    EXPECT_EQ(CSecurityUtil::hexToNumber(L""), 0u);
    EXPECT_EQ(CSecurityUtil::hexToNumber(L"FFFFFFFF"), 0xFFFFFFFFu);
    EXPECT_EQ(CSecurityUtil::hexToNumber(L"123456789"), 0x23456789u);
    EXPECT_FALSE(CSecurityUtil::hexToNumber(L"1g").has_value());
    EXPECT_FALSE(CSecurityUtil::hexToNumber(L"-1").has_value());
}

TEST(SecurityUtilShortCode, LengthsAndBitOrder)
{
    std::wstring code = L"stale";
    EXPECT_TRUE(CSecurityUtil::bytesToShortCode(nullptr, 0, code));
    EXPECT_EQ(code, L"");

    const unsigned char zero[] = {0};
    ASSERT_TRUE(CSecurityUtil::bytesToShortCode(zero, 1, code));
    EXPECT_EQ(code, L"aa");

    // 0xFF: the low 5 bits give value 31 ('9'), the remaining 3 bits value 7 ('h').
    const unsigned char ff[] = {0xFF};
    ASSERT_TRUE(CSecurityUtil::bytesToShortCode(ff, 1, code));
    EXPECT_EQ(code, L"9h");

    for (std::size_t n = 1; n <= 40; ++n) {
        const std::vector<unsigned char> bytes(n, 0xA5);
        ASSERT_TRUE(CSecurityUtil::bytesToShortCode(bytes.data(), n, code));
        EXPECT_EQ(code.size(), (8 * n + 4) / 5) << n;
        EXPECT_EQ(code.find_first_not_of(L"abcdefghjkmnpqrstuvwxyz123456789"), std::wstring::npos);
    }
    const unsigned char five[] = {1, 2, 3, 4, 5};
    ASSERT_TRUE(CSecurityUtil::bytesToShortCode(five, 5, code));
    EXPECT_EQ(code.size(), 8u);
}
