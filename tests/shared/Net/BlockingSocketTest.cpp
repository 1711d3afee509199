#include "shared/Net/BlockingSocket.h"
#include "shared/Net/GlobalSslContexts.h"
#include "shared/Net/WinsockBase.h"

#include "platform/Concurrency.h"
#include "platform/Network.h"
#include "shared/Common/CharConvert.h"
#include "shared/Security/CertSubject.h"
#include "shared/Security/SslContext.h"
#include "shared/Security/SSLUtils.h"
#include "shared/Security/SslSettings.h"
#include "tests/shared/Common/LogTestAppender.h"
#include "tests/shared/Net/TlsPeer.h"

#include <gtest/gtest.h>

#include <poll.h>

#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace std::chrono_literals;

constexpr std::int32_t kTlsOptions =
	CSslSettings::EnableSSL | CSslSettings::AllowTLS1_2 | CSslSettings::AllowTLS1_3;

// A session socket that reports violations the way sessions do.
class ReportingSocket : public CBlockingSocket
{
public:
	std::pair<bool, bool> reportViolation(const std::wstring& reason) override {
		reasons.push_back(reason);
		return {true, false};
	}
	std::vector<std::wstring> reasons;
};

// A listening TLS-capable socket on 127.0.0.1 and a port the system chose.
struct TlsListener
{
	CBlockingSocket socket;
	unsigned port = 0;

	TlsListener() {
		EXPECT_EQ(socket.CreateSocket(0, L"127.0.0.1", AF_INET, SOCK_STREAM, IPPROTO_TCP, true, true), 1);
		EXPECT_TRUE(socket.Listen());
		wchar_t text[64];
		EXPECT_TRUE(socket.getLocalAddress(text, std::size(text), port));
	}
};

class BlockingSocketTest : public ::testing::Test
{
protected:
	static void SetUpTestSuite() {
		platform::startNetworking();
		ASSERT_TRUE(CSSLUtils::initializeCrypto(L"/nonexistent-quillmar-folder"));
		s_dir = std::make_unique<tlspeer::TempDir>();
		tlspeer::makeCertificate(dir(), "good", "localhost", "127.0.0.1");
		tlspeer::makeCertificate(dir(), "wrong", "wrong.example", "");
		// Both certificates are trusted: only the name can fail.
		std::ofstream(dir() / "trusted.pem") << tlspeer::readFile(dir() / "good.crt")
		                                     << tlspeer::readFile(dir() / "wrong.crt");
		buildContexts();
	}
	static void TearDownTestSuite() {
		clearGlobalSslContexts();
		s_keys.reset();
		s_dir.reset();
	}

	static const std::filesystem::path& dir() { return s_dir->path(); }
	static std::string path(const char* name) { return (dir() / name).string(); }

	static void buildContexts() {
		const CSslSettings server(convert::Utf8ToWide(path("good.crt")), convert::Utf8ToWide(path("good.key")), L"",
			L"", L"", 5, kTlsOptions);
		std::wstring error;
		if (!s_keys)
			s_keys = CSSLUtils::loadKeys(server.getCertificateFile(), server.getPrivateKeyFile(), L"", error);
		ASSERT_TRUE(s_keys) << convert::WideToUtf8(error);
		ASSERT_TRUE(initServerSslContext(server, s_keys.get()));
		CSslSettings client(false);
		client.setOptions(kTlsOptions | CSslSettings::ServerVerify, true);
		client.setCAFile(convert::Utf8ToWide(path("trusted.pem")));
		ASSERT_TRUE(initClientSslContext(client));
	}

	// openssl s_server on 127.0.0.1 with one of the certificates; its port.
	static unsigned startServer(std::unique_ptr<tlspeer::Peer>& peer, const char* stem, const char* output) {
		peer = std::make_unique<tlspeer::Peer>(
			std::vector<std::string>{"s_server", "-accept", "127.0.0.1:0", "-cert", path((std::string(stem) + ".crt").c_str()),
				"-key", path((std::string(stem) + ".key").c_str()), "-naccept", "1"},
			dir() / output);
		const std::string marker = "ACCEPT 127.0.0.1:";
		EXPECT_TRUE(peer->waitForOutput(marker));
		const std::string text = peer->output();
		const std::size_t at = text.find(marker);
		return at == std::string::npos ? 0 : static_cast<unsigned>(std::stoul(text.substr(at + marker.size())));
	}

