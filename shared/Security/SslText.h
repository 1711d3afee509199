#pragma once
// Texts the TLS and certificate code reads out of the crypto library: the
// oldest queued library error and a distinguished name in RFC 2253 form.

#include <openssl/x509.h>

#include <cstddef>
#include <optional>
#include <string>

namespace ssltext {

// Capacity of the library's error text buffer (ERR_error_string_n).
inline constexpr std::size_t kErrorTextBytes = 512;

// Takes the oldest error off the calling thread's library queue and gives its
// full text ("error:...:reason"); the rest of the queue is left alone.
std::string takeOldestError();

// The name printed in RFC 2253 form; nothing when it cannot be printed or its
// text is longer than maxBytes bytes.
std::optional<std::string> nameRfc2253(const X509_NAME* name, std::size_t maxBytes);

} // namespace ssltext
