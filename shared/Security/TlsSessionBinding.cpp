#include "shared/Security/TlsSessionBinding.h"

#include "shared/Security/SSLUtils.h"
#include "shared/Security/TlsLoginRegistry.h"

#include <memory>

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

SSL_TICKET_RETURN decideTicket(SSL_TICKET_STATUS status, const std::string& expected,
	const std::optional<std::string>& presented)
{
	switch (status) {
	case SSL_TICKET_SUCCESS:
	case SSL_TICKET_SUCCESS_RENEW: {
		// A ticket of a connection of the same client that is still logging
		// in may be waited for a moment.
		const bool matches = expected.empty()
			? !presented.has_value()
			: (presented && tokensMatch(expected, *presented, kPendingLoginWait));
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

} // namespace tlsbinding
