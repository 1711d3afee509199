// Session tickets bound to their issuing connection, through real
// handshakes in memory on a server context built like the listeners' one:
// a ticket resumes only a connection with the same binding token, or one
// whose published login (account and address) is that of the issuer,
// under TLS 1.2 and TLS 1.3 alike.

#include "shared/Security/TlsSessionBinding.h"

#include "shared/Security/SSLUtils.h"
#include "shared/Security/SslContext.h"
#include "shared/Security/SslSettings.h"
#include "shared/Security/TlsLoginRegistry.h"

#include <gtest/gtest.h>

#include <openssl/err.h>
#include <openssl/x509.h>

#include <future>
#include <memory>
#include <optional>
#include <string>

namespace {

// A self-signed P-256 server identity made in memory.
std::unique_ptr<CSSLKeyPair> makeServerIdentity()
{
	openssl_unique_ptr<EVP_PKEY> key(EVP_EC_gen("P-256"));
	openssl_unique_ptr<X509> certificate(X509_new());
	if (!key || !certificate)
		return nullptr;
	X509_set_version(certificate.get(), 2);
	ASN1_INTEGER_set(X509_get_serialNumber(certificate.get()), 7);
	X509_NAME* name = X509_get_subject_name(certificate.get());
	X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_UTF8, reinterpret_cast<const unsigned char*>("localhost"), -1, -1,
		0);
	X509_set_issuer_name(certificate.get(), name);
	X509_gmtime_adj(X509_getm_notBefore(certificate.get()), -3600);
	X509_gmtime_adj(X509_getm_notAfter(certificate.get()), 86400);
	X509_set_pubkey(certificate.get(), key.get());
	if (X509_sign(certificate.get(), key.get(), EVP_sha256()) <= 0)
		return nullptr;
	return std::make_unique<CSSLKeyPair>(std::move(key), std::move(certificate), X509StackOwner(sk_X509_new_null()));
}

// One client and one server TLS object joined by a pair of memory BIOs.
class HandshakePair
{
public:
	HandshakePair(SSL_CTX* server, SSL_CTX* client) : m_server(SSL_new(server)), m_client(SSL_new(client))
	{
		BIO* serverEnd = nullptr;
		BIO* clientEnd = nullptr;
		BIO_new_bio_pair(&serverEnd, 0, &clientEnd, 0);
		SSL_set_bio(m_server.get(), serverEnd, serverEnd);
		SSL_set_bio(m_client.get(), clientEnd, clientEnd);
		SSL_set_accept_state(m_server.get());
		SSL_set_connect_state(m_client.get());
	}

	// Both ends count as shut down in order: a TLS object freed in the
	// middle of a connection makes its session unresumable.
	~HandshakePair()
	{
		SSL_set_shutdown(m_server.get(), SSL_SENT_SHUTDOWN | SSL_RECEIVED_SHUTDOWN);
		SSL_set_shutdown(m_client.get(), SSL_SENT_SHUTDOWN | SSL_RECEIVED_SHUTDOWN);
	}
	HandshakePair(const HandshakePair&) = delete;
	HandshakePair& operator=(const HandshakePair&) = delete;

	SSL* server() const { return m_server.get(); }
	SSL* client() const { return m_client.get(); }

	// Drives both sides until the handshake is done, then moves one byte
	// each way so the client has read the tickets that follow a TLS 1.3
	// handshake. False when either side failed.
	bool run()
	{
		bool serverDone = false;
		bool clientDone = false;
		for (int round = 0; round < 50 && !(serverDone && clientDone); ++round) {
			if (!clientDone && !step(m_client.get(), clientDone))
				return false;
			if (!serverDone && !step(m_server.get(), serverDone))
				return false;
		}
		if (!serverDone || !clientDone)
			return false;
		char byte = 'x';
		if (SSL_write(m_server.get(), &byte, 1) != 1 || SSL_read(m_client.get(), &byte, 1) != 1)
			return false;
		return SSL_write(m_client.get(), &byte, 1) == 1 && SSL_read(m_server.get(), &byte, 1) == 1;
	}

