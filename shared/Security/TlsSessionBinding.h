#pragma once
// Binds TLS session tickets to the connection that issued them, widened to
// the connections of one login.
//
// A connection that carries a binding token (a random value its owner sets
// on the TLS object before the handshake) writes that token into every
// session ticket it issues, and accepts for resumption a ticket that
// carries the same token, or the token of another connection while both
// are logged in as the same account from the same client address (see
// TlsLoginRegistry.h). Any other ticket is ignored: the handshake becomes a full
// one and a fresh ticket is issued. A connection without a token accepts
// only tickets without one, so a bound ticket never resumes a connection of
// another owner.
//
// The FTP session gives its control connection a token and its data
// connections the same token, and publishes its login: a data connection
// resumes the session of its own control connection, or of a parallel
// control connection of the same client and account (clients that keep one
// session cache for several connections), whatever the TLS version. A
// ticket of a connection not (or no longer) logged in, of another account
// or address, or of another process (whose tokens were never published
// here) resumes nothing but its own connection.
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