	// openssl s_client connected to the listener and accepted as `server`.
	static std::unique_ptr<tlspeer::Peer> acceptClient(TlsListener& listener, CBlockingSocket& server,
		const std::vector<std::string>& extra, const char* output) {
		std::vector<std::string> arguments = {"s_client", "-connect", "127.0.0.1:" + std::to_string(listener.port)};
		arguments.insert(arguments.end(), extra.begin(), extra.end());
		auto peer = std::make_unique<tlspeer::Peer>(arguments, dir() / output);
		Concurrency::event terminate;
		EXPECT_TRUE(listener.socket.AcceptWithTimeout(server, terminate));
		return peer;
	}

	// Reads what arrives within the time-out (at most the buffer).
	static std::string receiveSome(CBlockingSocket& socket, std::chrono::milliseconds timeout = 10s) {
		pollfd entry{socket.getHandle(), POLLIN, 0};
		if (::poll(&entry, 1, static_cast<int>(timeout.count())) <= 0)
			return {};
		char buffer[256];
		const int count = socket.Receive(buffer, sizeof buffer);
		return count > 0 ? std::string(buffer, static_cast<std::size_t>(count)) : std::string();
	}

	static std::unique_ptr<tlspeer::TempDir> s_dir;
	static std::unique_ptr<CSSLKeyPair> s_keys;
};

std::unique_ptr<tlspeer::TempDir> BlockingSocketTest::s_dir;
std::unique_ptr<CSSLKeyPair> BlockingSocketTest::s_keys;

TEST_F(BlockingSocketTest, HandshakeWithOpensslClientOverTls12AndTls13) {
	for (const char* version : {"-tls1_2", "-tls1_3"}) {
		SCOPED_TRACE(version);
		logtest::LogCapture log(L"socket", log4cxx::Level::getTrace());
		TlsListener listener;
		CBlockingSocket server;
		const auto client = acceptClient(listener, server, {version, "-servername", "localhost"}, "client.txt");
		Concurrency::event terminate;
		const auto [ok, description] = server.SecureAccept(terminate);
		ASSERT_TRUE(ok);
		EXPECT_TRUE(server.isSecured());
		const std::wstring expected = version == std::string("-tls1_3") ? L"TLSv1.3 (" : L"TLSv1.2 (";
		EXPECT_EQ(description.rfind(expected, 0), 0u) << convert::WideToUtf8(description);
		if (version == std::string("-tls1_3")) {
			EXPECT_EQ(description, L"TLSv1.3 (TLS_AES_256_GCM_SHA384), 256 bit");
		}
		EXPECT_EQ(log.count(L"CONNECT SSL connection using " + description + L" encryption"), 1u);
		EXPECT_EQ(log.count(L"DEBUG Client does not have a certificate"), 1u);

		const std::string greeting = "220 secured\n";
		ASSERT_TRUE(server.waitForWritable(greeting.data(), greeting.size(), terminate));
		EXPECT_TRUE(client->waitForOutput("220 secured"));
		client->write("PING\n");
		EXPECT_EQ(receiveSome(server), "PING\n");
	}
}

TEST_F(BlockingSocketTest, RenegotiationIsRefusedAndReported) {
	logtest::LogCapture log(L"socket", log4cxx::Level::getDebug());
	TlsListener listener;
	ReportingSocket server;
	const auto client = acceptClient(listener, server, {"-tls1_2"}, "client.txt");
	Concurrency::event terminate;
	ASSERT_TRUE(std::get<0>(server.SecureAccept(terminate)));
	client->write("before\n");
	EXPECT_EQ(receiveSome(server), "before\n");

	client->write("R\n"); // s_client: renegotiate
	const auto end = std::chrono::steady_clock::now() + 10s;
	while (server.reasons.empty() && std::chrono::steady_clock::now() < end)
		receiveSome(server, 500ms);
	EXPECT_EQ(server.reasons, std::vector<std::wstring>{L"Client attempted unauthenticated SSL renegotiation"});
	EXPECT_EQ(log.count(L"WARN Denied and flagging client attempt for SSL renegotiation: 2"), 1u);
	EXPECT_EQ(server.getHandshakeCount(), 2u);
	// The client was told no: the renegotiation did not take place.
	EXPECT_TRUE(client->waitForOutput("no renegotiation", 5s)) << client->output();
}

