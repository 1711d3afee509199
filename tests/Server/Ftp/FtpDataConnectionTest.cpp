// The set-up of FTP data connections on a session object the test drives
// directly: the protection check, the passive accept (one per PASV, the FXP
// check, the end of the wait on termination), the active connect from the
// listener's port minus one, the preliminary reply, and the TLS handshake
// of a protected data channel with the rule that it resumes the control
// connection's own session.

#include "Server/Ftp/FtpClientCommand.h"
#include "tests/Server/Ftp/FtpDataConnectionTestSupport.h"
#include "shared/Net/SocketError.h"
#include "tests/Server/ServerTlsIdentity.h"
#include "tests/shared/Common/LogTestAppender.h"

#include <netinet/tcp.h>

#include <algorithm>
#include <future>
#include <thread>

namespace {

using namespace dataconntest;
using namespace std::chrono_literals;

constexpr char kOpening[] = "150 Opening data connection\r\n";
constexpr char kProtRequired[] = "521 Data connection cannot be opened with this PROT setting\r\n";
constexpr char kCannotOpen[] = "425 Unable to open the data connection\r\n";
constexpr char kCannotSecure[] = "522 Unable to secure data connection\r\n";
constexpr wchar_t kNotReused[] = L"Data connection did not reuse control connection session as required";
constexpr wchar_t kWrongSession[] =
	L"Data connection attempted to resume a session that does not match the control connection";

bool contains(const std::vector<std::wstring>& lines, const std::wstring& text)
{
	return std::find(lines.begin(), lines.end(), text) != lines.end();
}

bool anyStartsWith(const std::vector<std::wstring>& lines, const std::wstring& prefix)
{
	return std::any_of(
		lines.begin(), lines.end(), [&](const std::wstring& line) { return line.rfind(prefix, 0) == 0; });
}

// ---------------------------------------------------------------------------
// Plain data connections

class FtpDataConnectionTest : public ::testing::Test
{
protected:
	logtest::LogCapture log{L"server.user.ftp", log4cxx::Level::getAll()};
};

TEST_F(FtpDataConnectionTest, SecureDataRequiredWithoutProtPRefusesAndTouchesNoSocket)
{
	struct Case
	{
		const char* name;
		bool listener;
		bool account;
	};
	for (const Case& item : {Case{"listener", true, false}, Case{"account", false, true}}) {
		SCOPED_TRACE(item.name);
		LoopbackSession loop([&](CFtpSessionOptions& options) { options.requireSecureData = item.listener; });
		loop.session->setFlag(FtpFlag::accountRequiresSecureData, item.account);
		const unsigned port = loop.openPassive();
		platform::UniqueFd data(loopback::connectClient(port));
		ASSERT_TRUE(data.valid());

		EXPECT_EQ(loop.session->PrepareDataConnection(nullptr), 0);
		EXPECT_EQ(loop.client->reply(), kProtRequired);
		EXPECT_EQ(loop.client->reply(300ms), "") << "nothing follows the refusal, no 150";
		// The passive socket still waits and nothing was accepted.
		EXPECT_NE(loop.session->passiveListener().getHandle(), INVALID_SOCKET);
		EXPECT_FALSE(loop.session->dataConnection().isConnected());

	}
	// The refusal itself logs nothing but its reply.
	EXPECT_TRUE(log.texts(log4cxx::Level::ERROR_INT).empty());
	EXPECT_FALSE(anyStartsWith(log.texts(), L"Passive failure"));
}

TEST_F(FtpDataConnectionTest, PassiveAcceptOpensOnceThenNeedsANewPasv)
{
	LoopbackSession loop;
	const unsigned port = loop.openPassive();
	platform::UniqueFd data(loopback::connectClient(port));
	ASSERT_TRUE(data.valid());
	loop.session->setLastActivity(0);

	ASSERT_EQ(loop.session->PrepareDataConnection(nullptr), 1);
	EXPECT_EQ(loop.client->reply(), kOpening);
	EXPECT_GT(loop.session->getLastActivity(), 0);
	EXPECT_EQ(loop.session->passiveListener().getHandle(), INVALID_SOCKET) << "one accept per PASV";

	// The accepted socket is the client's data connection, with the
	// 90-second time-outs of a transfer.
	CDataConnection& connection = loop.session->dataConnection();
	ASSERT_TRUE(connection.isConnected());
	EXPECT_EQ(peerPort(connection.getHandle()), localPort(data.get()));
	timeval timeout{};
	socklen_t length = sizeof timeout;
	ASSERT_EQ(::getsockopt(connection.getHandle(), SOL_SOCKET, SO_RCVTIMEO, &timeout, &length), 0);
	EXPECT_EQ(timeout.tv_sec, 90);
	ASSERT_EQ(::getsockopt(connection.getHandle(), SOL_SOCKET, SO_SNDTIMEO, &timeout, &length), 0);
	EXPECT_EQ(timeout.tv_sec, 90);
	EXPECT_EQ(connection.Send("bytes", 5), 5);
	EXPECT_EQ(loopback::readAtLeast(data.get(), 5, 5s), "bytes");
	connection.Close();

	// A second transfer without PASV: no listening socket, a quick 425.
	const auto start = std::chrono::steady_clock::now();
	EXPECT_EQ(loop.session->PrepareDataConnection(nullptr), 0);
	EXPECT_LT(std::chrono::steady_clock::now() - start, 1s);
	EXPECT_EQ(loop.client->reply(), kCannotOpen);
	EXPECT_TRUE(contains(log.texts(),
		L"Passive failure: For help see " + loop.session->getDataConnectionHelpAddress()));
	EXPECT_FALSE(loop.session->getDataConnectionHelpAddress().empty());
}

// A data connection sends its last small piece at once: without Nagle's
// delay, the 226 that follows it need not wait for the client's ACK.
TEST_F(FtpDataConnectionTest, DataConnectionsOfBothModesSendAtOnce)
{
	for (const bool passive : {true, false}) {
		SCOPED_TRACE(passive ? "passive" : "active");
		LoopbackSession loop;
		platform::UniqueFd client;
		platform::UniqueFd target;
		if (passive) {
			client.reset(loopback::connectClient(loop.openPassive()));
		} else {
			target = boundSocket(0, true);
			loop.setActive(localPort(target.get()));
		}

		ASSERT_EQ(loop.session->PrepareDataConnection(nullptr), 1);

		int noDelay = 0;
		socklen_t length = sizeof noDelay;
		ASSERT_EQ(::getsockopt(loop.session->dataConnection().getHandle(), IPPROTO_TCP, TCP_NODELAY, &noDelay, &length), 0);
		EXPECT_EQ(noDelay, 1);
	}
}

TEST_F(FtpDataConnectionTest, TheCallersPreliminaryReplyReplacesTheDefault)
{
	LoopbackSession loop;
	const unsigned port = loop.openPassive();
	platform::UniqueFd data(loopback::connectClient(port));
	ASSERT_EQ(loop.session->PrepareDataConnection(L"150 File: report (1).txt\r\n"), 1);
	EXPECT_EQ(loop.client->reply(), "150 File: report (1).txt\r\n");
}

constexpr wchar_t kStrangerRejected[] = L"Rejecting passive data connection from 127.0.0.2 because it is a "
										L"different than the control connection IP of 127.0.0.1";

// With FXP denied a stranger's connection to the passive port is closed as
// it arrives and the wait goes on: the owner's connection that follows is
// the data connection. With FXP allowed the first connection is taken.
TEST_F(FtpDataConnectionTest, APassiveStrangerIsTurnedAwayAndTheOwnerServed)
{
	struct Case
	{
		bool denyFxp;
		bool strangerTaken;
	};
	for (const Case& item : {Case{true, false}, Case{false, true}}) {
		SCOPED_TRACE(item.denyFxp ? "FXP denied" : "FXP allowed");
		log.clear();
		LoopbackSession loop([&](CFtpSessionOptions& options) { options.denyFxp = item.denyFxp; });
		const unsigned port = loop.openPassive();
		platform::UniqueFd stranger(loopback::connectClient(port, "127.0.0.2"));
		ASSERT_TRUE(stranger.valid());
		platform::UniqueFd owner(loopback::connectClient(port, "127.0.0.1"));
		ASSERT_TRUE(owner.valid());

		ASSERT_EQ(loop.session->PrepareDataConnection(nullptr), 1);
		EXPECT_EQ(loop.client->reply(), kOpening);
		EXPECT_EQ(loop.session->passiveListener().getHandle(), INVALID_SOCKET);
		EXPECT_EQ(contains(log.texts(), kStrangerRejected), !item.strangerTaken);
		// The bytes of the transfer reach the peer that was taken.
		const int taken = item.strangerTaken ? stranger.get() : owner.get();
		ASSERT_EQ(loop.session->dataConnection().Send("payload", 7), 7);
		loop.session->dataConnection().Close();
		char received[8] = {};
		EXPECT_EQ(::recv(taken, received, sizeof received, MSG_WAITALL), 7);
		EXPECT_STREQ(received, "payload");
		if (!item.strangerTaken) {
			EXPECT_TRUE(loopback::waitForClose(stranger.get(), 2s)) << "the stranger's connection is closed";
		}
	}
}

// Strangers alone never end the wait early; it ends at the wait limit with
// 425, every stranger turned away.
TEST_F(FtpDataConnectionTest, OnlyStrangersLeaveTheWaitToItsLimit)
{
	LoopbackSession loop;
	const unsigned port = loop.openPassive();
	loop.session->passiveListener().setWaitLimit(2s);
	std::vector<platform::UniqueFd> strangers;
	for (int i = 0; i < 3; ++i)
		strangers.emplace_back(loopback::connectClient(port, "127.0.0.2"));
	const auto start = std::chrono::steady_clock::now();
	EXPECT_EQ(loop.session->PrepareDataConnection(nullptr), 0);
	const auto waited = std::chrono::steady_clock::now() - start;
	EXPECT_GE(waited, 1900ms);
	EXPECT_LE(waited, 5s);
	EXPECT_EQ(loop.client->reply(), kCannotOpen);
	EXPECT_FALSE(loop.session->dataConnection().isConnected());
	for (const platform::UniqueFd& stranger : strangers)
		EXPECT_TRUE(loopback::waitForClose(stranger.get(), 2s));
	const std::vector<std::wstring> lines = log.texts();
	EXPECT_EQ(std::count(lines.begin(), lines.end(), kStrangerRejected), 3);
	// The listener keeps its own wait limit for the next PASV.
	EXPECT_EQ(loop.session->passiveListener().getWaitLimit(), 2s);
}

TEST_F(FtpDataConnectionTest, TerminationEndsThePassiveWaitWithinASlice)
{
	LoopbackSession loop;
	loop.openPassive();
	std::chrono::steady_clock::time_point terminatedAt;
	std::thread stopper([&] {
		std::this_thread::sleep_for(300ms);
		terminatedAt = std::chrono::steady_clock::now();
		loop.session->terminate();
	});
	const int result = loop.session->PrepareDataConnection(nullptr);
	const auto endedAt = std::chrono::steady_clock::now();
	stopper.join();
	EXPECT_EQ(result, 0);
	EXPECT_LE(endedAt - terminatedAt, 1700ms);
	EXPECT_FALSE(loop.session->dataConnection().isConnected());
	EXPECT_EQ(loop.session->passiveListener().getHandle(), INVALID_SOCKET);
}

// A free port P on 127.0.0.1 (for a source port), or 0.
unsigned freePort()
{
	platform::UniqueFd probe = boundSocket(0, false);
	return probe.valid() ? localPort(probe.get()) : 0;
}

TEST_F(FtpDataConnectionTest, ActiveConnectionsLeaveFromTheListenerPortMinusOneForEverySession)
{
	const unsigned source = freePort();
	ASSERT_NE(source, 0u);
	const auto configure = [&](CFtpSessionOptions& options) {
		options.activeDataPort = static_cast<std::int32_t>(source);
	};
	LoopbackSession first(configure);
	LoopbackSession second(configure);
	platform::UniqueFd firstTarget = boundSocket(0, true);
	platform::UniqueFd secondTarget = boundSocket(0, true);
	first.setActive(localPort(firstTarget.get()));
	second.setActive(localPort(secondTarget.get()));

	// Both data connections are open at the same time from the same port.
	ASSERT_EQ(first.session->PrepareDataConnection(nullptr), 1);
	ASSERT_EQ(second.session->PrepareDataConnection(nullptr), 1);
	EXPECT_EQ(first.client->reply(), kOpening);
	EXPECT_EQ(second.client->reply(), kOpening);
	platform::UniqueFd firstData = acceptWithin(firstTarget.get(), 5s);
	platform::UniqueFd secondData = acceptWithin(secondTarget.get(), 5s);
	ASSERT_TRUE(firstData.valid());
	ASSERT_TRUE(secondData.valid());
	EXPECT_EQ(peerPort(firstData.get()), source);
	EXPECT_EQ(peerPort(secondData.get()), source);
	EXPECT_EQ(first.session->dataConnection().Send("one", 3), 3);
	EXPECT_EQ(loopback::readAtLeast(firstData.get(), 3, 5s), "one");
}

TEST_F(FtpDataConnectionTest, ActiveFailuresReplyAndPointToHelp)
{
	// Nothing listens at the endpoint: the connect fails.
	{
		log.clear();
		LoopbackSession loop;
		const unsigned closedPort = freePort();
		loop.setActive(closedPort);
		EXPECT_EQ(loop.session->PrepareDataConnection(nullptr), 0);
		EXPECT_EQ(loop.client->reply(), kCannotOpen);
		const auto errors = log.texts(log4cxx::Level::ERROR_INT);
		ASSERT_EQ(errors.size(), 1u);
		EXPECT_EQ(errors[0], L"Unable to connect : " + socketErrorText(ECONNREFUSED));
		EXPECT_TRUE(contains(log.texts(), L"For help see " + loop.session->getDataConnectionHelpAddress()));
		EXPECT_FALSE(loop.session->dataConnection().isConnected());
	}
	// The source port is held by a listening socket: no bind.
	{
		log.clear();
		platform::UniqueFd holder = boundSocket(0, true);
		const unsigned held = localPort(holder.get());
		LoopbackSession loop([&](CFtpSessionOptions& options) { options.activeDataPort = static_cast<std::int32_t>(held); });
		platform::UniqueFd target = boundSocket(0, true);
		loop.setActive(localPort(target.get()));
		EXPECT_EQ(loop.session->PrepareDataConnection(nullptr), 0);
		EXPECT_EQ(loop.client->reply(), kCannotOpen);
		EXPECT_TRUE(contains(log.texts(), L"Unable to create socket : " + socketErrorText(EADDRINUSE)));
		EXPECT_TRUE(contains(log.texts(), L"For help see " + loop.session->getDataConnectionHelpAddress()));
		EXPECT_FALSE(acceptWithin(target.get(), 200ms).valid());
	}
	// The session stays usable: the next transfer to a listening client works.
	LoopbackSession loop;
	platform::UniqueFd target = boundSocket(0, true);
	loop.setActive(freePort());
	EXPECT_EQ(loop.session->PrepareDataConnection(nullptr), 0);
	EXPECT_EQ(loop.client->reply(), kCannotOpen);
	loop.setActive(localPort(target.get()));
	EXPECT_EQ(loop.session->PrepareDataConnection(nullptr), 1);
	EXPECT_EQ(loop.client->reply(), kOpening);
}

TEST_F(FtpDataConnectionTest, ActiveEndpointDefaultsToTheControlClient)
{
	// Before any PORT the endpoint is the control connection's client
	// address and port; with nothing listening there the connect fails.
	LoopbackSession loop;
	const CConnectionEndpoint& endpoint = loop.session->getActiveEndpoint();
	EXPECT_EQ(endpoint.address, L"127.0.0.1");
	EXPECT_EQ(static_cast<unsigned>(endpoint.port), localPort(loop.client->fd()));
	EXPECT_EQ(loop.session->PrepareDataConnection(nullptr), 0);
	EXPECT_EQ(loop.client->reply(), kCannotOpen);
}

// ---------------------------------------------------------------------------
// Protected data connections

class FtpSecureDataConnectionTest : public ::testing::TestWithParam<int>
{
protected:
	static void SetUpTestSuite() { ServerTlsIdentity::install(); }
	static void TearDownTestSuite() { ServerTlsIdentity::remove(); }

