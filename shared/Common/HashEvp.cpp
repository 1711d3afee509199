#include "shared/Common/HashEvp.h"

#include "shared/Common/CharConvert.h"
#include "shared/Common/xlogger.h"

#include <openssl/evp.h>

#include <memory>
#include <string>

namespace {

struct MdContextFree {
    void operator()(EVP_MD_CTX* context) const { EVP_MD_CTX_free(context); }
};
using MdContextPtr = std::unique_ptr<EVP_MD_CTX, MdContextFree>;

} // namespace

bool hashEVP(std::string_view data, const EVP_MD* digest, unsigned char* output, std::size_t outputSize, int rounds)
{
    if (digest == nullptr || output == nullptr)
        return false;
    const int digestSize = EVP_MD_get_size(digest);
    if (digestSize <= 0 || outputSize < static_cast<std::size_t>(digestSize)) {
        XLOG_ERROR(log4cxx::XLogger::getLogger(L"server"),
                   L"hashDigestFile error: The passed in hash container was too small for the selected hashing "
                   L"algorithm");
        return false;
    }
    if (rounds <= 0)
        return false;
    const MdContextPtr context(EVP_MD_CTX_new());
    if (!context)
        return false;
    // Round one hashes the data; every later round hashes the digest before it.
    std::string working(data);
    bool ok = false;
    for (int round = 0; round < rounds; ++round) {
        unsigned int written = 0;
        ok = EVP_DigestInit_ex(context.get(), digest, nullptr) == 1 &&
             EVP_DigestUpdate(context.get(), working.data(), working.size()) == 1 &&
             EVP_DigestFinal_ex(context.get(), output, &written) == 1;
        working.assign(reinterpret_cast<const char*>(output), static_cast<std::size_t>(digestSize));
    }
    return ok;
}

bool hashEVP(std::wstring_view text, const EVP_MD* digest, unsigned char* output, std::size_t outputSize, int rounds)
{
    const std::string bytes = convert::WideToUtf8(text);
    return hashEVP(std::string_view(bytes), digest, output, outputSize, rounds);
}