TEST_F(BlockingSocketTest, RenegotiationIsRefusedEvenWhenNobodyTakesNote) {
	TlsListener listener;
	CBlockingSocket server;
	const auto client = acceptClient(listener, server, {"-tls1_2"}, "client.txt");
	Concurrency::event terminate;
	ASSERT_TRUE(std::get<0>(server.SecureAccept(terminate)));
	client->write("R\n");
	const auto end = std::chrono::steady_clock::now() + 10s;
	while (server.getHandshakeCount() < 2 && std::chrono::steady_clock::now() < end)
		receiveSome(server, 500ms);
	EXPECT_EQ(server.getHandshakeCount(), 2u);
	EXPECT_TRUE(client->waitForOutput("no renegotiation", 5s)) << client->output();
}

TEST_F(BlockingSocketTest, SilentClientIsCutAtTheHandshakeTimeLimit) {
	logtest::LogCapture log(L"socket", log4cxx::Level::getDebug());
	TlsListener listener;
	CWinsockBase silent;
	ASSERT_EQ(silent.ConnectByName(L"127.0.0.1", listener.port), 1);
	CBlockingSocket server;
	server.setWaitLimit(2s);
	Concurrency::event terminate;
	ASSERT_TRUE(listener.socket.AcceptWithTimeout(server, terminate));
	const auto start = std::chrono::steady_clock::now();
	const auto [ok, description] = server.SecureAccept(terminate);
	const auto elapsed = std::chrono::steady_clock::now() - start;
	EXPECT_FALSE(ok);
	EXPECT_TRUE(description.empty());
	EXPECT_FALSE(server.isSecured());
	EXPECT_GE(elapsed, 2s);
	EXPECT_LT(elapsed, 2s + 2 * std::chrono::milliseconds(CBlockingSocket::kWaitSliceMs));
	EXPECT_EQ(log.count(L"WARN Timeout while waiting for SSL connection"), 1u);
	EXPECT_EQ(log.count(L"DEBUG New SSL Accept failed"), 1u);
	EXPECT_TRUE(server.isConnected()); // the caller closes the connection
}

TEST_F(BlockingSocketTest, TerminateCutsAWaitingHandshake) {
	logtest::LogCapture log(L"socket", log4cxx::Level::getDebug());
	TlsListener listener;
	CWinsockBase silent;
	ASSERT_EQ(silent.ConnectByName(L"127.0.0.1", listener.port), 1);
	CBlockingSocket server; // the default limit of 90 seconds
	Concurrency::event terminate;
	ASSERT_TRUE(listener.socket.AcceptWithTimeout(server, terminate));
	std::thread stopper([&terminate] {
		std::this_thread::sleep_for(300ms);
		terminate.set();
	});
	const auto start = std::chrono::steady_clock::now();
	EXPECT_FALSE(std::get<0>(server.SecureAccept(terminate)));
	const auto elapsed = std::chrono::steady_clock::now() - start;
	stopper.join();
	EXPECT_LT(elapsed, 300ms + 2 * std::chrono::milliseconds(CBlockingSocket::kWaitSliceMs));
	EXPECT_EQ(log.count(L"WARN Terminate command received while waiting for SSL connection"), 1u);
}

TEST_F(BlockingSocketTest, WaitingForADataConnectionEnds) {
	logtest::LogCapture log(L"socket", log4cxx::Level::getDebug());
	TlsListener listener;
	listener.socket.setWaitLimit(1s);
	CBlockingSocket target;
	Concurrency::event terminate;
	EXPECT_FALSE(listener.socket.AcceptWithTimeout(target, terminate));
	EXPECT_EQ(log.count(L"WARN Timeout while waiting for connection"), 1u);
	listener.socket.setWaitLimit(CBlockingSocket::kDefaultWaitLimit);
	terminate.set();
	const auto start = std::chrono::steady_clock::now();
	EXPECT_FALSE(listener.socket.AcceptWithTimeout(target, terminate));
	EXPECT_LT(std::chrono::steady_clock::now() - start, 2 * std::chrono::milliseconds(CBlockingSocket::kWaitSliceMs));
	EXPECT_EQ(log.count(L"WARN Terminate command received while waiting for connection"), 1u);
	EXPECT_EQ(target.getHandle(), INVALID_SOCKET);
}

