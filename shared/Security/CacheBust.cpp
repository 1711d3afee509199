#include "shared/Security/CacheBust.h"

#include "shared/Common/CharConvert.h"
#include "shared/Security/SecurityUtil.h"

#include <openssl/evp.h>
#include <openssl/hmac.h>

#include <mutex>
#include <string_view>

namespace {

// Takes the place of an empty key text, so every host without one computes
// the same values. Never change it: it would change every page address.
constexpr std::string_view kBuiltInKeyText = "QuillmarCacheBust!";
static_assert(kBuiltInKeyText.size() == 18);

struct CacheBustIdentity {
    std::mutex mutex; // guards hostName and version
    std::wstring hostName;
    CVersion version;
};

CacheBustIdentity& identity() {
    static CacheBustIdentity recorded;
    return recorded;
}

} // namespace

void recordCacheBustIdentity(const std::wstring& hostName, const CVersion& version) {
    CacheBustIdentity& recorded = identity();
    std::lock_guard<std::mutex> lock(recorded.mutex);
    recorded.hostName = hostName;
    recorded.version = version;
}

CacheBustInput makeCacheBustInput(const std::wstring& keyText, const CVersion& version) {
    return CacheBustInput{convert::WideToUtf8(keyText), convert::WideToUtf8(version.toString())};
}

CacheBustInput makeUserCacheBustInput(const std::string& counterText) {
    CacheBustIdentity& recorded = identity();
    std::lock_guard<std::mutex> lock(recorded.mutex);
    return CacheBustInput{convert::WideToUtf8(recorded.hostName),
                          convert::WideToUtf8(recorded.version.toString()) + "-" + counterText};
}

std::wstring computeCacheBustValue(const CacheBustInput& input) {
    const std::string_view key = input.keyText.empty() ? kBuiltInKeyText : std::string_view(input.keyText);
    unsigned char digest[EVP_MAX_MD_SIZE] = {};
    unsigned int digestLength = 0;
    if (HMAC(EVP_sha1(), key.data(), static_cast<int>(key.size()),
             reinterpret_cast<const unsigned char*>(input.messageText.data()), input.messageText.size(), digest,
             &digestLength) == nullptr)
        return {};
    unsigned int first = 0;
    while (first < digestLength && digest[first] == 0)
        ++first;
    if (first == digestLength)
        return L"0";
    return CSecurityUtil::bytesToHex(digest + first, digestLength - first, true);
}
