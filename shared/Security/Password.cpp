#include "shared/Security/Password.h"

#include "shared/Common/CharConvert.h"
#include "shared/Common/HashEvp.h"
#include "shared/Common/xlogger.h"
#include "shared/Security/SSLUtils.h"
#include "shared/Security/SecurityUtil.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>

#include <ctime>
#include <optional>

namespace {

struct FormFacts {
    const wchar_t* name;
    std::size_t digestLength;
};

// Indexed by the form number.
constexpr FormFacts kForms[] = {
    {L"plain", 0},  {L"MD5", 16},   {L"SHA1", 20}, {L"SHA256", 32}, {L"SHA512", 64}, {L"PBKDF2 HMAC SHA256", 32},
    {L"PBKDF2 HMAC SHA512", 64},
};

bool isKnownForm(std::int32_t type)
{
    return type >= CPassword::plain && type <= CPassword::PBKDF2_HMAC_SHA512;
}

// The plain form: a 32-bit big-endian byte count followed by the bytes.
void appendWith32BitLength(std::vector<unsigned char>& out, std::string_view bytes)
{
    const auto count = static_cast<std::uint32_t>(bytes.size());
    for (int shift = 24; shift >= 0; shift -= 8)
        out.push_back(static_cast<unsigned char>(count >> shift));
    out.insert(out.end(), bytes.begin(), bytes.end());
}

std::optional<std::string_view> readLengthPrefixed(const std::vector<unsigned char>& in)
{
    if (in.size() < 4)
        return std::nullopt;
    std::uint32_t count = 0;
    for (std::size_t i = 0; i < 4; ++i)
        count = (count << 8) | in[i];
    if (count > in.size() - 4)
        return std::nullopt;
    return std::string_view(reinterpret_cast<const char*>(in.data() + 4), count);
}

// The digest of the password with the salt in the given form (1 to 6);
// empty when the form is unknown or the digest cannot be computed.
std::vector<unsigned char> digestFor(std::int32_t type, std::string_view salt, std::string_view password,
                                     std::int32_t iterations)
{
    std::vector<unsigned char> digest(kForms[type].digestLength);
    const std::string salted = std::string(salt) + std::string(password);
    bool ok = false;
    switch (type) {
    case CPassword::MD5: {
        CSecurityUtil::MD5Digest md5{};
        ok = CSecurityUtil::hashMD5(std::string_view(salted), md5);
        std::copy(md5.begin(), md5.end(), digest.begin());
        break;
    }
    case CPassword::SHA1:
        ok = hashEVP(std::string_view(salted), EVP_sha1(), digest.data(), digest.size());
        break;
    case CPassword::SHA256:
        ok = hashEVP(std::string_view(salted), EVP_sha256(), digest.data(), digest.size());
        break;
    case CPassword::SHA512:
        ok = hashEVP(std::string_view(salted), EVP_sha512(), digest.data(), digest.size());
        break;
    case CPassword::PBKDF2_HMAC_SHA256:
    case CPassword::PBKDF2_HMAC_SHA512:
        ok = iterations > 0 &&
             PBKDF2_HMAC(password, reinterpret_cast<const unsigned char*>(salt.data()), salt.size(),
                         type == CPassword::PBKDF2_HMAC_SHA256 ? EVP_sha256() : EVP_sha512(), digest.data(),
                         digest.size(), static_cast<std::uint32_t>(iterations));
        break;
    default:
        break;
    }
    OPENSSL_cleanse(const_cast<char*>(salted.data()), salted.size());
    if (!ok)
        digest.clear();
    return digest;
}

} // namespace

CPassword::CPassword(bool noExpireFlag) : lastChange(static_cast<std::int64_t>(std::time(nullptr))), noExpire(noExpireFlag)
{
}

void CPassword::assign(std::int32_t newType, std::int32_t newIterations, std::vector<unsigned char> bytes)
{
    value = std::move(bytes);
    type = newType;
    iterations = newIterations;
}

void CPassword::setPassword(const std::wstring& password, std::int32_t newType, std::int32_t newIterations)
{
    if (!isKnownForm(newType))
        return;
    const std::string utf8 = convert::WideToUtf8(password);
    if (newType == plain) {
        std::vector<unsigned char> bytes;
        appendWith32BitLength(bytes, utf8);
        assign(plain, 1, std::move(bytes));
        return;
    }
    std::string salt(saltLength(newType), '\0');
    CSSLUtils::RAND_bytes(reinterpret_cast<unsigned char*>(salt.data()), static_cast<int>(salt.size()));
    const bool derived = newType == PBKDF2_HMAC_SHA256 || newType == PBKDF2_HMAC_SHA512;
    const std::vector<unsigned char> digest = digestFor(newType, salt, utf8, newIterations);
    std::vector<unsigned char> bytes(salt.begin(), salt.end());
    if (digest.empty()) {
        // The digest could not be made (MD5 under FIPS mode): keep a value
        // too short for its form so that it matches no password.
        assign(newType, derived ? newIterations : 1, {});
        return;
    }
    bytes.insert(bytes.end(), digest.begin(), digest.end());
    assign(newType, derived ? newIterations : 1, std::move(bytes));
}