	openssl_unique_ptr<SSL_SESSION> clientSession() const
	{
		return openssl_unique_ptr<SSL_SESSION>(SSL_get1_session(m_client.get()));
	}

private:
	static bool step(SSL* ssl, bool& done)
	{
		const int result = SSL_do_handshake(ssl);
		if (result == 1) {
			done = true;
			return true;
		}
		const int error = SSL_get_error(ssl, result);
		ERR_clear_error();
		return error == SSL_ERROR_WANT_READ || error == SSL_ERROR_WANT_WRITE;
	}

	openssl_unique_ptr<SSL> m_server;
	openssl_unique_ptr<SSL> m_client;
};

class TlsSessionBindingTest : public ::testing::TestWithParam<int>
{
protected:
	static void SetUpTestSuite()
	{
		ASSERT_TRUE(CSSLUtils::initializeCrypto(L"/nonexistent-quillmar-folder"));
		s_identity = makeServerIdentity();
	}
	static void TearDownTestSuite() { s_identity.reset(); }

	void SetUp() override
	{
		ASSERT_TRUE(s_identity);
		CSslSettings settings;
		settings.setOptions(CSslSettings::EnableSSL | CSslSettings::AllowTLS1_2 | CSslSettings::AllowTLS1_3, true);
		std::wstring error;
		ASSERT_TRUE(m_serverContext.initializeContext(SslContextMode::Server, settings, s_identity.get(), error));
		m_client.reset(SSL_CTX_new(TLS_client_method()));
		ASSERT_TRUE(m_client);
		SSL_CTX_set_verify(m_client.get(), SSL_VERIFY_NONE, nullptr);
		SSL_CTX_set_min_proto_version(m_client.get(), GetParam());
		SSL_CTX_set_max_proto_version(m_client.get(), GetParam());
	}

	// One handshake with the server object bound to `token` (none when
	// empty), the client offering `session` when given. The session the
	// client holds afterwards; reused tells whether the server resumed,
	// serverTicketToken what the server's session carries.
	struct Outcome
	{
		bool ok = false;
		bool reused = false;
		std::optional<std::string> serverTicketToken;
		openssl_unique_ptr<SSL_SESSION> session;
	};
	Outcome connect(const std::string& token, SSL_SESSION* session = nullptr)
	{
		Outcome outcome;
		HandshakePair pair(m_serverContext.getContext().get(), m_client.get());
		if (!token.empty()) {
			EXPECT_TRUE(tlsbinding::setConnectionToken(pair.server(), token));
		}
		EXPECT_EQ(tlsbinding::getConnectionToken(pair.server()), token);
		if (session != nullptr)
			SSL_set_session(pair.client(), session);
		outcome.ok = pair.run();
		if (!outcome.ok)
			return outcome;
		EXPECT_EQ(SSL_version(pair.server()), GetParam());
		outcome.reused = SSL_session_reused(pair.server()) == 1;
		outcome.serverTicketToken = tlsbinding::getTicketToken(SSL_get_session(pair.server()));
		outcome.session = pair.clientSession();
		return outcome;
	}

	static inline std::unique_ptr<CSSLKeyPair> s_identity;
	CSslContext m_serverContext;
	openssl_unique_ptr<SSL_CTX> m_client;
};