TEST_F(BlockingSocketTest, ClientChecksTheServerName) {
	struct Case
	{
		const char* certificate;
		const wchar_t* host;
		bool accepted;
	};
	const std::vector<Case> cases = {
		{"good", L"localhost", true},
		{"good", L"127.0.0.1", true},
		{"wrong", L"localhost", false},
		{"wrong", L"127.0.0.1", false},
	};
	for (const Case& c : cases) {
		SCOPED_TRACE(std::string(c.certificate) + " " + convert::WideToUtf8(c.host));
		std::unique_ptr<tlspeer::Peer> peer;
		const unsigned port = startServer(peer, c.certificate, "server.txt");
		ASSERT_NE(port, 0u);
		CBlockingSocket client;
		ASSERT_EQ(client.ConnectByName(c.host, port), 1);
		EXPECT_EQ(client.getHostname(), convert::WideToUtf8(c.host));
		std::wstring error;
		EXPECT_EQ(client.SecureConnect(error), c.accepted) << convert::WideToUtf8(error);
		EXPECT_EQ(client.isSecured(), c.accepted);
		if (c.accepted) {
			EXPECT_TRUE(error.empty());
			Concurrency::event never;
			const std::string line = "through TLS\n";
			EXPECT_TRUE(client.waitForWritable(line.data(), line.size(), never));
			EXPECT_TRUE(peer->waitForOutput("through TLS"));
		} else {
			EXPECT_EQ(error.rfind(L"SSL_connect Error: ", 0), 0u) << convert::WideToUtf8(error);
			const std::wstring tail = std::wstring(L" Expected hostname: ") + c.host;
			ASSERT_GE(error.size(), tail.size());
			EXPECT_EQ(error.substr(error.size() - tail.size()), tail) << convert::WideToUtf8(error);
		}
	}
}

TEST_F(BlockingSocketTest, ClientWithoutVerificationAcceptsAnyName) {
	std::unique_ptr<tlspeer::Peer> peer;
	const unsigned port = startServer(peer, "wrong", "server.txt");
	CBlockingSocket client(getClientSslContext(false));
	ASSERT_EQ(client.ConnectByName(L"localhost", port), 1);
	std::wstring error;
	EXPECT_TRUE(client.SecureConnect(error)) << convert::WideToUtf8(error);
}

TEST_F(BlockingSocketTest, VerifyingClientNeedsAHostName) {
	logtest::LogCapture log(L"socket", log4cxx::Level::getDebug());
	std::unique_ptr<tlspeer::Peer> peer;
	const unsigned port = startServer(peer, "good", "server.txt");
	CWinsockBase raw;
	ASSERT_EQ(raw.ConnectByName(L"127.0.0.1", port), 1);
	CBlockingSocket client;
	ASSERT_EQ(client.Attach(raw.Detach()), 1);
	std::wstring error;
	EXPECT_FALSE(client.SecureConnect(error));
	EXPECT_TRUE(error.empty());
	EXPECT_EQ(log.count(L"ERROR Peer verification enabled, but no hostname is available to verify"), 1u);
	EXPECT_EQ(log.count(L"ERROR Unable to initialize hostname validation"), 1u);
}

TEST_F(BlockingSocketTest, ProcessWideContexts) {
	const std::shared_ptr<SSL_CTX> server = getServerSslContext();
	ASSERT_TRUE(server);
	EXPECT_TRUE(isServerSslContextReady());
	EXPECT_TRUE(isClientSslContextReady());
	// Built once: a second call changes nothing.
	EXPECT_TRUE(initServerSslContext(CSslSettings(true), nullptr));
	EXPECT_EQ(getServerSslContext(), server);

	// Verification is configured on: the shared context when the caller
	// wants it too, an unverifying one of its own otherwise.
	const std::shared_ptr<SSL_CTX> shared = getSharedClientSslContext();
	ASSERT_TRUE(shared);
	EXPECT_NE(SSL_CTX_get_verify_mode(shared.get()) & SSL_VERIFY_PEER, 0);
	EXPECT_EQ(getClientSslContext(true), shared);
	const std::shared_ptr<SSL_CTX> own = getClientSslContext(false);
	ASSERT_TRUE(own);
	EXPECT_NE(own, shared);
	EXPECT_EQ(SSL_CTX_get_verify_mode(own.get()), SSL_VERIFY_NONE);

	const openssl_unique_ptr<SSL_CTX> forCurl(SSL_CTX_new(TLS_client_method()));
	EXPECT_FALSE(curlSslContextCallback(forCurl.get(), false));
	EXPECT_EQ(SSL_CTX_get_verify_mode(forCurl.get()), SSL_VERIFY_NONE);
	EXPECT_TRUE(curlSslContextCallback(forCurl.get(), true));
	EXPECT_NE(SSL_CTX_get_verify_mode(forCurl.get()) & SSL_VERIFY_PEER, 0);
}

