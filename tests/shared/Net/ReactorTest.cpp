#include "shared/Net/Acceptor.h"
#include "shared/Net/Reactor.h"
#include "shared/Net/ServiceHandler.h"

#include "platform/Network.h"
#include "platform/UniqueFd.h"
#include "tests/shared/Common/LogTestAppender.h"
#include "tests/shared/Net/LoopbackPair.h"

#include <gtest/gtest.h>

#include <sys/socket.h>
#include <netinet/in.h>
#include <netinet/tcp.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <future>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace std::chrono_literals;

// Counts opens, answers "hi" and closes the socket; can be made slow.
class CountingHandler : public CServiceHandler
{
public:
	int open(SOCKET socket, std::uint64_t) override {
		if (delay.count() > 0)
			std::this_thread::sleep_for(delay);
		::send(socket, "hi", 2, MSG_NOSIGNAL);
		::close(socket);
		++opened;
		return 0;
	}
	std::atomic<int> opened{0};
	std::chrono::milliseconds delay{0};
};

unsigned portOf(const CBaseSocket& socket) {
	wchar_t text[64];
	unsigned port = 0;
	EXPECT_TRUE(socket.getLocalAddress(text, std::size(text), port));
	return port;
}

bool becomes(const std::atomic<int>& value, int expected, std::chrono::milliseconds limit = 5s) {
	const auto end = std::chrono::steady_clock::now() + limit;
	while (value.load() != expected && std::chrono::steady_clock::now() < end)
		std::this_thread::sleep_for(10ms);
	return value.load() == expected;
}

// A listening acceptor on 127.0.0.1 with a port of the system's choosing.
std::shared_ptr<CAcceptor> listeningAcceptor(const std::shared_ptr<CServiceHandler>& handler, unsigned id) {
	auto acceptor = std::make_shared<CAcceptor>(handler, id);
	EXPECT_TRUE(acceptor->Create(CConnectionEndpoint(L"127.0.0.1", 0)));
	return acceptor;
}

class ReactorTest : public ::testing::Test
{
protected:
	static void SetUpTestSuite() { platform::startNetworking(); }
	void TearDown() override {
		stop.set();
		if (loop.valid())
			loop.wait();
		for (const auto& socket : registered)
			reactor.unregisterSocket(socket);
	}
	bool add(const std::shared_ptr<CWinsockBase>& socket) {
		registered.push_back(socket);
		return reactor.registerSocket(socket);
	}
	void run() { loop = std::async(std::launch::async, [this] { return reactor.eventLoop(stop); }); }

	CReactor reactor;
	CReactorEvent stop;
	std::future<bool> loop;
	std::vector<std::shared_ptr<CWinsockBase>> registered;
};

TEST(AcceptorTest, AnEndpointWithoutAddressListensOnEveryIPv4Interface) {
	CAcceptor acceptor(nullptr, 1);
	CConnectionEndpoint endpoint;
	endpoint.port = 0;
	endpoint.family = AF_INET6; // ignored without an address
	ASSERT_TRUE(acceptor.Create(endpoint));
	CIPAddress address;
	ASSERT_TRUE(acceptor.getLocalAddress(address));
	EXPECT_EQ(address.toString(), L"0.0.0.0");
}

TEST(AcceptorTest, TheIPv6WildcardListensOnIPv6Only) {
	CAcceptor acceptor(nullptr, 1);
	CConnectionEndpoint endpoint;
	endpoint.init(L"::", 0, SOCK_STREAM, IPPROTO_TCP);
	if (!acceptor.Create(endpoint))
		GTEST_SKIP() << "no IPv6 on this machine";
	int v6only = 0;
	socklen_t length = sizeof v6only;
	ASSERT_TRUE(acceptor.GetSockOpt(IPPROTO_IPV6, IPV6_V6ONLY, &v6only, &length));
	EXPECT_EQ(v6only, 1);
	EXPECT_LT(loopback::connectClient(portOf(acceptor)), 0);
}

TEST(AcceptorTest, ASecondAcceptorOnTheSamePortFails) {
	CAcceptor first(nullptr, 1);
	ASSERT_TRUE(first.Create(CConnectionEndpoint(L"127.0.0.1", 0)));
	CAcceptor second(nullptr, 2);
	EXPECT_FALSE(second.Create(CConnectionEndpoint(L"127.0.0.1", static_cast<std::int32_t>(portOf(first)))));
	EXPECT_EQ(second.getHandle(), INVALID_SOCKET);
}

