// Idle-session benchmark of the network core: one FTP listener on
// loopback, served by the listener thread, its reactor and the FTP handler;
// 2,000 clients connect, each waits for its greeting and then stays idle.
// Prints the connections accepted per second (first connect to last
// greeting) and the resident memory each idle session costs.
//
// Not a test: build and run it by hand (see build_net_idle_sessions.sh).

#include "Server/Ftp/FTPHandler.h"
#include "Server/ListenerThread.h"
#include "shared/Net/Acceptor.h"
#include "shared/Net/ConnectionManager.h"
#include "shared/Net/ServerNetServices.h"

#include "platform/Network.h"

#include <log4cxx/logger.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

constexpr int kConnectors = 32;

// The least of a server: sessions go to a connection manager, every
// address is allowed, slots are not limited.
class BenchServices : public IServerNetServices
{
public:
	std::int32_t getNextSessionNumber() override { return next.fetch_add(1); }
	std::shared_ptr<CSSLKeyPair> getServerKeyPair() override { return {}; }
	CSSLUtils::SshHostKeyMap getSshHostKeys() override { return {}; }
	bool addNewConnection(std::uint32_t id, std::int32_t listenerId, bool, std::unique_ptr<CUserConnection> session) override {
		return manager.addNewConnection(id, listenerId, std::move(session));
	}
	void reserved1() override {}
	void getProtocolMessage(std::int32_t, std::int32_t, std::wstring& text) override { text.clear(); }
	std::uint32_t getCurrentConnectionCount(std::int32_t) override { return 0; }
	bool reserveConnection(std::int32_t, std::int32_t) override { return true; }
	CAddressConnectionSlot reserveAddressConnection(const CIPAddress& address) override
	{
		return m_perAddress.reserve(address);
	}
	bool isAutoBlocked(const CIPAddress&, const std::wstring&, bool, const std::wstring&) override { return false; }
	IpAuthorizationResult isIpAllowed(const CIPAddress&) override { return {IpAuthorization::Allowed, std::nullopt}; }
	bool changePassword(const std::wstring&, const std::wstring&, const std::wstring&, bool, bool, bool, std::wstring&) override { return false; }
	bool checkDoS(const CIPAddress&, const std::wstring&) override { return false; }
	std::int32_t getNextPassivePort() override { return 0; }
	void raiseIpEvent(const CIPAddress&, const std::wstring&) override {}
	void raiseAccountEvent(const std::wstring&) override {}
	void raiseSessionEvent(std::int32_t, const CConnectionMeta&) override {}
	void raiseFileOperationEvent(const CConnectionMeta&, std::uint32_t, bool, const std::wstring&, const std::wstring&, bool) override {}
	void raiseCopyMoveEvent(const CConnectionMeta&, std::uint32_t, bool, const std::wstring&, const std::wstring&,
		const std::wstring&, const std::wstring&, bool) override {}
	bool raiseShareEvent(const CConnectionMeta&, bool, std::int32_t, const std::wstring&, const std::wstring&,
		const std::wstring&, const std::wstring&, const std::wstring&, std::int64_t, bool) override { return false; }
	void reserved2() override {}
	void reserved3() override {}
	void raiseTransferEvent(const CConnectionMeta&, const CTransferredFileMeta&) override {}

	CConnectionManager manager;
	std::atomic<std::int32_t> next{1};

private:
	CConnectionsPerAddress m_perAddress; // counted, never capped
};

// Resident set size of this process in KiB.
long residentKiB()
{
	std::ifstream status("/proc/self/status");
	std::string line;
	while (std::getline(status, line))
		if (line.rfind("VmRSS:", 0) == 0)
			return std::strtol(line.c_str() + 6, nullptr, 10);
	return 0;
}

int connectTo(unsigned port)
{
	const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
	sockaddr_in peer{};
	peer.sin_family = AF_INET;
	peer.sin_port = htons(static_cast<std::uint16_t>(port));
	::inet_pton(AF_INET, "127.0.0.1", &peer.sin_addr);
	if (fd >= 0 && ::connect(fd, reinterpret_cast<sockaddr*>(&peer), sizeof peer) != 0) {
		::close(fd);
		return -1;
	}
	return fd;
}

bool waitForGreeting(int fd)
{
	pollfd entry{fd, POLLIN, 0};
	if (::poll(&entry, 1, 10000) <= 0)
		return false;
	char buffer[64];
	return ::recv(fd, buffer, sizeof buffer, 0) > 0;
}

} // namespace

int main(int argc, char** argv)
{
	const int sessions = argc > 1 ? std::atoi(argv[1]) : 2000;
	// Production logging writes connection lines, not debug detail.
	log4cxx::Logger::getRootLogger()->setLevel(log4cxx::Level::getInfo());
	platform::startNetworking();
	BenchServices services;
	CListenerThread thread;
	if (thread.InitInstance(THREAD_PRIORITY_NORMAL) == 0 || !thread.Resume() || !thread.waitForStart(5000)) {
		std::fprintf(stderr, "listener thread did not start\n");
		return 1;
	}
	auto handler = std::make_shared<CFtpHandler>(1, CIPAddress(L"127.0.0.1"), 0, false, services, nullptr);
	CInterfaceOpts options;
	options.connectionLimit = sessions + 10;
	handler->updateListenerOptions(options);
	auto acceptor = std::make_shared<CAcceptor>(handler, 1);
	if (!acceptor->Create(CConnectionEndpoint(L"127.0.0.1", 0)) || !thread.getReactor().registerSocket(acceptor)) {
		std::fprintf(stderr, "listener did not open\n");
		return 1;
	}
	wchar_t text[64];
	unsigned port = 0;
	acceptor->getLocalAddress(text, 64, port);
	std::this_thread::sleep_for(std::chrono::milliseconds(200));

	const long before = residentKiB();
	// Several connectors, each connecting and waiting for the greeting in
	// turn, so the listen backlog never overflows into SYN retries.
	std::vector<int> clients(static_cast<std::size_t>(sessions), -1);
	std::atomic<int> greeted{0};
	const auto started = std::chrono::steady_clock::now();
	std::vector<std::thread> connectors;
	for (int c = 0; c < kConnectors; ++c)
		connectors.emplace_back([&, c] {
			for (int i = c; i < sessions; i += kConnectors) {
				clients[static_cast<std::size_t>(i)] = connectTo(port);
				if (clients[static_cast<std::size_t>(i)] >= 0 && waitForGreeting(clients[static_cast<std::size_t>(i)]))
					++greeted;
			}
		});
	for (auto& connector : connectors)
		connector.join();
	const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
	std::this_thread::sleep_for(std::chrono::seconds(2)); // every session settles into its idle wait
	const long after = residentKiB();

	std::printf("sessions requested: %d, greeted: %d, running: %zu\n", sessions, greeted.load(), services.manager.size());
	std::printf("accepted per second: %.0f (%.3f s for all)\n", greeted.load() / seconds, seconds);
	std::printf("RSS before: %ld KiB, with idle sessions: %ld KiB, per idle session: %.1f KiB\n", before, after,
		greeted.load() > 0 ? static_cast<double>(after - before) / greeted.load() : 0.0);

	const auto stopping = std::chrono::steady_clock::now();
	thread.stop();
	thread.WaitForExit(10000);
	thread.getReactor().unregisterSocket(acceptor);
	acceptor->Close();
	services.manager.gracefulShutdown();
	std::printf("stop of all sessions: %.3f s\n",
		std::chrono::duration<double>(std::chrono::steady_clock::now() - stopping).count());
	for (const int fd : clients)
		if (fd >= 0)
			::close(fd);
	return 0;
}
