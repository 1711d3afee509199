#include "shared/Security/PasswordCache.h"

#include "shared/Common/CharConvert.h"
#include "shared/Common/HashEvp.h"
#include "shared/Common/xlogger.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>

#include <cstring>
#include <mutex>
#include <shared_mutex>
#include <unordered_map>

namespace {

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

CPasswordCache::Key CPasswordCache::makeKey(const std::wstring& accountName, const std::wstring& password)
{
    const std::string bytes = convert::WideToUtf8(accountName) + convert::WideToUtf8(password);
    Key key{};
    hashEVP(std::string_view(bytes), EVP_sha256(), key.data(), key.size());
    OPENSSL_cleanse(const_cast<char*>(bytes.data()), bytes.size());
    return key;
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
