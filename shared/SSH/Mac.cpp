#include "shared/SSH/Mac.h"

#include <vector>

std::map<std::wstring, std::shared_ptr<CMacDef>, std::less<>> CMac::s_definitions;

namespace {

// Every MAC the transport knows, in this order. The lengths given here are
// replaced by the digest's size when the definition is built. The last five
// rows are the MAC side of the authenticated-encryption names: the integrity
// of those packets comes from the cipher's tag. No encrypt-then-MAC name is
// known.
const std::vector<CMacDef>& macRows()
{
    // clang-format off
    static const std::vector<CMacDef> rows = {
        //  name                              type              digest          truncate key mac
        {L"none",                          kMacTypeHmac,     EVP_md_null,    0,       0,  0},
        {L"hmac-sha1",                     kMacTypeHmac,     EVP_sha1,       0,       20, 20},
        {L"hmac-sha1-96",                  kMacTypeHmac,     EVP_sha1,       96,      20, 20},
        {L"hmac-sha2-256",                 kMacTypeHmac,     EVP_sha256,     0,       32, 32},
        {L"hmac-sha2-256-96",              kMacTypeHmac,     EVP_sha256,     96,      32, 32},
        {L"hmac-sha2-512",                 kMacTypeHmac,     EVP_sha512,     0,       64, 64},
        {L"hmac-sha2-512-96",              kMacTypeHmac,     EVP_sha512,     96,      64, 64},
        {L"hmac-md5",                      kMacTypeHmac,     EVP_md5,        0,       16, 16},
        {L"hmac-md5-96",                   kMacTypeHmac,     EVP_md5,        96,      16, 16},
        {L"hmac-ripemd160",                kMacTypeHmac,     EVP_ripemd160,  0,       20, 20},
        {L"hmac-ripemd160@openssh.com",    kMacTypeHmac,     EVP_ripemd160,  0,       20, 20},
        {L"aes128-gcm@openssh.com",        kMacTypeHmac,     EVP_md_null,    0,       0,  0},
        {L"AEAD_AES_128_GCM",              kMacTypeHmac,     EVP_md_null,    0,       0,  0},
        {L"aes256-gcm@openssh.com",        kMacTypeHmac,     EVP_md_null,    0,       0,  0},
        {L"AEAD_AES_256_GCM",              kMacTypeHmac,     EVP_md_null,    0,       0,  0},
        {L"chacha20-poly1305@openssh.com", kMacTypePoly1305, EVP_md_null,    0,       0,  0},
    };
    // clang-format on
    return rows;
}

} // namespace

CMac::CMac(const CMacDef& definition)
    : m_name(definition.name), m_type(definition.type),
      m_digest(definition.evpDigest != nullptr ? definition.evpDigest() : nullptr),
      m_keyLength(static_cast<std::uint32_t>(definition.keyLength)),
      m_macLength(static_cast<std::uint32_t>(definition.truncateBits != 0 ? definition.truncateBits / 8
                                                                          : definition.macLength))
{
}

bool CMac::initDefinitions()
{
    if (s_definitions.empty()) {
        for (const CMacDef& row : macRows())
            s_definitions[row.name] = std::make_shared<CMacDef>(row);
    }
    return true;
}

std::shared_ptr<CMac> CMac::create(std::wstring_view name)
{
    const auto found = s_definitions.find(name);
    if (found == s_definitions.end() || !found->second)
        return nullptr;
    return std::make_shared<CMac>(*found->second);
}
