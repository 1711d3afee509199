#pragma once
// Texts the TLS and certificate code reads out of the crypto library: the
// size of a library error text (the queue itself is read through
// OpenSSLErrorText.h) and a distinguished name in RFC 2253 form.

#include <openssl/x509.h>

#include <cstddef>
#include <optional>
#include <string>

namespace ssltext {

// Capacity of the library's error text buffer (ERR_error_string_n),
// terminating zero included.
inline constexpr std::size_t kErrorTextBytes = 512;

// The name printed in RFC 2253 form; nothing when it cannot be printed or its
// text is longer than maxBytes bytes.
std::optional<std::string> nameRfc2253(const X509_NAME* name, std::size_t maxBytes);

} // namespace ssltext
