#include "shared/Net/UserConnection.h"

#include "platform/Network.h"
#include "platform/UniqueFd.h"
#include "tests/shared/Net/LoopbackPair.h"

#include <gtest/gtest.h>

#include <sys/socket.h>

#include <atomic>
#include <chrono>
#include <future>
#include <string>
#include <thread>

namespace {

using namespace std::chrono_literals;

// A session that echoes what it reads and counts idle waits; it can be told
// to stop at the first idle wait.
class EchoSession : public CUserConnection
{
public:
	void reset() override { resetState(); }
	int Start(std::int32_t) override { return DispatchEvents() ? 0 : 1; }
	bool ReceiveData() override {
		char buffer[256];
		const int count = Receive(buffer, sizeof buffer);
		if (count <= 0)
			return false;
		received.append(buffer, static_cast<std::size_t>(count));
		return Send(buffer, static_cast<std::size_t>(count)) == count;
	}
	bool onIdle() override {
		++idleCalls;
		return !stopWhenIdle;
	}
	bool isLoggedIn() override { return false; }
	bool isSecure() override { return false; }

	std::string received;
	std::atomic<int> idleCalls{0};
	bool stopWhenIdle = false;
};

class UserConnectionTest : public ::testing::Test
{
protected:
	static void SetUpTestSuite() { platform::startNetworking(); }

	// A client connected to the listener and the session attached to the
	// accepted socket.
	void connect(EchoSession& session) {
		client.reset(loopback::connectClient(listener.port));
		ASSERT_TRUE(client.valid());
		const SOCKET accepted = listener.socket.Accept();
		ASSERT_NE(accepted, INVALID_SOCKET);
		ASSERT_EQ(session.Attach(accepted), 1);
		ASSERT_TRUE(session.onConnectionStart());
	}