TEST_P(TlsSessionBindingTest, ATicketResumesOnlyAConnectionWithTheIssuersToken)
{
	const std::string control = tlsbinding::newToken();
	const std::string other = tlsbinding::newToken();
	ASSERT_EQ(control.size(), tlsbinding::kTokenLength);
	ASSERT_NE(control, other);

	const Outcome first = connect(control);
	ASSERT_TRUE(first.ok);
	EXPECT_FALSE(first.reused);
	ASSERT_TRUE(first.session);
	EXPECT_EQ(SSL_SESSION_has_ticket(first.session.get()), 1);

	// The same token: resumed, and the resumed session names the issuer.
	const Outcome same = connect(control, first.session.get());
	ASSERT_TRUE(same.ok);
	EXPECT_TRUE(same.reused);
	EXPECT_EQ(same.serverTicketToken, control);

	// Another owner's token, or no token at all: a full handshake.
	const Outcome foreign = connect(other, first.session.get());
	ASSERT_TRUE(foreign.ok);
	EXPECT_FALSE(foreign.reused);
	const Outcome unbound = connect(std::string(), first.session.get());
	ASSERT_TRUE(unbound.ok);
	EXPECT_FALSE(unbound.reused);

	// The fresh ticket of the refused connection carries its own token, so
	// it does not resume the first owner's connections either.
	ASSERT_TRUE(foreign.session);
	const Outcome crossed = connect(control, foreign.session.get());
	ASSERT_TRUE(crossed.ok);
	EXPECT_FALSE(crossed.reused);
}

TEST_P(TlsSessionBindingTest, ConnectionsWithoutTokensResumeAsBefore)
{
	const Outcome first = connect(std::string());
	ASSERT_TRUE(first.ok);
	ASSERT_TRUE(first.session);
	EXPECT_FALSE(first.serverTicketToken.has_value());

	const Outcome again = connect(std::string(), first.session.get());
	ASSERT_TRUE(again.ok);
	EXPECT_TRUE(again.reused);

	// An unbound ticket never resumes a bound connection.
	const Outcome bound = connect(tlsbinding::newToken(), first.session.get());
	ASSERT_TRUE(bound.ok);
	EXPECT_FALSE(bound.reused);
}

// A ticket of one connection resumes another connection only while both
// have published the same login: same account, same address. A ticket of a
// connection that never logged in (or logged out), of another account or
// address, or bearing a token nobody here published (another process's)
// is ignored.
TEST_P(TlsSessionBindingTest, ATicketResumesAnotherConnectionOfTheSameLoginOnly)
{
	const std::string issuer = tlsbinding::newToken();
	const Outcome first = connect(issuer);
	ASSERT_TRUE(first.ok);
	ASSERT_TRUE(first.session);

	struct Case
	{
		const char* what;
		std::optional<std::pair<std::string, std::string>> issuerLogin; // account, address
		std::optional<std::pair<std::string, std::string>> otherLogin;
		bool resumed;
	};
	const std::pair<std::string, std::string> alice{"native\nalice", "192.0.2.7"};
	const Case cases[] = {
		{"same account, same address", alice, alice, true},
		{"another account", alice, std::make_pair(std::string("native\nbob"), alice.second), false},
		{"another address", alice, std::make_pair(alice.first, std::string("192.0.2.8")), false},
		{"same name from another source", alice, std::make_pair(std::string("ldap\nalice"), alice.second), false},
		{"issuer not logged in", std::nullopt, alice, false},
		{"other not logged in", alice, std::nullopt, false},
		{"neither logged in", std::nullopt, std::nullopt, false},
	};
	for (const Case& c : cases) {
		SCOPED_TRACE(c.what);
		const std::string other = tlsbinding::newToken();
		tlsbinding::CPublishedLogin issuerLogin;
		tlsbinding::CPublishedLogin otherLogin;
		if (c.issuerLogin)
			issuerLogin.publish(issuer, c.issuerLogin->first, c.issuerLogin->second);
		if (c.otherLogin)
			otherLogin.publish(other, c.otherLogin->first, c.otherLogin->second);
		EXPECT_EQ(tlsbinding::tokensMatch(other, issuer), c.resumed);
		const Outcome resumed = connect(other, first.session.get());
		ASSERT_TRUE(resumed.ok);
		EXPECT_EQ(resumed.reused, c.resumed);
	}

	// Once the issuer's login ends, its tickets resume only itself again.
	const std::string other = tlsbinding::newToken();
	tlsbinding::CPublishedLogin otherLogin;
	otherLogin.publish(other, alice.first, alice.second);
	{
		tlsbinding::CPublishedLogin issuerLogin;
		issuerLogin.publish(issuer, alice.first, alice.second);
		EXPECT_TRUE(connect(other, first.session.get()).reused);
	}
	EXPECT_FALSE(connect(other, first.session.get()).reused);
	EXPECT_TRUE(connect(issuer, first.session.get()).reused);

	// A token that no connection of this process published: refused even
	// with the same login published for the connection it is shown to.
	const std::string foreign = tlsbinding::newToken();
	EXPECT_FALSE(tlsbinding::tokensMatch(other, foreign));
}

