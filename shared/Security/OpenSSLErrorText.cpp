#include "shared/Security/OpenSSLErrorText.h"

#include <openssl/err.h>

#include <vector>

namespace sslerror {

std::string nextReason(const char* whenNone)
{
    const unsigned long code = ERR_get_error();
    const char* reason = code != 0 ? ERR_reason_error_string(code) : nullptr;
    return reason != nullptr ? std::string(reason) : std::string(whenNone);
}

std::string nextFullText(std::size_t maxLength)
{
    const unsigned long code = ERR_get_error();
    if (code == 0) {
        return {};
    }
    std::vector<char> text(maxLength + 1, '\0');
    ERR_error_string_n(code, text.data(), text.size());
    return std::string(text.data());
}

} // namespace sslerror
