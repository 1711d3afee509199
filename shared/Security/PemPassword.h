#pragma once
// Pass phrases for the crypto library's PEM readers. The library's own
// default asks on the terminal when no pass phrase is given; a server must
// never block on that, so every PEM read passes pemPasswordCallback with a
// PemPassword: the pass phrase when one is set, otherwise "none" (an
// encrypted PEM then fails to read instead of prompting).

#include <algorithm>
#include <cstring>
#include <string>

// The pass phrase as the crypto library's PKCS#12 calls take it: null for
// none.
inline const char* passwordOrNull(const std::string& password)
{
    return password.empty() ? nullptr : password.c_str();
}

struct PemPassword {
    const std::string* password = nullptr; // null or empty: no pass phrase

    void* userData() { return this; }
};

// pem_password_cb: copies the pass phrase (cut to the buffer, as the
// library's own callback does) and returns its length; 0 for none.
inline int pemPasswordCallback(char* buffer, int size, int /*rwflag*/, void* userData)
{
    const auto* source = static_cast<const PemPassword*>(userData);
    if (source == nullptr || source->password == nullptr || source->password->empty() || buffer == nullptr ||
        size <= 0) {
        return 0;
    }
    const std::size_t length = std::min(source->password->size(), static_cast<std::size_t>(size));
    std::memcpy(buffer, source->password->data(), length);
    return static_cast<int>(length);
}