TEST(AcceptorTest, ADatagramEndpointIsCreatedButDoesNotListen) {
	CAcceptor acceptor(nullptr, 1);
	CConnectionEndpoint endpoint;
	endpoint.init(L"127.0.0.1", 0, SOCK_DGRAM, IPPROTO_UDP);
	ASSERT_TRUE(acceptor.Create(endpoint));
	int listening = 1;
	socklen_t length = sizeof listening;
	ASSERT_TRUE(acceptor.GetSockOpt(SOL_SOCKET, SO_ACCEPTCONN, &listening, &length));
	EXPECT_EQ(listening, 0);
}

TEST(AcceptorTest, AnAcceptEventWithAnErrorTakesNoConnection) {
	auto handler = std::make_shared<CountingHandler>();
	auto acceptor = listeningAcceptor(handler, 1);
	platform::UniqueFd client(loopback::connectClient(portOf(*acceptor)));
	ASSERT_TRUE(client.valid());
	acceptor->OnAccept(ECONNABORTED);
	EXPECT_EQ(handler->opened.load(), 0);
	// Without the error the waiting connection is taken and opened here.
	acceptor->OnAccept(0);
	EXPECT_EQ(handler->opened.load(), 1);
	EXPECT_EQ(loopback::readUntilQuiet(client.get(), 1s), "hi");
}

// Every accepted connection sends without the Nagle delay and gets the
// configured buffer sizes itself; the listening socket keeps the system's.
TEST(AcceptorTest, AcceptedConnectionsSendAtOnceWithTheConfiguredBufferSizes) {
	const std::int32_t receive = CBaseSocket::getReceiveBufferSize();
	const std::int32_t send = CBaseSocket::getSendBufferSize();
	CAcceptor acceptor(nullptr, 1);
	ASSERT_TRUE(acceptor.Create(CConnectionEndpoint(L"127.0.0.1", 0)));
	const auto option = [](int fd, int level, int name) {
		int value = -1;
		socklen_t length = sizeof value;
		EXPECT_EQ(::getsockopt(fd, level, name, &value, &length), 0);
		return value;
	};
	const int systemSize = option(acceptor.getHandle(), SOL_SOCKET, SO_RCVBUF);

	struct Case
	{
		std::int32_t configured;
		int expected; // the size the system reports
	};
	for (const Case c : {Case{0, systemSize}, Case{40000, 2 * 40000}}) {
		SCOPED_TRACE("configured " + std::to_string(c.configured));
		CBaseSocket::setReceiveBufferSize(c.configured);
		CBaseSocket::setSendBufferSize(c.configured);
		platform::UniqueFd client(loopback::connectClient(portOf(acceptor)));
		ASSERT_TRUE(client.valid());
		const platform::UniqueFd accepted(acceptor.accept(0));
		CBaseSocket::setReceiveBufferSize(receive);
		CBaseSocket::setSendBufferSize(send);
		ASSERT_TRUE(accepted.valid());

		EXPECT_EQ(option(accepted.get(), IPPROTO_TCP, TCP_NODELAY), 1);
		// The system doubles what it is given.
		EXPECT_EQ(option(accepted.get(), SOL_SOCKET, SO_RCVBUF), c.expected);
		if (c.configured > 0) {
			EXPECT_EQ(option(accepted.get(), SOL_SOCKET, SO_SNDBUF), c.expected);
		}
	}
	EXPECT_EQ(option(acceptor.getHandle(), SOL_SOCKET, SO_RCVBUF), systemSize) << "the listening socket is untouched";
}

TEST_F(ReactorTest, EveryAcceptedConnectionIsOpenedOnAPoolThread) {
	auto handler = std::make_shared<CountingHandler>();
	auto acceptor = listeningAcceptor(handler, 1);
	ASSERT_TRUE(add(acceptor));
	run();
	std::vector<platform::UniqueFd> clients;
	for (int i = 0; i < 20; ++i)
		clients.emplace_back(loopback::connectClient(portOf(*acceptor)));
	EXPECT_TRUE(becomes(handler->opened, 20));
	for (const auto& client : clients)
		EXPECT_EQ(loopback::readUntilQuiet(client.get(), 1s), "hi");
	stop.set();
	ASSERT_EQ(loop.wait_for(2s), std::future_status::ready);
	EXPECT_TRUE(loop.get());
}

