#include "shared/Security/SecurityUtil.h"

#include "platform/LastError.h"
#include "platform/UniqueFd.h"
#include "shared/Common/CharConvert.h"
#include "shared/Common/Loggers.h"
#include "shared/Common/Utility.h"
#include "shared/Common/xlogger.h"
#include "shared/Security/SSLUtils.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>

#include <cerrno>
#include <climits>
#include <fcntl.h>
#include <memory>
#include <unistd.h>

namespace {

constexpr std::size_t kFileBlockSize = 4096;
// Character n stands for the 5-bit value n.
constexpr std::wstring_view kShortCodeAlphabet = L"abcdefghjkmnpqrstuvwxyz123456789";

struct MdContextFree {
    void operator()(EVP_MD_CTX* context) const { EVP_MD_CTX_free(context); }
};
using MdContextPtr = std::unique_ptr<EVP_MD_CTX, MdContextFree>;

bool md5RefusedUnderFips()
{
    if (!CSSLUtils::isFIPSModeEnabled())
        return false;
    XLOG_ERROR(loggers::server(), L"MD5 hashing is not allowed in FIPS 140-2 mode");
    return true;
}

int hexDigitValue(wchar_t c)
{
    if (c >= L'0' && c <= L'9')
        return c - L'0';
    if (c >= L'a' && c <= L'f')
        return c - L'a' + 10;
    if (c >= L'A' && c <= L'F')
        return c - L'A' + 10;
    return -1;
}

template <std::size_t N>
bool digestsEqual(const std::array<unsigned char, N>& a, const std::array<unsigned char, N>& b)
{
    return CRYPTO_memcmp(a.data(), b.data(), N) == 0;
}

template <typename Digest, typename Data>
bool hashAndCompare(bool (*hash)(Data, Digest&, int), Data data, const Digest& expected, int rounds)
{
    Digest actual{};
    return hash(data, actual, rounds) && digestsEqual(actual, expected);
}

} // namespace

bool PBKDF2_HMAC(std::string_view password, const unsigned char* salt, std::size_t saltLength, const EVP_MD* digest,
                 unsigned char* output, std::size_t outputLength, std::uint32_t iterations)
{
    const bool sizesFit = password.size() <= INT_MAX && saltLength <= INT_MAX && outputLength <= INT_MAX &&
                          iterations <= static_cast<std::uint32_t>(INT_MAX);
    if (!sizesFit || digest == nullptr || output == nullptr ||
        PKCS5_PBKDF2_HMAC(password.data(), static_cast<int>(password.size()), salt, static_cast<int>(saltLength),
                          static_cast<int>(iterations), digest, static_cast<int>(outputLength), output) != 1) {
        XLOG_ERROR(loggers::server(), L"PKCS5_PBKDF2_HMAC returned an error attempting to derive a key");
        return false;
    }
    return true;
}