	void SetUp() override { m_clientContext = clientContext(GetParam(), noClientTickets()); }
	virtual bool noClientTickets() const { return false; }

	static void requireReuse(CFtpSessionOptions& options) { options.requireSessionReuse = true; }

	// Secures the control connection of the session (as AUTH TLS does),
	// logs the user in when one is named, and reads one reply through it,
	// so the client holds the session tickets the server handed out.
	std::unique_ptr<TlsEnd> secureControl(LoopbackSession& loop, const wchar_t* user = nullptr)
	{
		auto control = std::make_unique<TlsEnd>(loop.client->fd());
		auto handshake = std::async(std::launch::async, [&] { return control->handshake(m_clientContext.get()); });
		EXPECT_TRUE(loop.session->startControlTls());
		EXPECT_TRUE(handshake.get());
		loop.session->setFlag(FtpFlag::controlSecured, true);
		if (user != nullptr)
			loop.logIn(user);
		EXPECT_TRUE(loop.session->sendReply(std::string("200 Ready\r\n"), false));
		EXPECT_EQ(control->readLine(), "200 Ready\r\n");
		return control;
	}

	struct DataOutcome
	{
		int result = -1;
		bool clientHandshake = false;
		bool clientReused = false;
		std::string received; // what the server sent through the secured connection
	};

