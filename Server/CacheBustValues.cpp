#include "Server/CacheBustValues.h"

#include "shared/Common/CharConvert.h"
#include "shared/Security/CacheBust.h"

#include "platform/Concurrency.h"

#include <atomic>

namespace cachebust {

namespace {

struct Values {
    Concurrency::reader_writer_lock lock; // guards admin and client
    std::string admin;
    std::string client;
    std::atomic<std::uint32_t> counter{0};
};

Values& values()
{
    static Values instance;
    return instance;
}

} // namespace

void setAdminValue(const std::string& value)
{
    Values& all = values();
    Concurrency::reader_writer_lock::scoped_lock guard(all.lock);
    all.admin = value;
}

std::string getAdminValue()
{
    Values& all = values();
    Concurrency::reader_writer_lock::scoped_lock_read guard(all.lock);
    return all.admin;
}

void setClientCounter(std::uint32_t counter) { values().counter.store(counter); }

void updateClientCacheBustValue()
{
    Values& all = values();
    const std::string counterText = std::to_string(all.counter.load());
    const std::string value = convert::WideToUtf8(computeCacheBustValue(makeUserCacheBustInput(counterText)));
    Concurrency::reader_writer_lock::scoped_lock guard(all.lock);
    all.client = value;
}

std::string getClientValue()
{
    Values& all = values();
    Concurrency::reader_writer_lock::scoped_lock_read guard(all.lock);
    return all.client;
}

void addClientCacheBustValue(PageDictionary& dictionary) { dictionary["CLIENTCBV"] = getClientValue(); }

} // namespace cachebust
