#include "shared/SSH/Cipher.h"

#include <vector>

CCipher::DefinitionTable CCipher::s_definitions;
std::map<std::wstring, bool, std::less<>> CCipher::s_aeadNames;

namespace {

// Every cipher the transport knows, in this order. The catalogue decides
// which of them are ever offered; blowfish, cast128 and the arcfour family
// have rows but are never offered.
const std::vector<CCipherDef>& cipherRows()
{
    // clang-format off
    static const std::vector<CCipherDef> rows = {
        //  name                              number              block key  IV  tag discard flags                  cipher              bits
        {L"none",                          kCipherNumberNone,   8,    0,   0,  0,  0,      0,                     EVP_enc_null,       0},
        {L"des",                           kCipherNumberDes,    8,    8,   0,  0,  0,      kCipherFlagCbc,        EVP_des_cbc,        56},
        {L"3des-cbc",                      kCipherNumberSsh2,   8,    24,  0,  0,  0,      kCipherFlagCbc,        EVP_des_ede3_cbc,   112},
        {L"blowfish-cbc",                  kCipherNumberSsh2,   8,    16,  0,  0,  0,      kCipherFlagCbc,        EVP_bf_cbc,         128},
        {L"cast128-cbc",                   kCipherNumberSsh2,   8,    16,  0,  0,  0,      kCipherFlagCbc,        EVP_cast5_cbc,      128},
        {L"arcfour",                       kCipherNumberSsh2,   8,    16,  0,  0,  0,      0,                     EVP_rc4,            128},
        {L"arcfour128",                    kCipherNumberSsh2,   8,    16,  0,  0,  1536,   0,                     EVP_rc4,            128},
        {L"arcfour256",                    kCipherNumberSsh2,   8,    32,  0,  0,  1536,   0,                     EVP_rc4,            256},
        {L"aes128-cbc",                    kCipherNumberSsh2,   16,   16,  0,  0,  0,      kCipherFlagCbc,        EVP_aes_128_cbc,    128},
        {L"aes192-cbc",                    kCipherNumberSsh2,   16,   24,  0,  0,  0,      kCipherFlagCbc,        EVP_aes_192_cbc,    192},
        {L"aes256-cbc",                    kCipherNumberSsh2,   16,   32,  0,  0,  0,      kCipherFlagCbc,        EVP_aes_256_cbc,    256},
        {L"aes128-ctr",                    kCipherNumberSsh2,   16,   16,  0,  0,  0,      0,                     EVP_aes_128_ctr,    128},
        {L"aes192-ctr",                    kCipherNumberSsh2,   16,   24,  0,  0,  0,      0,                     EVP_aes_192_ctr,    192},
        {L"aes256-ctr",                    kCipherNumberSsh2,   16,   32,  0,  0,  0,      0,                     EVP_aes_256_ctr,    256},
        {L"aes128-gcm@openssh.com",        kCipherNumberSsh2,   16,   16,  12, 16, 0,      0,                     EVP_aes_128_gcm,    128},
        {L"AEAD_AES_128_GCM",              kCipherNumberSsh2,   16,   16,  12, 16, 0,      0,                     EVP_aes_128_gcm,    128},
        {L"aes256-gcm@openssh.com",        kCipherNumberSsh2,   16,   32,  12, 16, 0,      0,                     EVP_aes_256_gcm,    256},
        {L"AEAD_AES_256_GCM",              kCipherNumberSsh2,   16,   32,  12, 16, 0,      0,                     EVP_aes_256_gcm,    256},
        // Block 8, not 16; the first 32 key bytes key the payload instance, the next 32 the length instance.
        {L"chacha20-poly1305@openssh.com", kCipherNumberSsh2,   8,    64,  0,  16, 0,      kCipherFlagChaChaPoly, EVP_chacha20,       256},
    };
    // clang-format on
    return rows;
}

// The names whose cipher carries its own tag: the MAC slot of a direction
// that negotiates one of them takes the same name.
constexpr const wchar_t* kAeadNames[] = {
    L"aes128-gcm@openssh.com", L"AEAD_AES_128_GCM", L"aes256-gcm@openssh.com", L"AEAD_AES_256_GCM",
    L"chacha20-poly1305@openssh.com",
};

} // namespace

CCipher::CCipher(std::shared_ptr<const CCipherDef> definition) : m_definition(std::move(definition)) {}

bool CCipher::initDefinitions()
{
    if (s_definitions.empty()) {
        for (const CCipherDef& row : cipherRows())
            s_definitions[row.name] = std::make_shared<CCipherDef>(row);
    }
    if (s_aeadNames.empty()) {
        for (const wchar_t* name : kAeadNames)
            s_aeadNames.emplace(name, true);
    }
    return true;
}

std::shared_ptr<CCipher> CCipher::create(std::wstring_view name)
{
    const auto found = s_definitions.find(name);
    if (found == s_definitions.end() || !found->second)
        return nullptr;
    return std::make_shared<CCipher>(found->second);
}

bool CCipher::getDefinition(std::wstring_view name, CCipherDef& out)
{
    const auto found = s_definitions.find(name);
    if (found == s_definitions.end() || !found->second)
        return false;
    out = *found->second;
    return true;
}

bool CCipher::isAead(std::wstring_view name)
{
    const auto found = s_aeadNames.find(name);
    return found != s_aeadNames.end() && found->second;
}
