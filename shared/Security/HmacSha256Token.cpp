#include "shared/Security/HmacSha256Token.h"

#include "shared/Common/Base64.h"
#include "shared/Common/CharConvert.h"
#include "shared/Common/Utility.h"
#include "shared/Security/SSLUtils.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>

#include <string_view>

namespace {
constexpr int kTokenKeyBytes = 32;
constexpr unsigned int kSha256Bytes = 32;
} // namespace

std::wstring computeHmacSha256Token()
{
    unsigned char key[kTokenKeyBytes];
    CSSLUtils::RAND_bytes(key, sizeof(key));

    const std::string guidBytes = convert::WideToUtf16LeBytes(CUtility::createGuidString());
    unsigned char mac[EVP_MAX_MD_SIZE];
    unsigned int macLength = 0;
    const bool ok = HMAC(EVP_sha256(), key, sizeof(key), reinterpret_cast<const unsigned char*>(guidBytes.data()),
                         guidBytes.size(), mac, &macLength) != nullptr;
    OPENSSL_cleanse(key, sizeof(key));
    if (!ok || macLength != kSha256Bytes)
        return {};
    return convert::Utf8ToWide(base64UrlEncode(std::string_view(reinterpret_cast<const char*>(mac), macLength)));
}