TEST_F(ReactorTest, AStopWaitsForTheOpensStillRunning) {
	auto handler = std::make_shared<CountingHandler>();
	handler->delay = 800ms;
	auto acceptor = listeningAcceptor(handler, 1);
	ASSERT_TRUE(add(acceptor));
	run();
	platform::UniqueFd a(loopback::connectClient(portOf(*acceptor)));
	platform::UniqueFd b(loopback::connectClient(portOf(*acceptor)));
	std::this_thread::sleep_for(200ms);
	stop.set();
	ASSERT_EQ(loop.wait_for(5s), std::future_status::ready);
	EXPECT_TRUE(loop.get());
	EXPECT_EQ(handler->opened.load(), 2);
}

TEST_F(ReactorTest, AListenerAddedWhileWaitingIsServedFromTheNextPass) {
	run();
	std::this_thread::sleep_for(100ms);
	auto handler = std::make_shared<CountingHandler>();
	auto acceptor = listeningAcceptor(handler, 1);
	ASSERT_TRUE(add(acceptor));
	platform::UniqueFd client(loopback::connectClient(portOf(*acceptor)));
	EXPECT_TRUE(becomes(handler->opened, 1, 4s));
}

TEST_F(ReactorTest, RegisteringTwiceKeepsOneEntryAndUnknownRemovalDoesNothing) {
	auto acceptor = listeningAcceptor(std::make_shared<CountingHandler>(), 1);
	const std::size_t before = CReactor::registeredCount();
	ASSERT_TRUE(add(acceptor));
	ASSERT_TRUE(add(acceptor));
	EXPECT_EQ(CReactor::registeredCount(), before + 1);
	EXPECT_EQ(CReactor::waitedCount(), before + 1);
	reactor.unregisterSocket(std::make_shared<CAcceptor>(nullptr, 9));
	EXPECT_EQ(CReactor::registeredCount(), before + 1);
	reactor.unregisterSocket(acceptor);
	EXPECT_EQ(CReactor::registeredCount(), before);
	// A socket that cannot be waited on is refused.
	EXPECT_FALSE(add(std::make_shared<CAcceptor>(nullptr, 10)));
}

TEST_F(ReactorTest, ASixtyFourthListenerIsRefusedWhileTheOthersKeepAccepting) {
	logtest::LogCapture capture(L"server");
	std::vector<std::shared_ptr<CountingHandler>> handlers;
	std::vector<std::shared_ptr<CAcceptor>> acceptors;
	for (unsigned i = 0; i < 63; ++i) {
		handlers.push_back(std::make_shared<CountingHandler>());
		acceptors.push_back(listeningAcceptor(handlers.back(), i));
		ASSERT_TRUE(add(acceptors.back())) << i;
	}
	run();
	auto extra = listeningAcceptor(std::make_shared<CountingHandler>(), 63);
	EXPECT_FALSE(add(extra));
	const auto texts = capture.texts();
	EXPECT_NE(std::find(texts.begin(), texts.end(), L"You cannot have more than 63 active listeners at a time"),
		texts.end());
	for (std::size_t i : {std::size_t{0}, std::size_t{31}, std::size_t{62}}) {
		platform::UniqueFd client(loopback::connectClient(portOf(*acceptors[i])));
		EXPECT_TRUE(becomes(handlers[i]->opened, 1)) << i;
	}
	EXPECT_EQ(loop.wait_for(0s), std::future_status::timeout);
}

TEST_F(ReactorTest, ACloseEventOnTheListeningSocketEndsTheLoop) {
	auto acceptor = listeningAcceptor(std::make_shared<CountingHandler>(), 1);
	ASSERT_TRUE(add(acceptor));
	run();
	std::this_thread::sleep_for(100ms);
	::shutdown(acceptor->getHandle(), SHUT_RDWR);
	ASSERT_EQ(loop.wait_for(5s), std::future_status::ready);
	EXPECT_TRUE(loop.get());
	EXPECT_EQ(acceptor->getHandle(), INVALID_SOCKET);
}

TEST_F(ReactorTest, WithNothingRegisteredTheLoopWaitsForItsStop) {
	run();
	EXPECT_EQ(loop.wait_for(200ms), std::future_status::timeout);
	stop.set();
	ASSERT_EQ(loop.wait_for(1s), std::future_status::ready);
	EXPECT_TRUE(loop.get());
}

} // namespace