	// A passive transfer set-up under PROT P with the data connection's
	// client offering `session` (a fresh handshake when null), connecting
	// from the address `from` (127.0.0.1 when null).
	DataOutcome passiveTransfer(LoopbackSession& loop, SSL_SESSION* session, const char* from = nullptr)
	{
		const unsigned port = loop.openPassive();
		loop.session->setFlag(FtpFlag::dataProtected, true);
		platform::UniqueFd fd(loopback::connectClient(port, from));
		TlsEnd data(fd.get());
		auto client = std::async(std::launch::async, [&] { return data.handshake(m_clientContext.get(), session); });
		DataOutcome outcome;
		outcome.result = loop.session->PrepareDataConnection(nullptr);
		outcome.clientHandshake = client.get();
		outcome.clientReused = data.reused();
		if (outcome.result == 1) {
			EXPECT_EQ(loop.session->dataConnection().Send("secret\r\n", 8), 8);
			outcome.received = data.readLine();
		}
		loop.session->dataConnection().Close();
		return outcome;
	}

	// The control connection got the 150, then the 522, then its end.
	static void expectRefusedAndShutDown(TlsEnd& control)
	{
		EXPECT_EQ(control.readLine(), kOpening);
		EXPECT_EQ(control.readLine(), kCannotSecure);
		EXPECT_TRUE(control.peerClosed()) << "the control connection is shut down for sending";
	}