bool hashDigestFile(const std::wstring& path, const EVP_MD* digest, unsigned char* output, std::size_t outputLength,
                    std::uint64_t offset)
{
    const platform::UniqueFd fd(::open(convert::WideToMb(path).c_str(), O_RDONLY | O_CLOEXEC));
    if (!fd) {
        XLOG_ERROR(loggers::server(), L"hashDigestFile error: " << getErrorText(platform::win32FromErrno(errno)));
        return false;
    }
    const int digestSize = digest != nullptr ? EVP_MD_get_size(digest) : 0;
    if (output == nullptr || digestSize <= 0 || outputLength < static_cast<std::size_t>(digestSize)) {
        XLOG_ERROR(loggers::server(), L"hashDigestFile error: The passed in hash container was too small for the "
                                   L"selected hashing algorithm");
        return false;
    }
    ::posix_fadvise(fd.get(), 0, 0, POSIX_FADV_SEQUENTIAL);
    if (offset != 0) {
        // An offset past the end leaves nothing to read: the digest of no data.
        if (offset > static_cast<std::uint64_t>(INT64_MAX) ||
            ::lseek(fd.get(), static_cast<off_t>(offset), SEEK_SET) < 0)
            return false;
    }
    const MdContextPtr context(EVP_MD_CTX_new());
    if (!context || EVP_DigestInit_ex(context.get(), digest, nullptr) != 1)
        return false;
    unsigned char block[kFileBlockSize];
    for (;;) {
        const ssize_t got = ::read(fd.get(), block, sizeof block);
        if (got < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        if (got == 0)
            break;
        if (EVP_DigestUpdate(context.get(), block, static_cast<std::size_t>(got)) != 1)
            return false;
    }
    unsigned int written = 0;
    return EVP_DigestFinal_ex(context.get(), output, &written) == 1;
}

bool CSecurityUtil::pbkdf2HmacSha256(std::string_view password, std::string_view salt, SHA256Digest& output,
                                     std::uint32_t iterations)
{
    return PBKDF2_HMAC(password, reinterpret_cast<const unsigned char*>(salt.data()), salt.size(), EVP_sha256(),
                       output.data(), output.size(), iterations);
}

bool CSecurityUtil::pbkdf2HmacSha512(std::string_view password, std::string_view salt, SHA512Digest& output,
                                     std::uint32_t iterations)
{
    return PBKDF2_HMAC(password, reinterpret_cast<const unsigned char*>(salt.data()), salt.size(), EVP_sha512(),
                       output.data(), output.size(), iterations);
}

bool CSecurityUtil::hashMD5(std::string_view data, MD5Digest& output, int rounds)
{
    return !md5RefusedUnderFips() && hashEVP(data, EVP_md5(), output.data(), output.size(), rounds);
}
bool CSecurityUtil::hashMD5(std::wstring_view data, MD5Digest& output, int rounds)
{
    return !md5RefusedUnderFips() && hashEVP(data, EVP_md5(), output.data(), output.size(), rounds);
}
bool CSecurityUtil::hashSHA1(std::string_view data, SHA1Digest& output, int rounds)
{
    return hashEVP(data, EVP_sha1(), output.data(), output.size(), rounds);
}
bool CSecurityUtil::hashSHA1(std::wstring_view data, SHA1Digest& output, int rounds)
{
    return hashEVP(data, EVP_sha1(), output.data(), output.size(), rounds);
}
bool CSecurityUtil::hashSHA256(std::string_view data, SHA256Digest& output, int rounds)
{
    return hashEVP(data, EVP_sha256(), output.data(), output.size(), rounds);
}
bool CSecurityUtil::hashSHA256(std::wstring_view data, SHA256Digest& output, int rounds)
{
    return hashEVP(data, EVP_sha256(), output.data(), output.size(), rounds);
}
bool CSecurityUtil::hashSHA512(std::string_view data, SHA512Digest& output, int rounds)
{
    return hashEVP(data, EVP_sha512(), output.data(), output.size(), rounds);
}
bool CSecurityUtil::hashSHA512(std::wstring_view data, SHA512Digest& output, int rounds)
{
    return hashEVP(data, EVP_sha512(), output.data(), output.size(), rounds);
}

bool CSecurityUtil::verifyMD5(std::string_view data, const MD5Digest& expected, int rounds)
{
    return hashAndCompare<MD5Digest, std::string_view>(&CSecurityUtil::hashMD5, data, expected, rounds);
}
bool CSecurityUtil::verifyMD5(std::wstring_view data, const MD5Digest& expected, int rounds)
{
    return hashAndCompare<MD5Digest, std::wstring_view>(&CSecurityUtil::hashMD5, data, expected, rounds);
}
bool CSecurityUtil::verifySHA1(std::string_view data, const SHA1Digest& expected, int rounds)
{
    return hashAndCompare<SHA1Digest, std::string_view>(&CSecurityUtil::hashSHA1, data, expected, rounds);
}
bool CSecurityUtil::verifySHA1(std::wstring_view data, const SHA1Digest& expected, int rounds)
{
    return hashAndCompare<SHA1Digest, std::wstring_view>(&CSecurityUtil::hashSHA1, data, expected, rounds);
}
bool CSecurityUtil::verifySHA1(const wchar_t* data, const SHA1Digest& expected, int rounds)
{
    return verifySHA1(std::wstring_view(data != nullptr ? data : L""), expected, rounds);
}
bool CSecurityUtil::verifySHA256(std::string_view data, const SHA256Digest& expected, int rounds)
{
    return hashAndCompare<SHA256Digest, std::string_view>(&CSecurityUtil::hashSHA256, data, expected, rounds);
}
bool CSecurityUtil::verifySHA256(std::wstring_view data, const SHA256Digest& expected, int rounds)
{
    return hashAndCompare<SHA256Digest, std::wstring_view>(&CSecurityUtil::hashSHA256, data, expected, rounds);
}
bool CSecurityUtil::verifySHA512(std::string_view data, const SHA512Digest& expected, int rounds)
{
    return hashAndCompare<SHA512Digest, std::string_view>(&CSecurityUtil::hashSHA512, data, expected, rounds);
}
bool CSecurityUtil::verifySHA512(std::wstring_view data, const SHA512Digest& expected, int rounds)
{
    return hashAndCompare<SHA512Digest, std::wstring_view>(&CSecurityUtil::hashSHA512, data, expected, rounds);
}

bool CSecurityUtil::hashMD5File(const std::wstring& path, MD5Digest& output, std::uint64_t offset)
{
    return !md5RefusedUnderFips() && hashDigestFile(path, EVP_md5(), output.data(), output.size(), offset);
}
bool CSecurityUtil::hashSHA1File(const std::wstring& path, SHA1Digest& output, std::uint64_t offset)
{
    return hashDigestFile(path, EVP_sha1(), output.data(), output.size(), offset);
}
bool CSecurityUtil::hashSHA256File(const std::wstring& path, SHA256Digest& output, std::uint64_t offset)
{
    return hashDigestFile(path, EVP_sha256(), output.data(), output.size(), offset);
}
bool CSecurityUtil::hashSHA512File(const std::wstring& path, SHA512Digest& output, std::uint64_t offset)
{
    return hashDigestFile(path, EVP_sha512(), output.data(), output.size(), offset);
}

std::wstring CSecurityUtil::bytesToHex(const unsigned char* bytes, std::size_t count, bool upperCase)
{
    const wchar_t* digits = upperCase ? L"0123456789ABCDEF" : L"0123456789abcdef";
    std::wstring text;
    if (bytes == nullptr)
        return text;
    text.reserve(count * 2);
    for (std::size_t i = 0; i < count; ++i) {
        text.push_back(digits[bytes[i] >> 4]);
        text.push_back(digits[bytes[i] & 0x0F]);
    }
    return text;
}

std::string CSecurityUtil::bytesToLowerHex(std::string_view bytes)
{
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string text;
    text.reserve(bytes.size() * 2);
    for (const char c : bytes) {
        const auto byte = static_cast<unsigned char>(c);
        text.push_back(kDigits[byte >> 4]);
        text.push_back(kDigits[byte & 0x0F]);
    }
    return text;
}

bool CSecurityUtil::hexToBytes(std::wstring_view text, unsigned char* buffer, std::size_t capacity)
{
    std::size_t stored = 0;
    for (std::size_t i = 0; i < text.size(); i += 2) {
        if (stored >= capacity || buffer == nullptr)
            return false;
        const int high = hexDigitValue(text[i]);
        if (high < 0)
            return false;
        int value = high;
        if (i + 1 < text.size()) {
            const int low = hexDigitValue(text[i + 1]);
            if (low < 0)
                return false;
            value = (high << 4) | low;
        }
        buffer[stored++] = static_cast<unsigned char>(value);
    }
    return true;
}

std::optional<std::uint32_t> CSecurityUtil::hexToNumber(const wchar_t* text)
{
    std::uint32_t value = 0;
    if (text == nullptr)
        return value;
    for (const wchar_t* p = text; *p != L'\0'; ++p) {
        const int digit = hexDigitValue(*p);
        if (digit < 0)
            return std::nullopt;
        value = (value << 4) | static_cast<std::uint32_t>(digit);
    }
    return value;
}

bool CSecurityUtil::bytesToShortCode(const unsigned char* bytes, std::size_t count, std::wstring& output)
{
    output.clear();
    if (count == 0)
        return true;
    if (bytes == nullptr)
        return false;
    const std::size_t limit = count * 8 / 5 + 1;
    std::uint32_t bits = 0; // pending bits, the stream's next bit lowest
    unsigned held = 0;
    for (std::size_t i = 0; i < count; ++i) {
        bits |= static_cast<std::uint32_t>(bytes[i]) << held;
        held += 8;
        while (held > 5) {
            if (output.size() + 1 > limit) {
                output.clear();
                return false;
            }
            output.push_back(kShortCodeAlphabet[bits & 0x1F]);
            bits >>= 5;
            held -= 5;
        }
    }
    if (held > 0)
        output.push_back(kShortCodeAlphabet[bits & 0x1F]);
    return true;
}