	loopback::Listener listener;
	platform::UniqueFd client;
};

TEST_F(UserConnectionTest, AttachRecordsClientAndLocalAddresses) {
	EchoSession session;
	connect(session);
	sockaddr_in local{};
	socklen_t length = sizeof local;
	ASSERT_EQ(::getsockname(client.get(), reinterpret_cast<sockaddr*>(&local), &length), 0);

	const auto [address, port] = session.getConnectionInfo();
	EXPECT_EQ(address.toString(), L"127.0.0.1");
	EXPECT_EQ(port, ntohs(local.sin_port));
	EXPECT_EQ(session.getMeta().getLocalIp().toString(), L"127.0.0.1");
	EXPECT_GT(session.getStartTime(), 0);
	EXPECT_EQ(session.getStartTime(), session.getLastActivity());
}

TEST_F(UserConnectionTest, FailedAttachOfAnInvalidSocketIsReported) {
	EchoSession session;
	EXPECT_EQ(session.Attach(INVALID_SOCKET), 0);
	EXPECT_TRUE(session.getConnectionInfo().first.isEmpty());
}

TEST_F(UserConnectionTest, ReceiveLoopHandsDataToTheProtocolAndEndsOnTermination) {
	EchoSession session;
	connect(session);
	auto running = std::async(std::launch::async, [&] { return session.Start(1); });

	ASSERT_EQ(::send(client.get(), "hello", 5, 0), 5);
	EXPECT_EQ(loopback::readUntilQuiet(client.get(), 500ms), "hello");

	const auto signalled = std::chrono::steady_clock::now();
	EXPECT_TRUE(session.signalTermination());
	ASSERT_EQ(running.wait_for(3s), std::future_status::ready);
	EXPECT_EQ(running.get(), 0);
	EXPECT_LT(std::chrono::steady_clock::now() - signalled, 2s);
	EXPECT_EQ(session.received, "hello");
	// The session closed its socket: the client reads the end of the stream.
	EXPECT_TRUE(loopback::waitForClose(client.get(), 1s));
}

TEST_F(UserConnectionTest, IdleWaitsCallOnIdleAndAFalseResultEndsTheLoop) {
	EchoSession session;
	session.stopWhenIdle = true;
	connect(session);
	const auto started = std::chrono::steady_clock::now();
	EXPECT_TRUE(session.DispatchEvents());
	const auto took = std::chrono::steady_clock::now() - started;
	EXPECT_EQ(session.idleCalls.load(), 1);
	EXPECT_GE(took, 1400ms);
	EXPECT_LT(took, 3s);
}

TEST_F(UserConnectionTest, ResetStateClearsTheRecordAndTheTerminationLatch) {
	EchoSession session;
	connect(session);
	session.setConnectionId(42);
	session.setProtocol(1);
	session.setCommand(L"LIST", CConnectionMeta::kCommandComplete, L"client 1.0");
	session.setSecurityState(3);
	session.setProtocolCounter(9);
	session.signalTermination();
	ASSERT_TRUE(session.isTerminating());

	session.reset();
	const CConnectionMeta meta = session.getMeta();
	EXPECT_EQ(meta.getConnectionId(), 0u);
	EXPECT_EQ(meta.getProtocol(), 0u);
	EXPECT_EQ(meta.getClientPort(), 0u);
	EXPECT_TRUE(meta.getCommand().empty());
	EXPECT_EQ(meta.getCommandState(), 0);
	EXPECT_TRUE(meta.getClientText().empty());
	EXPECT_EQ(session.getSecurityState(), 0);
	EXPECT_EQ(session.getProtocolCounter(), 0u);
	EXPECT_FALSE(session.isTerminating());
}

TEST_F(UserConnectionTest, ListedSessionShowsCommandProgress) {
	struct Case { std::int32_t state; const wchar_t* progress; };
	for (const Case& c : {Case{2, L"Complete"}, Case{1, L"In Progress"}, Case{0, L"In Progress"}}) {
		EchoSession session;
		connect(session);
		session.setConnectionId(7);
		session.setProtocol(2);
		session.setCommand(L"RETR a.txt", c.state, L"lftp");
		const CConnectedUser user = session.toConnectedUser(3);
		EXPECT_EQ(user.commandProgress, c.progress) << c.state;
		EXPECT_EQ(user.id, 7u);
		EXPECT_EQ(user.interfaceID, 3);
		EXPECT_EQ(user.lastCommand, L"RETR a.txt");
		EXPECT_EQ(user.client, L"lftp");
		EXPECT_EQ(user.connectionType, 2u);
		EXPECT_EQ(user.ipAddr.toString(), L"127.0.0.1");
		EXPECT_EQ(user.loginTime, session.getStartTime());
		EXPECT_EQ(user.reserved1, 0);
	}
}

TEST(ConnectedUserTest, ApiConnectionTypes) {
	const std::pair<std::uint32_t, std::int32_t> cases[] = {
		{1, 0}, {2, 1}, {4, 2}, {8, 3}, {16, 4}, {32, 6}, {64, 7}, {128, 5}, {256, 0}, {3, 0}};
	for (const auto& [type, expected] : cases)
		EXPECT_EQ(connectionTypeForApi(type), expected) << type;
}

TEST(ContentLengthTest, ReadsADecimalHeaderElseZero) {
	const std::pair<const wchar_t*, std::uint64_t> cases[] = {{L"123", 123}, {L"0", 0}, {L"", 0}, {L"12a", 0},
		{L"-5", 0}, {L"18446744073709551615", 18446744073709551615ull}, {L"18446744073709551616", 0}};
	for (const auto& [text, expected] : cases) {
		CaseInsensitiveMultimap headers{{L"content-length", text}};
		EXPECT_EQ(getContentLength(headers), expected) << text;
	}
	EXPECT_EQ(getContentLength(CaseInsensitiveMultimap{{L"Host", L"x"}}), 0u);
}

} // namespace