	logtest::LogCapture log{L"server.user.ftp", log4cxx::Level::getAll()};
	openssl_unique_ptr<SSL_CTX> m_clientContext;
};

TEST_P(FtpSecureDataConnectionTest, PassiveDataConnectionsResumingTheControlSessionPass)
{
	LoopbackSession loop(requireReuse);
	const std::unique_ptr<TlsEnd> control = secureControl(loop, L"alice");
	const openssl_unique_ptr<SSL_SESSION> session = control->session();
	// Two transfers in a row: the data connections issue no tickets, so
	// the client keeps resuming the control session.
	for (int transfer = 0; transfer < 2; ++transfer) {
		SCOPED_TRACE(transfer);
		const DataOutcome outcome = passiveTransfer(loop, session.get());
		EXPECT_EQ(outcome.result, 1);
		EXPECT_TRUE(outcome.clientReused);
		EXPECT_EQ(outcome.received, "secret\r\n");
		EXPECT_EQ(control->readLine(), kOpening);
	}
	const std::vector<std::wstring> lines = log.texts();
	EXPECT_EQ(std::count(lines.begin(), lines.end(), L"SSL data connection established"), 2);
	EXPECT_TRUE(log.texts(log4cxx::Level::ERROR_INT).empty());
}

TEST_P(FtpSecureDataConnectionTest, AFreshPassiveHandshakeIsRefusedAndTheControlConnectionShutDown)
{
	LoopbackSession loop(requireReuse);
	const std::unique_ptr<TlsEnd> control = secureControl(loop);
	const DataOutcome outcome = passiveTransfer(loop, nullptr);
	EXPECT_EQ(outcome.result, 0);
	EXPECT_TRUE(outcome.clientHandshake);
	EXPECT_FALSE(outcome.clientReused);
	expectRefusedAndShutDown(*control);
	EXPECT_TRUE(contains(log.texts(log4cxx::Level::ERROR_INT), kNotReused));
	EXPECT_FALSE(contains(log.texts(), L"SSL data connection established"));
}

TEST_P(FtpSecureDataConnectionTest, TheSessionOfAnotherControlConnectionIsRefused)
{
	LoopbackSession owner(requireReuse);
	LoopbackSession other(requireReuse);
	const std::unique_ptr<TlsEnd> ownerControl = secureControl(owner, L"alice");
	const std::unique_ptr<TlsEnd> otherControl = secureControl(other, L"bob");
	const openssl_unique_ptr<SSL_SESSION> ownerSession = ownerControl->session();

	// The owner's ticket on the other session's data connection.
	const DataOutcome stolen = passiveTransfer(other, ownerSession.get());
	EXPECT_EQ(stolen.result, 0);
	EXPECT_FALSE(stolen.clientReused);
	expectRefusedAndShutDown(*otherControl);
	const auto errors = log.texts(log4cxx::Level::ERROR_INT);
	EXPECT_TRUE(contains(errors, kNotReused) || contains(errors, kWrongSession));

	// The owner's own data connection still resumes it.
	const DataOutcome own = passiveTransfer(owner, ownerSession.get());
	EXPECT_EQ(own.result, 1);
	EXPECT_TRUE(own.clientReused);
	EXPECT_EQ(ownerControl->readLine(), kOpening);
}

// Clients that run several control connections with one TLS session cache
// (rclone) open a data connection with the session of another control
// connection. It passes when both control connections are logged in as the
// same account from the same address, and only then.
TEST_P(FtpSecureDataConnectionTest, ASessionOfAParallelControlConnectionOfTheSameLoginPasses)
{
	struct Case
	{
		const char* what;
		const wchar_t* lenderUser; // null: the lender has not logged in
		const wchar_t* borrowerUser;
		const char* borrowerAddress;
		bool passes;
	};
	const Case cases[] = {
		{"same account, same address", L"alice", L"alice", "127.0.0.1", true},
		{"same account in another case", L"Alice", L"alice", "127.0.0.1", true},
		{"another account", L"alice", L"bob", "127.0.0.1", false},
		{"another address", L"alice", L"alice", "127.0.0.2", false},
		{"a session of a lender that has not logged in", nullptr, L"alice", "127.0.0.1", false},
	};
	for (const Case& c : cases) {
		SCOPED_TRACE(c.what);
		log.clear();
		LoopbackSession lender(requireReuse);
		LoopbackSession borrower(requireReuse, c.borrowerAddress);
		const std::unique_ptr<TlsEnd> lenderControl = secureControl(lender, c.lenderUser);
		const std::unique_ptr<TlsEnd> borrowerControl = secureControl(borrower, c.borrowerUser);
		// With no lender login the session is the handshake's: the data
		// connection waits a moment for the lender's login, which does not
		// come.
		const openssl_unique_ptr<SSL_SESSION> lent = lenderControl->session();

		const DataOutcome outcome = passiveTransfer(borrower, lent.get(), c.borrowerAddress);
		EXPECT_EQ(outcome.result, c.passes ? 1 : 0);
		EXPECT_EQ(outcome.clientReused, c.passes);
		if (c.passes) {
			EXPECT_EQ(outcome.received, "secret\r\n");
			EXPECT_EQ(borrowerControl->readLine(), kOpening);
			EXPECT_TRUE(log.texts(log4cxx::Level::ERROR_INT).empty());
		} else {
			expectRefusedAndShutDown(*borrowerControl);
		}
	}
}

// A lent session passes only while the lender's login lasts: after the
// lender logs out (REIN, USER) or ends, the borrower's data connection is
// refused, and its own session still passes.
// A client that opens a data connection with the handshake session of a
// control connection still logging in (its cache got that ticket last):
// the data connection waits for that login and passes when it is the
// same account.
TEST_P(FtpSecureDataConnectionTest, ASessionOfALenderStillLoggingInPassesOnceItHasLoggedIn)
{
	LoopbackSession lender(requireReuse);
	LoopbackSession borrower(requireReuse);
	const std::unique_ptr<TlsEnd> lenderControl = secureControl(lender);
	const std::unique_ptr<TlsEnd> borrowerControl = secureControl(borrower, L"alice");
	const openssl_unique_ptr<SSL_SESSION> lent = lenderControl->session();
	auto login = std::async(std::launch::async, [&] { lender.logIn(L"ALICE"); });
	const DataOutcome outcome = passiveTransfer(borrower, lent.get());
	login.get();
	EXPECT_EQ(outcome.result, 1);
	EXPECT_TRUE(outcome.clientReused);
	EXPECT_EQ(borrowerControl->readLine(), kOpening);
}

TEST_P(FtpSecureDataConnectionTest, ALentSessionPassesOnlyWhileTheLendersLoginLasts)
{
	LoopbackSession borrower(requireReuse);
	const std::unique_ptr<TlsEnd> borrowerControl = secureControl(borrower, L"alice");
	openssl_unique_ptr<SSL_SESSION> lent;
	{
		LoopbackSession lender(requireReuse);
		const std::unique_ptr<TlsEnd> lenderControl = secureControl(lender, L"alice");
		lent = lenderControl->session();
		EXPECT_EQ(passiveTransfer(borrower, lent.get()).result, 1);
		EXPECT_EQ(borrowerControl->readLine(), kOpening);
		lender.session->resetSessionState();
		EXPECT_EQ(passiveTransfer(borrower, lent.get()).result, 0);
		expectRefusedAndShutDown(*borrowerControl);
	}
	LoopbackSession again(requireReuse);
	const std::unique_ptr<TlsEnd> againControl = secureControl(again, L"alice");
	const openssl_unique_ptr<SSL_SESSION> own = againControl->session();
	EXPECT_EQ(passiveTransfer(again, own.get()).result, 1);
	EXPECT_EQ(againControl->readLine(), kOpening);
	// The lender is gone: its session lends nothing any more.
	EXPECT_EQ(passiveTransfer(again, lent.get()).result, 0);
	expectRefusedAndShutDown(*againControl);
}

// The control connection hands out a session ticket in its handshake
// (kept at once by clients that save the session then) and, under TLS 1.3,
// a fresh one with the reply that follows a login; both resume its own data
// connections.
TEST_P(FtpSecureDataConnectionTest, TheControlConnectionHandsOutAFreshTicketAfterALogin)
{
	LoopbackSession loop(requireReuse);
	const std::unique_ptr<TlsEnd> control = secureControl(loop);
	const openssl_unique_ptr<SSL_SESSION> early = control->session();
	EXPECT_EQ(SSL_SESSION_has_ticket(early.get()), 1);
	loop.logIn(L"alice");
	EXPECT_TRUE(loop.session->sendReply(std::string("230 Password Ok, User logged in\r\n"), false));
	EXPECT_EQ(control->readLine(), "230 Password Ok, User logged in\r\n");
	const openssl_unique_ptr<SSL_SESSION> late = control->session();
	const auto ticketOf = [](const SSL_SESSION* session) {
		const unsigned char* bytes = nullptr;
		std::size_t length = 0;
		SSL_SESSION_get0_ticket(session, &bytes, &length);
		return std::string(reinterpret_cast<const char*>(bytes), length);
	};
	EXPECT_EQ(ticketOf(late.get()) != ticketOf(early.get()), GetParam() == TLS1_3_VERSION);
	for (const SSL_SESSION* session : {early.get(), late.get()}) {
		const DataOutcome outcome = passiveTransfer(loop, const_cast<SSL_SESSION*>(session));
		EXPECT_EQ(outcome.result, 1);
		EXPECT_TRUE(outcome.clientReused);
		EXPECT_EQ(control->readLine(), kOpening);
	}
}

TEST_P(FtpSecureDataConnectionTest, WithoutTheReuseRuleAFreshHandshakePasses)
{
	LoopbackSession loop;
	const std::unique_ptr<TlsEnd> control = secureControl(loop);
	const DataOutcome outcome = passiveTransfer(loop, nullptr);
	EXPECT_EQ(outcome.result, 1);
	EXPECT_EQ(outcome.received, "secret\r\n");
	EXPECT_EQ(control->readLine(), kOpening);
}

TEST_P(FtpSecureDataConnectionTest, AClientAnnouncingFileZillaIsHeldToTheReuseRule)
{
	CClientCommand::registerCommands();
	LoopbackSession loop;
	const std::unique_ptr<TlsEnd> control = secureControl(loop);
	loop.session->setFlag(FtpFlag::loggedIn, true);
	loop.session->processCommand(L"CLNT", L"FileZilla 3.66.4");
	EXPECT_EQ(control->readLine(), "200 Command okay\r\n");

	const DataOutcome outcome = passiveTransfer(loop, nullptr);
	EXPECT_EQ(outcome.result, 0);
	expectRefusedAndShutDown(*control);
}

TEST_P(FtpSecureDataConnectionTest, ActiveDataConnectionsAreNotHeldToTheReuseRule)
{
	LoopbackSession loop(requireReuse);
	const std::unique_ptr<TlsEnd> control = secureControl(loop);
	platform::UniqueFd target = boundSocket(0, true);
	loop.setActive(localPort(target.get()));
	loop.session->setFlag(FtpFlag::dataProtected, true);

	auto client = std::async(std::launch::async, [&] {
		platform::UniqueFd data = acceptWithin(target.get(), 10s);
		TlsEnd end(data.get());
		const bool handshake = data.valid() && end.handshake(m_clientContext.get());
		return handshake ? end.readLine() : std::string("no handshake");
	});
	EXPECT_EQ(loop.session->PrepareDataConnection(nullptr), 1);
	EXPECT_EQ(loop.session->dataConnection().Send("active\r\n", 8), 8);
	EXPECT_EQ(client.get(), "active\r\n");
	EXPECT_EQ(control->readLine(), kOpening);
}

TEST_P(FtpSecureDataConnectionTest, AFailedHandshakeRepliesAndKeepsTheSession)
{
	LoopbackSession loop(requireReuse);
	const std::unique_ptr<TlsEnd> control = secureControl(loop);
	const unsigned port = loop.openPassive();
	loop.session->setFlag(FtpFlag::dataProtected, true);
	platform::UniqueFd data(loopback::connectClient(port));
	ASSERT_EQ(::send(data.get(), "LIST in the clear\r\n", 19, MSG_NOSIGNAL), 19);

	EXPECT_EQ(loop.session->PrepareDataConnection(nullptr), 0);
	EXPECT_EQ(control->readLine(), kOpening);
	EXPECT_EQ(control->readLine(), kCannotSecure);
	EXPECT_TRUE(contains(log.texts(log4cxx::Level::ERROR_INT), L"Unable to secure data connection"));
	// The control connection still carries replies.
	EXPECT_TRUE(loop.session->sendReply(std::string("200 Still here\r\n"), false));
	EXPECT_EQ(control->readLine(), "200 Still here\r\n");
}

// The Python TLS stack as the client: it secures the control connection,
// reads one reply, opens the data connection resuming the control session
// or not, then prints every control line until the server ends sending.
constexpr char kPythonPeer[] = R"(
import socket, ssl, sys
control_port, data_port, version, reuse = int(sys.argv[1]), int(sys.argv[2]), sys.argv[3], sys.argv[4] == 'reuse'
context = ssl.SSLContext(ssl.PROTOCOL_TLS_CLIENT)
context.check_hostname = False
context.verify_mode = ssl.CERT_NONE
context.minimum_version = context.maximum_version = getattr(ssl.TLSVersion, version)
control = context.wrap_socket(socket.create_connection(('127.0.0.1', control_port), timeout=15), server_hostname='localhost')
lines = control.makefile('rb')
print('control', lines.readline().decode().strip(), flush=True)
raw = socket.create_connection(('127.0.0.1', data_port), timeout=15)
data = context.wrap_socket(raw, server_hostname='localhost', session=control.session if reuse else None)
print('reused', data.session_reused, flush=True)
for line in iter(lines.readline, b''):
    print('control', line.decode().strip(), flush=True)
print('end', flush=True)
)";

