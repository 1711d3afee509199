#include "shared/Security/SslText.h"

#include "shared/Security/SSLUtils.h"

#include <vector>

namespace ssltext {

std::optional<std::string> nameRfc2253(const X509_NAME* name, std::size_t maxBytes)
{
    if (name == nullptr)
        return std::nullopt;
    std::vector<unsigned char> buffer(maxBytes + 1, 0);
    std::size_t length = buffer.size();
    CSSLUtils::printNameRfc2253(name, buffer.data(), length);
    if (length != buffer.size())
        return std::nullopt; // longer than maxBytes
    std::string text(reinterpret_cast<const char*>(buffer.data()));
    if (text.empty() && X509_NAME_entry_count(name) > 0)
        return std::nullopt; // printing failed
    return text;
}

} // namespace ssltext
