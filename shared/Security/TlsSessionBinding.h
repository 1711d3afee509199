#pragma once
// Binds TLS session tickets to the connection that issued them.
//
// A connection that carries a binding token (a random value its owner sets
// on the TLS object before the handshake) writes that token into every
// session ticket it issues, and accepts for resumption only a ticket that
// carries the same token. A ticket that does not match is ignored: the
// handshake becomes a full one and a fresh ticket is issued. A connection
// without a token accepts only tickets without one, so a bound ticket never
// resumes a connection of another owner.
//
// The FTP session gives its control connection a token and its data
// connections the same token, so a data connection can resume only the
// control connection's own session, whatever the TLS version.
//
// The callbacks are installed once, on a server context before it is
// shared; the token lives with the TLS object and is read only by the
// thread that drives that object's handshake.

#include <openssl/ssl.h>

#include <cstddef>
#include <optional>
#include <string>

namespace tlsbinding {

// Length of a token made by newToken.
inline constexpr std::size_t kTokenLength = 32;

// A fresh random token (kTokenLength bytes).
std::string newToken();

// Installs the ticket callbacks on a server context; false when the
// library refused them.
bool installTicketBinding(SSL_CTX* context);

// Sets the token of a TLS object (before its handshake); false when it
// could not be stored. An empty token removes the binding.
bool setConnectionToken(SSL* ssl, const std::string& token);
// The token of a TLS object; empty when it has none.
std::string getConnectionToken(const SSL* ssl);

// The token written into the ticket a session came from; nothing when the
// session carries none.
std::optional<std::string> getTicketToken(const SSL_SESSION* session);

// What the ticket check decides for a ticket the library decrypted with
// `status`, presented to a connection whose token is `expected` (empty
// when it has none) and carrying `presented` (nothing when it has none).
SSL_TICKET_RETURN decideTicket(SSL_TICKET_STATUS status, const std::string& expected,
	const std::optional<std::string>& presented);

} // namespace tlsbinding
