#include "shared/Security/SshKeyTypes.h"

#include "shared/Common/StringUtil.h"

#include <openssl/evp.h>

#include <algorithm>

static_assert(kSshKeyTypeRsa == EVP_PKEY_RSA);
static_assert(kSshKeyTypeDsa == EVP_PKEY_DSA);
static_assert(kSshKeyTypeEc == EVP_PKEY_EC);
static_assert(kSshKeyTypeEd25519 == EVP_PKEY_ED25519);
static_assert(kSshKeyTypeEd448 == EVP_PKEY_ED448);

std::vector<std::int32_t> CSshAlgorithms::getSupportedKeyTypes(bool fipsMode)
{
    if (fipsMode)
        return {kSshKeyTypeRsa, kSshKeyTypeEc};
    return {kSshKeyTypeRsa, kSshKeyTypeDsa, kSshKeyTypeEc, kSshKeyTypeEd25519, kSshKeyTypeEd448};
}

std::vector<CSshAlgorithms::KeyTypeMatch> CSshAlgorithms::matchKeyTypeList(bool fipsMode,
                                                                           std::wstring_view hostKeyList)
{
    std::vector<std::wstring> listed;
    tokenizeString(hostKeyList, listed, L",");

    std::vector<KeyTypeMatch> matches;
    for (const std::int32_t keyType : getSupportedKeyTypes(fipsMode)) {
        const std::wstring number = std::to_wstring(keyType);
        const bool enabled = std::find(listed.begin(), listed.end(), number) != listed.end();
        matches.push_back(KeyTypeMatch{enabled, keyType});
    }
    return matches;
}
