#include "shared/Net/BaseSocket.h"
#include "shared/Net/WaitInterrupt.h"
#include "shared/Net/WinsockBase.h"

#include "platform/Concurrency.h"
#include "shared/Common/CharConvert.h"
#include "tests/shared/Common/LogTestAppender.h"

#include <gtest/gtest.h>

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

namespace {

// A listening socket on a loopback address and a port the system chose.
struct PlainListener
{
	CWinsockBase socket;
	unsigned port = 0;

	explicit PlainListener(const wchar_t* address = L"127.0.0.1") {
		EXPECT_EQ(socket.CreateSocket(0, address, AF_UNSPEC, SOCK_STREAM, IPPROTO_TCP, true, true), 1);
		EXPECT_TRUE(socket.Listen());
		wchar_t text[64];
		EXPECT_TRUE(socket.getLocalAddress(text, std::size(text), port));
		EXPECT_NE(port, 0u);
	}
};

// A connected pair over loopback: client made by CreateSocket + Connect,
// server side by Accept.
struct ConnectedPair
{
	PlainListener listener;
	CWinsockBase client;
	CWinsockBase server;

	ConnectedPair() {
		EXPECT_EQ(client.CreateSocket(0, L"127.0.0.1", AF_INET, SOCK_STREAM, IPPROTO_TCP, false, false), 1);
		EXPECT_EQ(client.Connect(L"127.0.0.1", listener.port), 1);
		EXPECT_EQ(listener.socket.Accept(server), 1);
	}
};

TEST(BaseSocketTest, CreatesListensAcceptsAndCarriesData) {
	ConnectedPair pair;
	EXPECT_TRUE(pair.client.isConnected());
	EXPECT_TRUE(pair.server.isConnected());

	CIPAddress peer;
	unsigned peerPort = 0;
	ASSERT_TRUE(pair.server.getPeerAddress(peer, peerPort));
	EXPECT_EQ(peer.toString(), L"127.0.0.1");
	CIPAddress local;
	ASSERT_TRUE(pair.client.getLocalAddress(local));
	EXPECT_EQ(local, peer);
	wchar_t text[64];
	unsigned localPort = 0;
	ASSERT_TRUE(pair.client.getLocalAddress(text, std::size(text), localPort));
	EXPECT_EQ(localPort, peerPort);

	Concurrency::event cancel;
	const std::wstring message = L"220 Ready \u00e9\r\n";
	ASSERT_TRUE(pair.server.sendText(message.c_str(), static_cast<int>(message.size()), cancel));
	char buffer[64] = {};
	const int received = pair.client.Receive(buffer, sizeof buffer);
	EXPECT_EQ(std::string(buffer, received > 0 ? received : 0), "220 Ready \xc3\xa9\r\n");

	EXPECT_EQ(pair.client.Send("x", 1), 1);
	EXPECT_EQ(pair.server.Receive(buffer, 1), 1);
	EXPECT_TRUE(pair.client.Close());
	EXPECT_EQ(pair.server.Receive(buffer, sizeof buffer), 0); // orderly close
	EXPECT_FALSE(pair.client.isConnected());
	EXPECT_EQ(pair.client.getHandle(), INVALID_SOCKET);
}

TEST(BaseSocketTest, SecondUseIsRefused) {
	PlainListener listener;
	const SOCKET held = listener.socket.getHandle();
	errno = 0;
	EXPECT_EQ(listener.socket.CreateSocket(0, L"127.0.0.1", AF_INET, SOCK_STREAM, IPPROTO_TCP, false, false), 0);
	EXPECT_EQ(errno, EISCONN);
	EXPECT_EQ(listener.socket.getHandle(), held);

	ConnectedPair pair;
	errno = 0;
	EXPECT_FALSE(pair.server.Listen());
	EXPECT_EQ(errno, EISCONN);
	errno = 0;
	EXPECT_EQ(pair.client.Connect(L"127.0.0.1", pair.listener.port), 0);
	EXPECT_EQ(errno, EISCONN);
}

TEST(BaseSocketTest, BindToAnAddressInUseFailsAndLeavesTheObjectEmpty) {
	PlainListener listener;
	logtest::LogCapture log(L"socket", log4cxx::Level::getDebug());
	CWinsockBase second;
	EXPECT_EQ(second.CreateSocket(listener.port, L"127.0.0.1", AF_INET, SOCK_STREAM, IPPROTO_TCP, true, true), 0);
	EXPECT_EQ(second.getHandle(), INVALID_SOCKET);
	EXPECT_EQ(log.count(L"ERROR Bind failed: Another application is already bound to the same address with exclusive "
	                    L"access"),
	          1u);

	EXPECT_EQ(second.CreateSocket(0, L"not an address", AF_UNSPEC, SOCK_STREAM, IPPROTO_TCP, false, false), 0);
	EXPECT_TRUE(log.anyStartsWith(L"DEBUG CreateSocket - getaddrinfo failed: "));
	EXPECT_EQ(second.getHandle(), INVALID_SOCKET);
}

TEST(BaseSocketTest, WildcardAndIPv6Sockets) {
	// No address: the wildcard address of the family.
	CWinsockBase any;
	ASSERT_EQ(any.CreateSocket(0, nullptr, AF_INET, SOCK_STREAM, IPPROTO_TCP, false, true), 1);
	CIPAddress local;
	ASSERT_TRUE(any.getLocalAddress(local));
	EXPECT_TRUE(local.isUnspecified());

	// An IPv6 socket serves IPv6 only.
	CWinsockBase v6;
	if (v6.CreateSocket(0, L"::1", AF_UNSPEC, SOCK_STREAM, IPPROTO_TCP, false, true) != 1)
		GTEST_SKIP() << "no IPv6 loopback here";
	int only = 0;
	socklen_t length = sizeof only;
	ASSERT_TRUE(v6.GetSockOpt(IPPROTO_IPV6, IPV6_V6ONLY, &only, &length));
	EXPECT_EQ(only, 1);
	ASSERT_TRUE(v6.getLocalAddress(local));
	EXPECT_EQ(local.toString(), L"::1");
}

TEST(BaseSocketTest, ConnectByName) {
	PlainListener listener;
	CWinsockBase client;
	// "localhost" may resolve to ::1 first, where nobody listens: the next
	// address is tried.
	ASSERT_EQ(client.ConnectByName(L"localhost", listener.port), 1);
	EXPECT_TRUE(client.isConnected());
	CWinsockBase server;
	EXPECT_EQ(listener.socket.Accept(server), 1);

	logtest::LogCapture log(L"socket", log4cxx::Level::getDebug());
	CWinsockBase other;
	EXPECT_EQ(other.ConnectByName(L"localhost", 65536), 0);
	EXPECT_EQ(log.count(L"DEBUG Invalid port range"), 1u);
	EXPECT_EQ(other.getHandle(), INVALID_SOCKET);

	// Nobody listens on a port just released.
	unsigned freePort = 0;
	{
		PlainListener gone;
		freePort = gone.port;
	}
	EXPECT_EQ(other.ConnectByName(L"127.0.0.1", freePort), 0);
	EXPECT_TRUE(log.anyStartsWith(L"DEBUG WSAConnectByName failed: "));
	EXPECT_EQ(other.getHandle(), INVALID_SOCKET);
}

// Outgoing connections (by name, by address, and through the bounded
// connect the FTP active data connection uses) send without the Nagle delay.
TEST(BaseSocketTest, ConnectedSocketsSendAtOnce) {
	const auto noDelay = [](const CBaseSocket& socket) {
		int value = 0;
		socklen_t length = sizeof value;
		EXPECT_TRUE(socket.GetSockOpt(IPPROTO_TCP, TCP_NODELAY, &value, &length));
		return value;
	};
	PlainListener listener;
	CWinsockBase byName;
	ASSERT_EQ(byName.ConnectByName(L"127.0.0.1", listener.port), 1);
	EXPECT_EQ(noDelay(byName), 1);

	CWinsockBase byAddress;
	ASSERT_EQ(byAddress.CreateSocket(0, L"127.0.0.1", AF_INET, SOCK_STREAM, IPPROTO_TCP, false, true), 1);
	EXPECT_EQ(noDelay(byAddress), 0) << "a socket not yet connected is left alone";
	ASSERT_EQ(byAddress.Connect(L"127.0.0.1", listener.port), 1);
	EXPECT_EQ(noDelay(byAddress), 1);
}

TEST(BaseSocketTest, SendingEverythingStopsOnCancel) {
	ConnectedPair pair;
	Concurrency::event cancel;
	EXPECT_TRUE(pair.server.waitForWritable(nullptr, 0, cancel));

	// The peer never reads: the send blocks until the cancel event is set.
	const std::vector<char> block(64 * 1024 * 1024, 'a');
	std::thread stopper([&cancel] {
		std::this_thread::sleep_for(std::chrono::milliseconds(300));
		cancel.set();
	});
	const auto start = std::chrono::steady_clock::now();
	EXPECT_FALSE(pair.server.waitForWritable(block.data(), block.size(), cancel));
	const auto elapsed = std::chrono::steady_clock::now() - start;
	stopper.join();
	EXPECT_LT(elapsed, std::chrono::seconds(3));

	// A closed peer ends the send with an error.
	Concurrency::event never;
	pair.client.Close();
	EXPECT_FALSE(pair.server.waitForWritable(block.data(), block.size(), never));
}

// What a stalled send watches besides its socket: a descriptor that wakes
// it and the verdict whether to stop.
class PipeInterrupt : public IWaitInterrupt
{
public:
	PipeInterrupt() { EXPECT_EQ(::pipe(m_pipe), 0); }
	~PipeInterrupt() override {
		::close(m_pipe[0]);
		::close(m_pipe[1]);
	}
	int wakeDescriptor() const override { return m_pipe[0]; }
	bool interrupted(bool woken) override {
		if (woken)
			++wakes;
		return woken;
	}
	void wake() { EXPECT_EQ(::write(m_pipe[1], "!", 1), 1); }
	int wakes = 0;

private:
	int m_pipe[2] = {-1, -1};
};

TEST(BaseSocketTest, AnInterruptStopsASendThePeerDoesNotRead) {
	ConnectedPair pair;
	Concurrency::event never;
	PipeInterrupt interrupt;
	// The peer never reads: without the interrupt this send would wait for
	// ever. The interrupt's descriptor is ready, so the first wait wakes.
	const std::vector<char> block(64 * 1024 * 1024, 'a');
	interrupt.wake();
	EXPECT_FALSE(pair.server.waitForWritable(block.data(), block.size(), never, &interrupt));
	EXPECT_EQ(errno, ECANCELED);
	EXPECT_EQ(interrupt.wakes, 1);
}

TEST(BaseSocketTest, OversizedLengthIsNarrowedWithAWarning) {
	ConnectedPair pair;
	logtest::LogCapture log(L"socket", log4cxx::Level::getDebug());
	char buffer[4] = {'a', 'b', 'c', 'd'};
	const std::size_t huge = (std::size_t{1} << 32) + sizeof buffer;
	EXPECT_EQ(pair.client.Send(buffer, huge), 4);
	EXPECT_EQ(log.count(L"WARN Value was narrowed. nBufLen changed from [ 4294967300 ] to [ 4 ]"), 1u);
	EXPECT_EQ(pair.server.Receive(buffer, huge), 4);
}

TEST(BaseSocketTest, HandlesMoveAndDetach) {
	ConnectedPair pair;
	const SOCKET handle = pair.client.getHandle();
	CWinsockBase moved(std::move(pair.client));
	EXPECT_EQ(moved.getHandle(), handle);
	EXPECT_TRUE(moved.isConnected());
	EXPECT_EQ(pair.client.getHandle(), INVALID_SOCKET);
	EXPECT_FALSE(pair.client.isConnected());

	const SOCKET detached = moved.Detach();
	EXPECT_EQ(detached, handle);
	EXPECT_EQ(moved.getHandle(), INVALID_SOCKET);
	CWinsockBase again;
	EXPECT_EQ(again.Attach(INVALID_SOCKET), 0);
	EXPECT_EQ(again.Attach(detached), 1);
	EXPECT_TRUE(again.isConnected());
	again.OnClose(0);
	EXPECT_FALSE(again.isConnected());
	again.OnConnect(0);
	EXPECT_TRUE(again.isConnected());
}

TEST(BaseSocketTest, MachineNameAndAddresses) {
	std::wstring name;
	ASSERT_TRUE(CBaseSocket::DiscoverHostname(name, ComputerNameDnsHostname));
	char host[256] = {};
	ASSERT_EQ(::gethostname(host, sizeof host - 1), 0);
	EXPECT_EQ(name, convert::Utf8ToWide(std::string(host).substr(0, std::string(host).find('.'))));
	wchar_t small[2];
	EXPECT_FALSE(CBaseSocket::DiscoverHostname(small, std::size(small), ComputerNameDnsHostname));

	// The local list is the interfaces' addresses, without loopback unless asked.
	std::set<CIPAddress> local;
	EXPECT_EQ(CBaseSocket::DiscoverInterfaces(local, L"", AF_INET), 1);
	EXPECT_EQ(local.count(CIPAddress(L"127.0.0.1")), 0u);

	// Failed lookups still give loopback and the extra addresses.
	logtest::LogCapture log(L"socket", log4cxx::Level::getDebug());
	std::set<CIPAddress> found;
	const std::set<CIPAddress> extra = {CIPAddress(L"203.0.113.7"), CIPAddress(L"127.0.0.1")};
	EXPECT_EQ(CBaseSocket::DiscoverInterfaces(found, L"no-such-host.invalid", false, true, extra), 0);
	EXPECT_EQ(found, (std::set<CIPAddress>{CIPAddress(L"127.0.0.1"), CIPAddress(L"203.0.113.7")}));
	EXPECT_TRUE(log.anyStartsWith(L"DEBUG Unable to discover IPv4 addresses for  'no-such-host.invalid' : "));
	found.clear();
	EXPECT_EQ(CBaseSocket::DiscoverInterfaces(found, L"no-such-host.invalid", true, true, {}), 0);
	EXPECT_EQ(found, (std::set<CIPAddress>{CIPAddress(L"127.0.0.1"), CIPAddress(L"::1")}));
	EXPECT_TRUE(log.anyStartsWith(L"DEBUG Unable to discover IPv6 addresses for 'no-such-host.invalid' : "));

	// A numeric host gives itself, once.
	found.clear();
	EXPECT_EQ(CBaseSocket::DiscoverInterfaces(found, L"127.0.0.1", AF_INET), 1);
	EXPECT_EQ(found, (std::set<CIPAddress>{CIPAddress(L"127.0.0.1")}));
}

} // namespace
