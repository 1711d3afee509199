#pragma once
// Who the TLS binding tokens of this process stand for: for each connection
// that announced its token, the client address and, once a user has logged
// in on it, the account. Two tokens match when they are the same, or when
// both connections are logged in as the same account from the same
// address: a ticket issued to one then resumes the other (see
// TlsSessionBinding.h).
//
// A ticket proves that its holder is the party of the issuing connection's
// handshake; that connection's login proves who that party is. So a ticket
// resumes another connection only while its issuer is logged in as the
// account the other connection is logged in as, from the same address. A
// token that no connection of this process announced (another process's)
// matches nothing but itself.
//
// The registry is shared by every thread under a lock of its own; a match
// may wait a moment for the issuer's login to complete.

#include <chrono>
#include <string>

namespace tlsbinding {

// How long a handshake presenting the ticket of a connection of the same
// address waits for that connection's login to complete.
inline constexpr std::chrono::milliseconds kPendingLoginWait{2000};

// The connection of the token exists, from the address, with no login (yet
// or any more). Texts are compared exactly.
void announceConnection(const std::string& token, const std::string& address);
// The connection of the token is logged in as the account from the
// address. An empty token or account publishes nothing.
void publishLogin(const std::string& token, const std::string& account, const std::string& address);
// The login of the token's connection ended; the connection remains.
void endLogin(const std::string& token);
// The token's connection is gone.
void forgetConnection(const std::string& token);

// Whether a ticket carrying `presented` may resume a connection bound to
// `expected`: the same token, or two logins of the same account from the
// same address. When `presented` belongs to a connection of that address
// that has not logged in yet, waits up to waitForLogin for its login.
bool tokensMatch(const std::string& expected, const std::string& presented,
	std::chrono::milliseconds waitForLogin = std::chrono::milliseconds::zero());

// One connection's entry, from its announcement until the object ends.
// Used by one thread (its owner's).
class CPublishedLogin
{
public:
	CPublishedLogin() = default;
	~CPublishedLogin() { forget(); }
	CPublishedLogin(const CPublishedLogin&) = delete;
	CPublishedLogin& operator=(const CPublishedLogin&) = delete;

	// Announces the token's connection unless it is already announced.
	void announce(const std::string& token, const std::string& address);
	// Publishes the login (announcing the connection first if needed).
	void publish(const std::string& token, const std::string& account, const std::string& address);
	// The login ended; the connection stays announced.
	void withdraw();
	// The connection is gone.
	void forget();

private:
	std::string m_token; // empty when nothing is announced
};

} // namespace tlsbinding