TEST_F(BlockingSocketTest, DroppedContextsKeepSecuredConnections) {
	logtest::LogCapture log(L"socket", log4cxx::Level::getDebug());
	TlsListener listener;
	CBlockingSocket server;
	const auto client = acceptClient(listener, server, {"-tls1_3"}, "client.txt");
	Concurrency::event terminate;
	ASSERT_TRUE(std::get<0>(server.SecureAccept(terminate)));

	clearGlobalSslContexts();
	EXPECT_FALSE(isServerSslContextReady());
	EXPECT_FALSE(isClientSslContextReady());
	EXPECT_FALSE(getServerSslContext());

	client->write("still here\n");
	EXPECT_EQ(receiveSome(server), "still here\n");

	CBlockingSocket another;
	const auto second = acceptClient(listener, another, {"-tls1_3"}, "client2.txt");
	EXPECT_FALSE(std::get<0>(another.SecureAccept(terminate)));
	EXPECT_EQ(log.count(L"ERROR Unable to allocate SSL context"), 1u);

	buildContexts();
	EXPECT_TRUE(isServerSslContextReady());
}

TEST_F(BlockingSocketTest, ShutdownLeavesAPlainConnection) {
	logtest::LogCapture log(L"socket", log4cxx::Level::getDebug());
	TlsListener listener;
	CBlockingSocket server;
	const auto client = acceptClient(listener, server, {"-tls1_2"}, "client.txt");
	Concurrency::event terminate;
	ASSERT_TRUE(std::get<0>(server.SecureAccept(terminate)));
	EXPECT_EQ(server.SecureShutdown(false), 0);
	EXPECT_FALSE(server.isSecured());
	EXPECT_EQ(log.count(L"DEBUG The SSL shutdown is not yet finished but second shutdown request was not issued"), 1u);
	EXPECT_EQ(server.SecureShutdown(false), 1); // nothing left to do
	EXPECT_TRUE(server.Close());
}

TEST_F(BlockingSocketTest, SendOnAClosedTlsLinkFails) {
	TlsListener listener;
	CBlockingSocket server;
	auto client = acceptClient(listener, server, {"-tls1_3"}, "client.txt");
	Concurrency::event terminate;
	ASSERT_TRUE(std::get<0>(server.SecureAccept(terminate)));
	client.reset(); // the peer goes away
	const std::vector<char> block(1 << 20, 'z');
	Concurrency::event never;
	const auto start = std::chrono::steady_clock::now();
	EXPECT_FALSE(server.waitForWritable(block.data(), block.size(), never));
	EXPECT_LT(std::chrono::steady_clock::now() - start, 5s);
	EXPECT_EQ(server.Send(block.data(), 10), SOCKET_ERROR);
}

TEST_F(BlockingSocketTest, OlderHandshakeWaitAlsoEnds) {
	CBlockingSocket::setUseOldSecureAccept(true);
	{
		TlsListener listener;
		CBlockingSocket server;
		const auto client = acceptClient(listener, server, {"-tls1_3"}, "client.txt");
		Concurrency::event terminate;
		EXPECT_TRUE(std::get<0>(server.SecureAccept(terminate)));
		client->write("old\n");
		EXPECT_EQ(receiveSome(server), "old\n");
	}
	{
		logtest::LogCapture log(L"socket", log4cxx::Level::getDebug());
		TlsListener listener;
		CWinsockBase silent;
		ASSERT_EQ(silent.ConnectByName(L"127.0.0.1", listener.port), 1);
		CBlockingSocket server;
		server.setWaitLimit(1s);
		Concurrency::event terminate;
		ASSERT_TRUE(listener.socket.AcceptWithTimeout(server, terminate));
		const auto start = std::chrono::steady_clock::now();
		EXPECT_FALSE(std::get<0>(server.SecureAccept(terminate)));
		EXPECT_LT(std::chrono::steady_clock::now() - start, 5s);
		EXPECT_TRUE(log.anyStartsWith(L"ERROR SSL accept error: "));
	}
	CBlockingSocket::setUseOldSecureAccept(false);
}