TEST_P(FtpSecureDataConnectionTest, PythonClientsPassOnlyWhenTheyResumeTheControlSession)
{
	for (const bool reuse : {true, false}) {
		SCOPED_TRACE(reuse ? "reuse" : "fresh");
		log.clear();
		CFtpUser session(nullptr);
		CConnectionEndpoint endpoint;
		endpoint.init(L"127.0.0.1", 0, SOCK_STREAM, IPPROTO_TCP);
		ASSERT_EQ(session.passiveListener().CreateSocket(endpoint, false, true), 1);
		ASSERT_TRUE(session.passiveListener().Listen());
		const unsigned dataPort = localPort(session.passiveListener().getHandle());
		loopback::Listener control;
		auto peer = std::async(std::launch::async, [&] {
			return ftptest::runPython(kPythonPeer, {std::to_string(control.port), std::to_string(dataPort),
				GetParam() == TLS1_3_VERSION ? "TLSv1_3" : "TLSv1_2", reuse ? "reuse" : "fresh"});
		});
		ASSERT_EQ(session.Attach(control.socket.Accept()), 1);
		requireReuse(session.options());
		session.initialize();
		session.setFlags(FtpFlag::passiveMode | FtpFlag::dataProtected, true);
		ASSERT_TRUE(session.startControlTls());
		// The login, as PASS makes it: under TLS 1.3 its ticket comes with
		// the next reply.
		session.setUserName(L"alice");
		session.setFlag(FtpFlag::loggedIn, true);
		session.publishTlsLogin();
		ASSERT_TRUE(session.sendReply(std::string("200 Ready\r\n"), false));

		EXPECT_EQ(session.PrepareDataConnection(nullptr), reuse ? 1 : 0);
		session.dataConnection().Close();
		// The refused client sees the server end its sending side; the other
		// one sees it when the session closes.
		if (reuse)
			session.closeGracefully();
		const std::string output = peer.get();
		const std::string expected = std::string("control 200 Ready\nreused ") + (reuse ? "True" : "False")
			+ "\ncontrol 150 Opening data connection\n" + (reuse ? "" : "control 522 Unable to secure data connection\n")
			+ "end\n";
		EXPECT_EQ(output, expected);
		session.Close();
	}
}

