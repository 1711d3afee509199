#include "shared/Security/PasswordCache.h"

#include "shared/Common/CharConvert.h"
#include "shared/Common/xlogger.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <openssl/rand.h>

#include <array>
#include <cstdint>

#include <cstring>
#include <mutex>
#include <shared_mutex>
#include <unordered_map>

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
void appendWith64BitLength(std::string& out, const std::string& bytes) {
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


// The key is already a digest: its first 8 bytes are a good hash.
struct KeyHash {
    std::size_t operator()(const CPasswordCache::Key& key) const noexcept
    {
        std::uint64_t h = 0;
        for (int i = 7; i >= 0; --i)
            h = (h << 8) | key[static_cast<std::size_t>(i)];
        return static_cast<std::size_t>(h);
    }
};

struct Cache {
    // Guards entries: look-ups hold it shared, insertions and the purge
    // exclusively. Key derivation never runs under it.
    std::shared_mutex lock;
    std::unordered_map<CPasswordCache::Key, CPassword, KeyHash> entries;
};

Cache& cache()
{
    static Cache instance; // created once, thread-safe, kept until exit
    return instance;
}

} // namespace

std::optional<CPasswordCache::Key> CPasswordCache::makeKey(const std::wstring& accountName, const std::wstring& password)
{
    const ProcessKey& key = processKey();
    if (!key.valid)
        return std::nullopt;

    const WipedText name{convert::WideToUtf8(accountName)};
    const WipedText secret{convert::WideToUtf8(password)};
    WipedText message;
    message.text.reserve(16 + name.text.size() + secret.text.size());
    appendWith64BitLength(message.text, name.text);
    appendWith64BitLength(message.text, secret.text);

    CPasswordCache::Key out{};
    unsigned int outLength = 0;
    const unsigned char* result =
        HMAC(EVP_sha256(), key.bytes.data(), static_cast<int>(key.bytes.size()),
             reinterpret_cast<const unsigned char*>(message.text.data()), message.text.size(), out.data(), &outLength);
    if (result == nullptr || outLength != out.size())
        return std::nullopt;
    return out;
}

std::optional<CPassword> CPasswordCache::findPassword(const Key& key)
{
    Cache& c = cache();
    const std::shared_lock guard(c.lock);
    const auto found = c.entries.find(key);
    if (found == c.entries.end())
        return std::nullopt;
    return found->second;
}

void CPasswordCache::addPassword(const Key& key, CPassword password)
{
    Cache& c = cache();
    const std::unique_lock guard(c.lock);
    if (c.entries.size() > kMaxEntries) {
        XLOG_INFO(log4cxx::XLogger::getLogger(L"server"),
                  L"Purging cache because it exceeded " << kMaxEntries << L" entries");
        c.entries.clear();
    }
    c.entries.insert_or_assign(key, std::move(password));
}

std::size_t CPasswordCache::size()
{
    Cache& c = cache();
    const std::shared_lock guard(c.lock);
    return c.entries.size();
}
