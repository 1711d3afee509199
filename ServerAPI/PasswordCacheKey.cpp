#include "ServerAPI/PasswordCacheKey.h"

#include "shared/Common/CharConvert.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <openssl/rand.h>

#include <array>
#include <cstdint>
#include <string>

namespace {

constexpr std::size_t kProcessKeyBytes = 32;

struct ProcessKey {
    ProcessKey() { valid = RAND_bytes(bytes.data(), static_cast<int>(bytes.size())) == 1; }
    ~ProcessKey() { OPENSSL_cleanse(bytes.data(), bytes.size()); }
    ProcessKey(const ProcessKey&) = delete;
    ProcessKey& operator=(const ProcessKey&) = delete;

    std::array<unsigned char, kProcessKeyBytes> bytes{};
    bool valid = false;
};

const ProcessKey& processKey() {
    static const ProcessKey key; // made on first use, thread-safe, never changes
    return key;
}

// Eight bytes of length, most significant first, then the bytes.
void appendLengthPrefixed(std::string& out, const std::string& bytes) {
    const std::uint64_t length = bytes.size();
    for (int shift = 56; shift >= 0; shift -= 8)
        out.push_back(static_cast<char>((length >> shift) & 0xFF));
    out += bytes;
}

// Wipes the text's bytes when it goes out of scope.
struct WipedText {
    std::string text;
    ~WipedText() { OPENSSL_cleanse(text.data(), text.size()); }
};

} // namespace

std::optional<CPasswordCache::Key> makePasswordCacheKey(const std::wstring& accountName, const std::wstring& password) {
    const ProcessKey& key = processKey();
    if (!key.valid)
        return std::nullopt;

    const WipedText name{convert::WideToUtf8(accountName)};
    const WipedText secret{convert::WideToUtf8(password)};
    WipedText message;
    message.text.reserve(16 + name.text.size() + secret.text.size());
    appendLengthPrefixed(message.text, name.text);
    appendLengthPrefixed(message.text, secret.text);

    CPasswordCache::Key out{};
    unsigned int outLength = 0;
    const unsigned char* result =
        HMAC(EVP_sha256(), key.bytes.data(), static_cast<int>(key.bytes.size()),
             reinterpret_cast<const unsigned char*>(message.text.data()), message.text.size(), out.data(), &outLength);
    if (result == nullptr || outLength != out.size())
        return std::nullopt;
    return out;
}