INSTANTIATE_TEST_SUITE_P(Versions, FtpSecureDataConnectionTest, ::testing::Values(TLS1_2_VERSION, TLS1_3_VERSION),
	[](const ::testing::TestParamInfo<int>& info) { return info.param == TLS1_3_VERSION ? "Tls13" : "Tls12"; });

// TLS 1.2 clients that resume by session identity rather than by ticket.
class FtpSessionIdDataConnectionTest : public FtpSecureDataConnectionTest
{
protected:
	bool noClientTickets() const override { return true; }
};

TEST_P(FtpSessionIdDataConnectionTest, OnlyTheControlConnectionsOwnSessionPasses)
{
	LoopbackSession owner(requireReuse);
	LoopbackSession other(requireReuse);
	const std::unique_ptr<TlsEnd> ownerControl = secureControl(owner);
	const std::unique_ptr<TlsEnd> otherControl = secureControl(other);
	const openssl_unique_ptr<SSL_SESSION> ownerSession = ownerControl->session();
	ASSERT_EQ(SSL_SESSION_has_ticket(ownerSession.get()), 0);

	const DataOutcome own = passiveTransfer(owner, ownerSession.get());
	EXPECT_EQ(own.result, 1);
	EXPECT_TRUE(own.clientReused);
	EXPECT_EQ(ownerControl->readLine(), kOpening);

	// Resumed by the server, but not the other control connection's session.
	const DataOutcome stolen = passiveTransfer(other, ownerSession.get());
	EXPECT_EQ(stolen.result, 0);
	EXPECT_TRUE(stolen.clientReused);
	expectRefusedAndShutDown(*otherControl);
	EXPECT_TRUE(contains(log.texts(log4cxx::Level::ERROR_INT), kWrongSession));
}

INSTANTIATE_TEST_SUITE_P(Tls12, FtpSessionIdDataConnectionTest, ::testing::Values(TLS1_2_VERSION));

} // namespace
