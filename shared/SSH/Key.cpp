#include "shared/SSH/Key.h"

#include "shared/Common/xlogger.h"

#include <array>
#include <map>
#include <utility>

namespace {

using DigestTable = std::map<std::wstring, const EVP_MD*>;

// Built on first use under the language's thread-safe static
// initialisation, and only read afterwards.
const DigestTable& signingDigests()
{
    static const DigestTable table{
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
    return table;
}

constexpr std::array<std::pair<const wchar_t*, int>, 9> kKeyIds{{
    {L"rsa-sha2-256", EVP_PKEY_RSA},
    {L"rsa-sha2-512", EVP_PKEY_RSA},
    {L"ssh-rsa", EVP_PKEY_RSA},
    {L"ecdsa-sha2-nistp256", EVP_PKEY_EC},
    {L"ecdsa-sha2-nistp384", EVP_PKEY_EC},
    {L"ecdsa-sha2-nistp521", EVP_PKEY_EC},
    {L"ssh-ed25519", EVP_PKEY_ED25519},
    {L"ssh-ed448", EVP_PKEY_ED448},
    {L"ssh-dss", EVP_PKEY_DSA},
}};

} // namespace

const EVP_MD* CKey::getSigningAlgFromHostKeyType(const std::wstring& hostKeyType)
{
    const DigestTable& table = signingDigests();
    const auto found = table.find(hostKeyType);
    if (found != table.end())
        return found->second;
    XLOG_ERROR(log4cxx::XLogger::getLogger(L"ssh"), L"Unrecognized host key type '" << hostKeyType << L"'");
    return EVP_md_null();
}

int CKey::getKeyIdFromHostKeyType(const std::wstring& hostKeyType)
{
    for (const auto& [name, id] : kKeyIds)
        if (hostKeyType == name)
            return id;
    return 0;
}

const char* CKey::getHostKeyTypeFromKey(const EVP_PKEY* key)
{
    if (key == nullptr)
        return nullptr;
    switch (EVP_PKEY_get_id(key)) {
    case EVP_PKEY_RSA:
        return "ssh-rsa";
    case EVP_PKEY_DSA:
        return "ssh-dss";
    case EVP_PKEY_EC: {
        const int bits = EVP_PKEY_get_bits(key);
        if (bits <= 256)
            return "ecdsa-sha2-nistp256";
        if (bits > 384)
            return "ecdsa-sha2-nistp521";
        return "ecdsa-sha2-nistp384";
    }
    case EVP_PKEY_ED25519:
        return "ssh-ed25519";
    case EVP_PKEY_ED448:
        return "ssh-ed448";
    default:
        return nullptr;
    }
}
