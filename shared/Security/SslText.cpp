#include "shared/Security/SslText.h"

#include "shared/Security/openssl_unique_ptr.h"

#include <openssl/err.h>

#include <array>

namespace ssltext {

std::string takeOldestError()
{
    std::array<char, kErrorTextBytes> buffer{};
    ERR_error_string_n(ERR_get_error(), buffer.data(), buffer.size());
    return std::string(buffer.data());
}

std::optional<std::string> nameRfc2253(const X509_NAME* name, std::size_t maxBytes)
{
    if (name == nullptr)
        return std::nullopt;
    openssl_unique_ptr<BIO> memory(BIO_new(BIO_s_mem()));
    if (!memory || X509_NAME_print_ex(memory.get(), name, 0, XN_FLAG_RFC2253) < 0)
        return std::nullopt;
    char* data = nullptr;
    const long length = BIO_get_mem_data(memory.get(), &data);
    if (length < 0 || static_cast<std::size_t>(length) > maxBytes)
        return std::nullopt;
    return std::string(data, static_cast<std::size_t>(length));
}

} // namespace ssltext
