#include "shared/SSH/SshAlgorithms.h"

#include "shared/Common/SshDefaultAlgorithms.h"
#include "shared/Common/StringUtil.h"
#include "shared/Security/SshKeyTypes.h"

#include <openssl/evp.h>

#include <algorithm>
#include <array>
#include <map>

namespace ssh {

static_assert(kSshKeyTypeRsa == EVP_PKEY_RSA && kSshKeyTypeDsa == EVP_PKEY_DSA && kSshKeyTypeEc == EVP_PKEY_EC &&
              kSshKeyTypeEd25519 == EVP_PKEY_ED25519 && kSshKeyTypeEd448 == EVP_PKEY_ED448);

namespace {

// Key exchange, most preferred first. The FIPS list is this list without
// its last name.
constexpr const auto& kKexNames = SshAlgorithmNames::keyExchange;
constexpr std::size_t kFipsKexCount = kKexNames.size() - 1;

constexpr const auto& kCipherNames = SshAlgorithmNames::cipher;

// FIPS 140-2 does not allow ChaCha20-Poly1305; the FIPS list is the full
// one without it.
constexpr std::wstring_view kCipherChaCha = L"chacha20-poly1305@openssh.com";

constexpr const auto& kMacNames = SshAlgorithmNames::mac;
// FIPS mode: the SHA names only, which lead the full table.
constexpr std::size_t kFipsMacCount = 6;

// Offered only outside FIPS mode, and then only under their settings.
constexpr std::wstring_view kCipherNone = L"none";
constexpr std::wstring_view kCipherDes = L"des";
constexpr std::wstring_view kMacMd5 = L"hmac-md5";

constexpr std::array<std::wstring_view, 9> kHostKeyAlgorithmNames = {
    L"ssh-ed448",
    L"ssh-ed25519",
    L"ecdsa-sha2-nistp521",
    L"ecdsa-sha2-nistp384",
    L"ecdsa-sha2-nistp256",
    L"rsa-sha2-512",
    L"rsa-sha2-256",
    L"ssh-rsa",
    L"ssh-dss",
};

bool isNonFipsHostKeyAlgorithm(std::wstring_view name)
{
    return name == L"ssh-ed448" || name == L"ssh-ed25519" || name == L"ssh-dss";
}

const std::map<std::wstring, std::wstring, std::less<>>& warnings()
{
    static const std::map<std::wstring, std::wstring, std::less<>> table = {
        {L"diffie-hellman-group1-sha1",
         L"1024-bit DH keys and SHA-1 are not secure; use extreme caution before enabling."},
        {L"diffie-hellman-group14-sha1", L"SHA-1 is no longer secure; use caution before enabling."},
        {L"diffie-hellman-group-exchange-sha1", L"SHA-1 is no longer secure; use caution before enabling."},
        {L"3des-cbc", L"Triple-DES is deprecated; use caution before enabling."},
        {L"none", L"Provides no security; use extreme caution before enabling."},
        {L"hmac-md5", L"MD5 is no longer secure; use extreme caution before enabling."},
        {L"DSA", L"DSA is no longer secure; use caution before enabling."},
    };
    return table;
}

template <typename Names>
std::vector<std::wstring> toVector(const Names& names, std::size_t count)
{
    return std::vector<std::wstring>(names.begin(), names.begin() + static_cast<std::ptrdiff_t>(count));
}

// The configured items that name one of `offered`, in configured order;
// `offered` itself when nothing is configured.
std::vector<std::wstring> narrowToConfigured(std::vector<std::wstring> offered, std::wstring_view configured)
{
    if (configured.empty())
        return offered;
    std::vector<std::wstring> items;
    tokenizeString(configured, items, L",");
    std::vector<std::wstring> kept;
    for (std::wstring& item : items) {
        if (std::find(offered.begin(), offered.end(), item) != offered.end())
            kept.push_back(std::move(item));
    }
    return kept;
}

} // namespace

std::vector<std::wstring> CSshAlgorithms::getKexNames(bool fips)
{
    return toVector(kKexNames, fips ? kFipsKexCount : kKexNames.size());
}

std::vector<std::wstring> CSshAlgorithms::getCipherNames(bool fips, bool enableDES, bool requireEncryption)
{
    std::vector<std::wstring> names = toVector(kCipherNames, kCipherNames.size());
    if (fips) {
        names.erase(std::remove(names.begin(), names.end(), kCipherChaCha), names.end());
        return names;
    }
    if (enableDES)
        names.emplace_back(kCipherDes);
    if (!requireEncryption)
        names.emplace_back(kCipherNone);
    return names;
}

std::vector<std::wstring> CSshAlgorithms::getMacNames(bool fips)
{
    if (fips)
        return toVector(kMacNames, kFipsMacCount);
    std::vector<std::wstring> names = toVector(kMacNames, kMacNames.size());
    names.emplace_back(kMacMd5);
    return names;
}

std::vector<std::wstring> CSshAlgorithms::getHostKeyAlgorithmNames(bool fips)
{
    std::vector<std::wstring> names;
    for (const std::wstring_view name : kHostKeyAlgorithmNames) {
        if (!fips || !isNonFipsHostKeyAlgorithm(name))
            names.emplace_back(name);
    }
    return names;
}

// The key type rules live with the security settings, which read the host
// key list below this library; the catalogue answers through them.
std::vector<int> CSshAlgorithms::getSupportedKeyTypes(bool fips)
{
    return ::CSshAlgorithms::getSupportedKeyTypes(fips);
}

bool CSshAlgorithms::isSupportedKeyType(bool fips, int keyType)
{
    const std::vector<int> types = getSupportedKeyTypes(fips);
    return std::find(types.begin(), types.end(), keyType) != types.end();
}

std::vector<std::pair<bool, int>> CSshAlgorithms::matchKeyTypeList(bool fips, std::wstring_view list)
{
    std::vector<std::pair<bool, int>> matches;
    for (const auto& match : ::CSshAlgorithms::matchKeyTypeList(fips, list))
        matches.emplace_back(match.enabled, match.keyType);
    return matches;
}

std::optional<std::wstring> CSshAlgorithms::getAlgorithmWarning(std::wstring_view name)
{
    const auto& table = warnings();
    const auto found = table.find(name);
    if (found == table.end())
        return std::nullopt;
    return found->second;
}

std::vector<std::wstring> CSshAlgorithms::getWarnedAlgorithmNames()
{
    std::vector<std::wstring> names;
    for (const auto& entry : warnings())
        names.push_back(entry.first);
    return names;
}

void CSshAlgorithms::getEnabledAlgorithms(SshEnabledAlgorithms& settings, std::wstring_view kexList,
                                          std::wstring_view cipherList, std::wstring_view macList, bool fips,
                                          bool enableDES, bool requireEncryption)
{
    settings.keyExchange = narrowToConfigured(getKexNames(fips), kexList);
    settings.cipher = narrowToConfigured(getCipherNames(fips, enableDES, requireEncryption), cipherList);
    settings.mac = narrowToConfigured(getMacNames(fips), macList);
    settings.hostKey = getHostKeyAlgorithmNames(fips);
}

} // namespace ssh