// A ticket of a connection of the same address that is still logging in:
// the handshake waits for that login and resumes when it is the same
// account.
TEST_P(TlsSessionBindingTest, AHandshakeWaitsForTheIssuersLoginInProgress)
{
	const std::string issuer = tlsbinding::newToken();
	const Outcome first = connect(issuer);
	ASSERT_TRUE(first.ok && first.session);
	tlsbinding::CPublishedLogin issuerLogin;
	issuerLogin.announce(issuer, "192.0.2.7");
	const std::string other = tlsbinding::newToken();
	tlsbinding::CPublishedLogin otherLogin;
	otherLogin.publish(other, "native\nalice", "192.0.2.7");

	auto handshake = std::async(std::launch::async, [&] { return connect(other, first.session.get()); });
	issuerLogin.publish(issuer, "native\nalice", "192.0.2.7");
	const Outcome resumed = handshake.get();
	ASSERT_TRUE(resumed.ok);
	EXPECT_TRUE(resumed.reused);
}

INSTANTIATE_TEST_SUITE_P(Versions, TlsSessionBindingTest, ::testing::Values(TLS1_2_VERSION, TLS1_3_VERSION),
	[](const ::testing::TestParamInfo<int>& info) { return info.param == TLS1_3_VERSION ? "Tls13" : "Tls12"; });

TEST(TlsSessionBindingDecisionTest, TicketStatusesMapToTheLibrarysDefaultsUnlessTheTokenDiffers)
{
	const std::string token = "token-a";
	struct Case
	{
		SSL_TICKET_STATUS status;
		std::string expected;
		std::optional<std::string> presented;
		SSL_TICKET_RETURN decision;
	};
	const Case cases[] = {
		{SSL_TICKET_SUCCESS, token, token, SSL_TICKET_RETURN_USE},
		{SSL_TICKET_SUCCESS_RENEW, token, token, SSL_TICKET_RETURN_USE_RENEW},
		{SSL_TICKET_SUCCESS, token, std::string("token-b"), SSL_TICKET_RETURN_IGNORE_RENEW},
		{SSL_TICKET_SUCCESS, token, std::nullopt, SSL_TICKET_RETURN_IGNORE_RENEW},
		{SSL_TICKET_SUCCESS_RENEW, std::string(), token, SSL_TICKET_RETURN_IGNORE_RENEW},
		{SSL_TICKET_SUCCESS, std::string(), std::nullopt, SSL_TICKET_RETURN_USE},
		{SSL_TICKET_EMPTY, token, std::nullopt, SSL_TICKET_RETURN_IGNORE_RENEW},
		{SSL_TICKET_NO_DECRYPT, token, std::nullopt, SSL_TICKET_RETURN_IGNORE_RENEW},
		{SSL_TICKET_FATAL_ERR_MALLOC, token, std::nullopt, SSL_TICKET_RETURN_ABORT},
		{SSL_TICKET_FATAL_ERR_OTHER, std::string(), std::nullopt, SSL_TICKET_RETURN_ABORT},
	};
	for (const Case& item : cases) {
		SCOPED_TRACE(testing::Message() << "status " << item.status << " presented "
										<< (item.presented ? *item.presented : "(none)"));
		EXPECT_EQ(tlsbinding::decideTicket(item.status, item.expected, item.presented), item.decision);
	}
}

