#include "shared/Security/TlsSessionBinding.h"

#include "shared/Security/SSLUtils.h"

#include <map>
#include <memory>
#include <mutex>

namespace tlsbinding {

namespace {

// Releases the token a TLS object holds when the object is freed.
void freeToken(void* /*parent*/, void* held, CRYPTO_EX_DATA* /*data*/, int /*index*/, long /*argl*/, void* /*argp*/)
{
	std::unique_ptr<std::string> owned(static_cast<std::string*>(held));
}

// The slot of the token in every TLS object; -1 when the library has none.
int tokenIndex()
{
	static const int index = SSL_get_ex_new_index(0, nullptr, nullptr, nullptr, &freeToken);
	return index;
}

// Writes the issuing connection's token (or none) into the ticket being made.
int generateTicket(SSL* ssl, void* /*arg*/)
{
	SSL_SESSION* session = SSL_get_session(ssl);
	if (session == nullptr)
		return 0;
	const std::string token = getConnectionToken(ssl);
	return SSL_SESSION_set1_ticket_appdata(session, token.empty() ? nullptr : token.data(), token.size());
}

SSL_TICKET_RETURN decryptTicket(SSL* ssl, SSL_SESSION* session, const unsigned char* /*keyName*/,
	size_t /*keyNameLength*/, SSL_TICKET_STATUS status, void* /*arg*/)
{
	const std::optional<std::string> presented =
		session != nullptr ? getTicketToken(session) : std::optional<std::string>();
	return decideTicket(status, getConnectionToken(ssl), presented);
}

struct Login
{
	std::string account;
	std::string address;
};

// The logins of the connections that published one, by token.
class LoginRegistry
{
public:
	void publish(const std::string& token, Login login)
	{
		std::lock_guard lock(m_mutex);
		m_logins[token] = std::move(login);
	}
	void withdraw(const std::string& token)
	{
		std::lock_guard lock(m_mutex);
		m_logins.erase(token);
	}
	bool sameLogin(const std::string& first, const std::string& second) const
	{
		std::lock_guard lock(m_mutex);
		const auto a = m_logins.find(first);
		const auto b = m_logins.find(second);
		return a != m_logins.end() && b != m_logins.end() && a->second.account == b->second.account
			&& a->second.address == b->second.address;
	}

private:
	mutable std::mutex m_mutex;           // guards m_logins
	std::map<std::string, Login> m_logins; // token -> its connection's login
};

LoginRegistry& logins()
{
	static LoginRegistry registry;
	return registry;
}

} // namespace

std::string newToken()
{
	std::string token(kTokenLength, '\0');
	CSSLUtils::RAND_bytes(reinterpret_cast<unsigned char*>(token.data()), static_cast<int>(token.size()));
	return token;
}

bool installTicketBinding(SSL_CTX* context)
{
	return context != nullptr && tokenIndex() >= 0
		&& SSL_CTX_set_session_ticket_cb(context, &generateTicket, &decryptTicket, nullptr) == 1;
}

bool setConnectionToken(SSL* ssl, const std::string& token)
{
	const int index = tokenIndex();
	if (ssl == nullptr || index < 0)
		return false;
	std::unique_ptr<std::string> previous(static_cast<std::string*>(SSL_get_ex_data(ssl, index)));
	if (token.empty())
		return SSL_set_ex_data(ssl, index, nullptr) == 1;
	auto copy = std::make_unique<std::string>(token);
	if (SSL_set_ex_data(ssl, index, copy.get()) != 1) {
		// The slot still holds the previous token.
		previous.release();
		return false;
	}
	copy.release();
	return true;
}

std::string getConnectionToken(const SSL* ssl)
{
	const int index = tokenIndex();
	if (ssl == nullptr || index < 0)
		return {};
	const auto* token = static_cast<const std::string*>(SSL_get_ex_data(ssl, index));
	return token != nullptr ? *token : std::string();
}

std::optional<std::string> getTicketToken(const SSL_SESSION* session)
{
	void* data = nullptr;
	size_t length = 0;
	// The library's getter takes a non-const session but only reads it.
	if (session == nullptr
		|| SSL_SESSION_get0_ticket_appdata(const_cast<SSL_SESSION*>(session), &data, &length) != 1
		|| data == nullptr || length == 0)
		return std::nullopt;
	return std::string(static_cast<const char*>(data), length);
}

void publishLogin(const std::string& token, const std::string& account, const std::string& address)
{
	if (token.empty() || account.empty())
		return;
	logins().publish(token, Login{account, address});
}

void withdrawLogin(const std::string& token)
{
	logins().withdraw(token);
}

bool tokensMatch(const std::string& expected, const std::string& presented)
{
	if (expected.empty() || presented.empty())
		return false;
	return presented == expected || logins().sameLogin(expected, presented);
}

SSL_TICKET_RETURN decideTicket(SSL_TICKET_STATUS status, const std::string& expected,
	const std::optional<std::string>& presented)
{
	switch (status) {
	case SSL_TICKET_SUCCESS:
	case SSL_TICKET_SUCCESS_RENEW: {
		const bool matches = expected.empty() ? !presented.has_value() : (presented && tokensMatch(expected, *presented));
		if (!matches)
			return SSL_TICKET_RETURN_IGNORE_RENEW;
		return status == SSL_TICKET_SUCCESS ? SSL_TICKET_RETURN_USE : SSL_TICKET_RETURN_USE_RENEW;
	}
	case SSL_TICKET_EMPTY:
	case SSL_TICKET_NO_DECRYPT:
		// No usable ticket: a full handshake and a fresh ticket, as without
		// the callback.
		return SSL_TICKET_RETURN_IGNORE_RENEW;
	default:
		return SSL_TICKET_RETURN_ABORT;
	}
}

void CPublishedLogin::publish(const std::string& token, const std::string& account, const std::string& address)
{
	withdraw();
	publishLogin(token, account, address);
	if (!account.empty())
		m_token = token;
}

void CPublishedLogin::withdraw()
{
	if (m_token.empty())
		return;
	withdrawLogin(m_token);
	m_token.clear();
}

} // namespace tlsbinding
