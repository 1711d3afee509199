#pragma once
// Message digests of texts and files, PBKDF2 key derivation, hexadecimal
// text and short codes of bytes. Stateless: any thread may call anything.

#include "shared/Common/HashEvp.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include <openssl/types.h>

// PBKDF2 with HMAC over the digest into output; false (logged on "server")
// when the derivation fails.
bool PBKDF2_HMAC(std::string_view password, const unsigned char* salt, std::size_t saltLength, const EVP_MD* digest,
                 unsigned char* output, std::size_t outputLength, std::uint32_t iterations);

// The digest of a file's bytes from the start offset to its end, read in
// blocks; false (logged on "server") when the file cannot be read or the
// output is smaller than the digest.
bool hashDigestFile(const std::wstring& path, const EVP_MD* digest, unsigned char* output, std::size_t outputLength,
                    std::uint64_t offset);

class CSecurityUtil {
public:
    using MD5Digest = std::array<unsigned char, 16>;
    using SHA1Digest = std::array<unsigned char, 20>;
    using SHA256Digest = std::array<unsigned char, 32>;
    using SHA512Digest = std::array<unsigned char, 64>;

    static bool pbkdf2HmacSha256(std::string_view password, std::string_view salt, SHA256Digest& output,
                                 std::uint32_t iterations);
    static bool pbkdf2HmacSha512(std::string_view password, std::string_view salt, SHA512Digest& output,
                                 std::uint32_t iterations);

    // MD5 is refused (logged) while FIPS mode is on.
    static bool hashMD5(std::string_view data, MD5Digest& output, int rounds = 1);
    static bool hashMD5(std::wstring_view data, MD5Digest& output, int rounds = 1);
    static bool hashSHA1(std::string_view data, SHA1Digest& output, int rounds = 1);
    static bool hashSHA1(std::wstring_view data, SHA1Digest& output, int rounds = 1);
    static bool hashSHA256(std::string_view data, SHA256Digest& output, int rounds = 1);
    static bool hashSHA256(std::wstring_view data, SHA256Digest& output, int rounds = 1);
    static bool hashSHA512(std::string_view data, SHA512Digest& output, int rounds = 1);
    static bool hashSHA512(std::wstring_view data, SHA512Digest& output, int rounds = 1);

    // True when hashing succeeds and the digest equals the expected one
    // (compared in constant time).
    static bool verifyMD5(std::string_view data, const MD5Digest& expected, int rounds = 1);
    static bool verifyMD5(std::wstring_view data, const MD5Digest& expected, int rounds = 1);
    static bool verifySHA1(std::string_view data, const SHA1Digest& expected, int rounds = 1);
    static bool verifySHA1(std::wstring_view data, const SHA1Digest& expected, int rounds = 1);
    static bool verifySHA1(const wchar_t* data, const SHA1Digest& expected, int rounds = 1);
    static bool verifySHA256(std::string_view data, const SHA256Digest& expected, int rounds = 1);
    static bool verifySHA256(std::wstring_view data, const SHA256Digest& expected, int rounds = 1);
    static bool verifySHA512(std::string_view data, const SHA512Digest& expected, int rounds = 1);
    static bool verifySHA512(std::wstring_view data, const SHA512Digest& expected, int rounds = 1);

    static bool hashMD5File(const std::wstring& path, MD5Digest& output, std::uint64_t offset = 0);
    static bool hashSHA1File(const std::wstring& path, SHA1Digest& output, std::uint64_t offset = 0);
    static bool hashSHA256File(const std::wstring& path, SHA256Digest& output, std::uint64_t offset = 0);
    static bool hashSHA512File(const std::wstring& path, SHA512Digest& output, std::uint64_t offset = 0);

    // Two hexadecimal digits per byte, high half first, no separators.
    static std::wstring bytesToHex(const unsigned char* bytes, std::size_t count, bool upperCase);
    static std::string bytesToLowerHex(std::string_view bytes);
    // Pairs of hexadecimal digits (either case) into the buffer; false for a
    // non-digit, a lone final digit that does not fit, or more bytes than
    // the capacity.
    static bool hexToBytes(std::wstring_view text, unsigned char* buffer, std::size_t capacity);
    // The value of a text of hexadecimal digits (only the last 8 count); no
    // value when any character is not a digit.
    static std::optional<std::uint32_t> hexToNumber(const wchar_t* text);
    // The bytes as characters of a 32-letter alphabet, 5 bits each, lowest
    // bits first.
    static bool bytesToShortCode(const unsigned char* bytes, std::size_t count, std::wstring& output);
};