TEST(TlsSessionBindingDecisionTest, TicketsOfTheSameLoginAreUsedAndOthersIgnored)
{
	tlsbinding::CPublishedLogin a;
	tlsbinding::CPublishedLogin b;
	tlsbinding::CPublishedLogin c;
	a.publish("token-a", "alice", "192.0.2.1");
	b.publish("token-b", "alice", "192.0.2.1");
	c.publish("token-c", "bob", "192.0.2.1");
	struct Case
	{
		std::string expected;
		std::optional<std::string> presented;
		SSL_TICKET_RETURN decision;
	};
	const Case cases[] = {
		{"token-b", std::string("token-a"), SSL_TICKET_RETURN_USE},
		{"token-a", std::string("token-b"), SSL_TICKET_RETURN_USE},
		{"token-c", std::string("token-a"), SSL_TICKET_RETURN_IGNORE_RENEW},
		{"token-b", std::string("token-z"), SSL_TICKET_RETURN_IGNORE_RENEW},
		{"token-z", std::string("token-z"), SSL_TICKET_RETURN_USE},
		{std::string(), std::string("token-a"), SSL_TICKET_RETURN_IGNORE_RENEW},
		{"token-b", std::nullopt, SSL_TICKET_RETURN_IGNORE_RENEW},
	};
	for (const Case& item : cases) {
		SCOPED_TRACE(item.expected + " <- " + (item.presented ? *item.presented : "(none)"));
		EXPECT_EQ(tlsbinding::decideTicket(SSL_TICKET_SUCCESS, item.expected, item.presented), item.decision);
	}
	// A login replaced by another account no longer lends its tickets; a
	// withdrawn one neither.
	b.publish("token-b", "bob", "192.0.2.1");
	EXPECT_FALSE(tlsbinding::tokensMatch("token-b", "token-a"));
	EXPECT_TRUE(tlsbinding::tokensMatch("token-b", "token-c"));
	c.withdraw();
	EXPECT_FALSE(tlsbinding::tokensMatch("token-b", "token-c"));
	// Nothing is published without a token or an account.
	tlsbinding::CPublishedLogin empty;
	empty.publish("token-e", "", "192.0.2.1");
	tlsbinding::CPublishedLogin twin;
	twin.publish("token-f", "", "192.0.2.1");
	EXPECT_FALSE(tlsbinding::tokensMatch("token-e", "token-f"));
}

TEST(TlsSessionBindingDecisionTest, TokensAreRandomAndRemovable)
{
	ASSERT_TRUE(CSSLUtils::initializeCrypto(L"/nonexistent-quillmar-folder"));
	EXPECT_NE(tlsbinding::newToken(), tlsbinding::newToken());
	openssl_unique_ptr<SSL_CTX> context(SSL_CTX_new(TLS_server_method()));
	openssl_unique_ptr<SSL> ssl(SSL_new(context.get()));
	EXPECT_EQ(tlsbinding::getConnectionToken(ssl.get()), "");
	EXPECT_TRUE(tlsbinding::setConnectionToken(ssl.get(), "first"));
	EXPECT_TRUE(tlsbinding::setConnectionToken(ssl.get(), "second"));
	EXPECT_EQ(tlsbinding::getConnectionToken(ssl.get()), "second");
	EXPECT_TRUE(tlsbinding::setConnectionToken(ssl.get(), ""));
	EXPECT_EQ(tlsbinding::getConnectionToken(ssl.get()), "");
	EXPECT_FALSE(tlsbinding::setConnectionToken(nullptr, "x"));
	EXPECT_FALSE(tlsbinding::getTicketToken(nullptr).has_value());
}

} // namespace
