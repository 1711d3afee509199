#include "Server/ServerRuntimeData.h"
#include "Server/ListenerThread.h"

#include "shared/Common/QuillmarConfig.h"
#include "tests/shared/Net/FakeNetServices.h"

#include <gtest/gtest.h>

#include <atomic>
#include <set>
#include <thread>
#include <vector>

namespace {

// Records what the registry hands it.
class RecordingHandler : public CQuillmarServiceHandler
{
public:
	explicit RecordingHandler(IServerNetServices& services) : CQuillmarServiceHandler(services, 1, CIPAddress(), 0) {}
	int open(SOCKET, std::uint64_t) override { return 0; }
	void updateSettings(const CConfig&) override { ++settings; }
	void updateListenerOptions(const CInterfaceOpts& options) override { lastLimit = options.connectionLimit; }
	void scheduleCleanup() override { ++cleanups; }
	int settings = 0;
	int cleanups = 0;
	std::int32_t lastLimit = 0;
};

class ServerRuntimeDataTest : public ::testing::Test
{
protected:
	std::shared_ptr<RecordingHandler> handler() { return std::make_shared<RecordingHandler>(services); }
	fakenet::FakeNetServices services;
	CServerRuntimeData data;
};

TEST_F(ServerRuntimeDataTest, ReservationsStopAtTheLimitAndReleasesFreeThem) {
	ASSERT_TRUE(data.registerListener(1, handler()).second);
	EXPECT_TRUE(data.reserveConnection(1, 2));
	EXPECT_TRUE(data.reserveConnection(1, 2));
	EXPECT_FALSE(data.reserveConnection(1, 2));
	EXPECT_EQ(data.connectionCount(1), 2);
	EXPECT_EQ(data.releaseConnection(1), 1);
	EXPECT_TRUE(data.reserveConnection(1, 2));
	EXPECT_FALSE(data.reserveConnection(1, 0));
	EXPECT_FALSE(data.reserveConnection(7, 10));
	EXPECT_EQ(data.releaseConnection(7), 0);
	EXPECT_EQ(data.connectionCount(7), 0);
}

TEST_F(ServerRuntimeDataTest, ConcurrentReservationsNeverPassTheLimit) {
	ASSERT_TRUE(data.registerListener(1, handler()).second);
	std::atomic<int> granted{0};
	std::vector<std::thread> threads;
	for (int t = 0; t < 8; ++t)
		threads.emplace_back([&] {
			for (int i = 0; i < 200; ++i)
				if (data.reserveConnection(1, 100))
					++granted;
		});
	for (auto& thread : threads)
		thread.join();
	EXPECT_EQ(granted.load(), 100);
	EXPECT_EQ(data.connectionCount(1), 100);
}

TEST_F(ServerRuntimeDataTest, RegisteringAnIdTwiceKeepsTheFirstEntry) {
	const auto first = handler();
	const auto [entry, inserted] = data.registerListener(3, first);
	ASSERT_TRUE(inserted);
	EXPECT_TRUE(entry.found);
	ASSERT_TRUE(entry.acceptor);
	EXPECT_EQ(entry.acceptor->getHandler(), first);
	EXPECT_EQ(entry.acceptor->getListenerId(), 3u);
	const auto [again, insertedAgain] = data.registerListener(3, handler());
	EXPECT_FALSE(insertedAgain);
	EXPECT_EQ(again.handler, first);
	EXPECT_EQ(data.getListener(3).acceptor, entry.acceptor);
	EXPECT_FALSE(data.getListener(4).found);
}

TEST_F(ServerRuntimeDataTest, RemovingAListenerClosesItsSocket) {
	const auto entry = data.registerListener(1, handler()).first;
	ASSERT_TRUE(entry.acceptor->Create(CConnectionEndpoint(L"127.0.0.1", 0)));
	EXPECT_TRUE(data.removeListener(1));
	EXPECT_EQ(entry.acceptor->getHandle(), INVALID_SOCKET);
	EXPECT_FALSE(data.getListener(1).found);
	EXPECT_FALSE(data.removeListener(1));
}

TEST_F(ServerRuntimeDataTest, ChangesReachTheHandlers) {
	const auto a = handler();
	const auto b = handler();
	data.registerListener(1, a);
	data.registerListener(2, b);
	data.configurationChange(CQuillmarConfig());
	EXPECT_EQ(a->settings, 1);
	EXPECT_EQ(b->settings, 1);
	CInterfaceOpts options;
	options.connectionLimit = 17;
	data.listenerConfigurationChange(2, options);
	data.listenerConfigurationChange(9, options);
	EXPECT_EQ(a->lastLimit, 0);
	EXPECT_EQ(b->lastLimit, 17);
	data.cleanupHandlers();
	EXPECT_EQ(a->cleanups, 1);
	EXPECT_EQ(b->cleanups, 1);
}

TEST_F(ServerRuntimeDataTest, PassivePortsAreDrawnAtRandomFromTheRange) {
	data.setPassivePortRange(20000, 20002);
	std::set<std::int32_t> drawn;
	int steps = 0; // draws that follow the one before in the walk order
	std::int32_t previous = data.nextPassivePort();
	for (int i = 0; i < 300; ++i) {
		const std::int32_t port = data.nextPassivePort();
		drawn.insert(port);
		steps += port == (previous == 20002 ? 20000 : previous + 1) ? 1 : 0;
		previous = port;
	}
	EXPECT_EQ(drawn, (std::set<std::int32_t>{20000, 20001, 20002}));
	// A walk would step every time; random draws step about a third of it.
	EXPECT_LT(steps, 200);

	// A new range replaces the old one at once.
	data.setPassivePortRange(30005, 30005);
	for (int i = 0; i < 20; ++i)
		EXPECT_EQ(data.nextPassivePort(), 30005);
}

TEST(ListenerThreadTest, AStopBeforeTheLoopStartsEndsTheThreadWithItsExitCode) {
	CListenerThread thread;
	EXPECT_GE(CReactor::waitListCapacity(), CListenerThread::kReservedWaitHandles);
	ASSERT_EQ(thread.InitInstance(THREAD_PRIORITY_NORMAL), 1);
	thread.stop();
	ASSERT_TRUE(thread.Resume());
	EXPECT_TRUE(thread.waitForStart(5000));
	EXPECT_TRUE(thread.WaitForExit(5000));
	EXPECT_EQ(thread.GetThreadExitCode(), 0);
}

TEST(ListenerThreadTest, TheThreadCanBeStartedAgain) {
	CListenerThread thread;
	for (int run = 0; run < 2; ++run) {
		ASSERT_EQ(thread.InitInstance(THREAD_PRIORITY_NORMAL), 1);
		ASSERT_TRUE(thread.Resume());
		ASSERT_TRUE(thread.waitForStart(5000));
		thread.stop();
		EXPECT_TRUE(thread.WaitForExit(5000)) << run;
	}
}

} // namespace