bool CPassword::isEqual(std::string_view passwordUtf8) const
{
    if (!isKnownForm(type))
        return false;
    if (type == plain) {
        const auto stored = readLengthPrefixed(value);
        return stored && stored->size() == passwordUtf8.size() &&
               CRYPTO_memcmp(stored->data(), passwordUtf8.data(), passwordUtf8.size()) == 0;
    }
    const std::size_t digestLength = kForms[type].digestLength;
    if (value.size() < digestLength) {
        XLOG_WARN(log4cxx::XLogger::getLogger(L"server"),
                  L"Stored password hash is invalid:  We couldn't retrieve enough bytes for a "
                      << kForms[type].name << L" type password hash");
        return false;
    }
    const std::size_t saltBytes = value.size() - digestLength;
    const std::string_view salt(reinterpret_cast<const char*>(value.data()), saltBytes);
    const std::vector<unsigned char> digest = digestFor(type, salt, passwordUtf8, iterations);
    return digest.size() == digestLength && CRYPTO_memcmp(digest.data(), value.data() + saltBytes, digestLength) == 0;
}

bool CPassword::isEqual(const std::wstring& password) const
{
    return isEqual(std::string_view(convert::WideToUtf8(password)));
}

std::int32_t CPassword::getStoredValue(std::wstring& text) const
{
    if (type == plain) {
        const auto stored = readLengthPrefixed(value);
        text = stored ? convert::Utf8ToWide(std::string(*stored)) : std::wstring();
    } else {
        text = CSecurityUtil::bytesToHex(value.data(), value.size(), true);
    }
    return type;
}

bool CPassword::setStoredValue(const std::wstring& text, std::int32_t newType, std::int32_t newIterations)
{
    switch (newType) {
    case plain:
        setPlainText(text);
        return true;
    case MD5:
        return setStoredMd5(text, newType);
    case SHA1:
        return setStoredSha1(text, newType);
    case SHA256:
        return setStoredSha256(text, newType, 1);
    case SHA512:
        return setStoredSha512(text, newType, 1);
    case PBKDF2_HMAC_SHA256:
        return setStoredSha256(text, newType, newIterations);
    case PBKDF2_HMAC_SHA512:
        return setStoredSha512(text, newType, newIterations);
    default:
        return false;
    }
}

bool CPassword::setStoredHex(const std::wstring& hex, std::size_t digestLength, std::int32_t newType,
                             std::int32_t newIterations)
{
    std::vector<unsigned char> bytes(hex.size() / 2);
    if (!CSecurityUtil::hexToBytes(hex, bytes.data(), bytes.size()) || bytes.size() < digestLength)
        return false;
    assign(newType, newIterations, std::move(bytes));
    return true;
}

bool CPassword::setStoredMd5(const std::wstring& hex, std::int32_t newType)
{
    return setStoredHex(hex, 16, newType, 1);
}
bool CPassword::setStoredSha1(const std::wstring& hex, std::int32_t newType)
{
    return setStoredHex(hex, 20, newType, 1);
}
bool CPassword::setStoredSha256(const std::wstring& hex, std::int32_t newType, std::int32_t newIterations)
{
    return setStoredHex(hex, 32, newType, newIterations);
}
bool CPassword::setStoredSha512(const std::wstring& hex, std::int32_t newType, std::int32_t newIterations)
{
    return setStoredHex(hex, 64, newType, newIterations);
}

namespace {
template <std::size_t N>
std::vector<unsigned char> saltThenDigest(std::string_view salt, const unsigned char (&digest)[N])
{
    std::vector<unsigned char> bytes(salt.begin(), salt.end());
    bytes.insert(bytes.end(), digest, digest + N);
    return bytes;
}
} // namespace

void CPassword::setStoredDigest(std::string_view salt, const unsigned char (&digest)[16], std::int32_t newType)
{
    assign(newType, 1, saltThenDigest(salt, digest));
}
void CPassword::setStoredDigest(std::string_view salt, const unsigned char (&digest)[20], std::int32_t newType)
{
    assign(newType, 1, saltThenDigest(salt, digest));
}
void CPassword::setStoredDigest(std::string_view salt, const unsigned char (&digest)[32], std::int32_t newType,
                                std::int32_t newIterations)
{
    assign(newType, newIterations, saltThenDigest(salt, digest));
}
void CPassword::setStoredDigest(std::string_view salt, const unsigned char (&digest)[64], std::int32_t newType,
                                std::int32_t newIterations)
{
    assign(newType, newIterations, saltThenDigest(salt, digest));
}

void CPassword::setPlainText(const std::wstring& password)
{
    std::vector<unsigned char> bytes;
    appendWith32BitLength(bytes, convert::WideToUtf8(password));
    assign(plain, 1, std::move(bytes));
}

std::wstring CPassword::hashTypeToString(std::int32_t type)
{
    return isKnownForm(type) ? std::wstring(kForms[type].name) : std::wstring();
}

std::int32_t CPassword::hashTypeFromString(const std::wstring& name)
{
    for (std::int32_t type = plain; type <= PBKDF2_HMAC_SHA512; ++type)
        if (name == kForms[type].name)
            return type;
    if (name == L"PBKDF2_HMAC_SHA512")
        return PBKDF2_HMAC_SHA512;
    return PBKDF2_HMAC_SHA256;
}

std::wstring CPassword::getHashTypeName() const
{
    return hashTypeToString(type);
}

std::vector<std::int32_t> CPassword::getSelectableHashTypes()
{
    return {MD5, SHA1, SHA256, SHA512, PBKDF2_HMAC_SHA256, PBKDF2_HMAC_SHA512};
}

std::size_t CPassword::saltLength(std::int32_t type)
{
    switch (type) {
    case SHA1:
        return 10;
    case SHA256:
    case PBKDF2_HMAC_SHA256:
        return 16;
    case SHA512:
    case PBKDF2_HMAC_SHA512:
        return 32;
    default:
        return 8;
    }
}

bool CPassword::operator==(const CPassword& other) const
{
    return type == other.type && iterations == other.iterations && value == other.value;
}