TEST_F(BlockingSocketTest, SessionReuseIsRecognised) {
	const std::string session = path("session.pem");
	TlsListener listener;
	CBlockingSocket first;
	const auto firstClient = acceptClient(listener, first, {"-tls1_2", "-sess_out", session}, "client1.txt");
	Concurrency::event terminate;
	ASSERT_TRUE(std::get<0>(first.SecureAccept(terminate)));
	EXPECT_FALSE(first.isSessionReused());
	ASSERT_TRUE(firstClient->waitForOutput("Master-Key"));
	std::this_thread::sleep_for(200ms); // the session file is written after the summary

	CBlockingSocket second;
	const auto secondClient = acceptClient(listener, second, {"-tls1_2", "-sess_in", session}, "client2.txt");
	ASSERT_TRUE(std::get<0>(second.SecureAccept(terminate)));
	EXPECT_TRUE(second.isSessionReused());
	EXPECT_TRUE(second.hasSameSession(first));
	EXPECT_EQ(CBlockingSocket::getMasterKey(SSL_get_session(second.getSSL())).size(), CBlockingSocket::kMasterKeyLength);
	second.setSessionTimeout(600);
	EXPECT_TRUE(second.applySessionTimeout());
	EXPECT_EQ(SSL_SESSION_get_timeout(SSL_get_session(second.getSSL())), 600);

	CBlockingSocket unrelated;
	EXPECT_FALSE(unrelated.hasSameSession(first));
	EXPECT_FALSE(unrelated.applySessionTimeout());
}

TEST_F(BlockingSocketTest, NoTicketsForTls13ClientsWhenAsked) {
	for (const bool noTickets : {false, true}) {
		SCOPED_TRACE(noTickets);
		TlsListener listener;
		CBlockingSocket server;
		const auto client = acceptClient(listener, server, {"-tls1_3"}, "client.txt");
		Concurrency::event terminate;
		ASSERT_TRUE(std::get<0>(server.SecureAccept(terminate, nullptr, noTickets)));
		EXPECT_EQ(SSL_get_num_tickets(server.getSSL()) == 0, noTickets);
	}
}

TEST_F(BlockingSocketTest, ClientCertificateSubjectIsKept) {
	// A server context of its own that asks for client certificates.
	CSslSettings settings(convert::Utf8ToWide(path("good.crt")), convert::Utf8ToWide(path("good.key")), L"",
		convert::Utf8ToWide(path("trusted.pem")), L"", 5, kTlsOptions | CSslSettings::ClientVerify);
	CSslContext context;
	std::wstring error;
	ASSERT_TRUE(context.initializeContext(SslContextMode::Server, settings, s_keys.get(), error))
		<< convert::WideToUtf8(error);

	logtest::LogCapture log(L"socket", log4cxx::Level::getDebug());
	TlsListener listener;
	CBlockingSocket server(context.getContext());
	const auto client = acceptClient(listener, server,
		{"-tls1_2", "-cert", path("wrong.crt"), "-key", path("wrong.key")}, "client.txt");
	Concurrency::event terminate;
	std::unique_ptr<CCertSubject> subject;
	ASSERT_TRUE(std::get<0>(server.SecureAccept(terminate, &subject)));
	ASSERT_TRUE(subject);
	EXPECT_EQ(subject->getCommonNameUtf8(), "wrong.example");
	EXPECT_EQ(log.count(L"CONNECT Client Certificate Subject: CN=wrong.example"), 1u);
	EXPECT_EQ(log.count(L"DEBUG Client Certificate Issuer: CN=wrong.example"), 1u);
}

} // namespace
