#include "shared/Net/ConnectionManager.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <memory>
#include <string>
#include <thread>

namespace {

using namespace std::chrono_literals;

// A session without a socket: it runs until it is told to end.
class WaitingSession : public CUserConnection
{
public:
	WaitingSession(std::uint32_t id, std::uint32_t protocol, const std::wstring& user = L"",
		const std::wstring& source = L"")
	{
		onConnectionStart();
		Concurrency::reader_writer_lock::scoped_lock lock(m_lock);
		m_meta.setConnectionId(id);
		m_meta.setProtocol(protocol);
		m_meta.setUser(user);
		m_meta.setUserText(CConnectionMeta::AuthenticationSourceId, source);
	}
	void reset() override {}
	int Start(std::int32_t) override {
		getTerminateEvent().wait();
		ended->store(true);
		return 0;
	}
	bool ReceiveData() override { return false; }
	void logoff() override { loggedOff->store(true); }
	bool isLoggedIn() override { return true; }
	bool isSecure() override { return false; }

	std::shared_ptr<std::atomic<bool>> ended = std::make_shared<std::atomic<bool>>(false);
	std::shared_ptr<std::atomic<bool>> loggedOff = std::make_shared<std::atomic<bool>>(false);
};

struct Added
{
	WaitingSession* session;
	std::shared_ptr<std::atomic<bool>> ended;
	std::shared_ptr<std::atomic<bool>> loggedOff;
};

Added add(CConnectionManager& manager, std::uint32_t id, std::int32_t listener, std::uint32_t protocol = 1,
	const std::wstring& user = L"", const std::wstring& source = L"")
{
	auto session = std::make_unique<WaitingSession>(id, protocol, user, source);
	Added added{session.get(), session->ended, session->loggedOff};
	EXPECT_TRUE(manager.addNewConnection(id, listener, std::move(session)));
	return added;
}

bool becomesTrue(const std::atomic<bool>& flag, std::chrono::milliseconds limit = 3s)
{
	const auto end = std::chrono::steady_clock::now() + limit;
	while (!flag.load() && std::chrono::steady_clock::now() < end)
		std::this_thread::sleep_for(10ms);
	return flag.load();
}

TEST(ConnectionManagerTest, SessionsRunOnTheirThreadsAndAreRemovedWhenFinished) {
	CConnectionManager manager;
	const Added first = add(manager, 1, 10);
	add(manager, 2, 10);
	EXPECT_EQ(manager.size(), 2u);

	// A second session under a taken id is refused and destroyed.
	auto duplicate = std::make_unique<WaitingSession>(1, 1);
	EXPECT_FALSE(manager.addNewConnection(1, 10, std::move(duplicate)));
	EXPECT_EQ(manager.size(), 2u);

	EXPECT_TRUE(manager.shutdownConnection(1));
	EXPECT_TRUE(becomesTrue(*first.ended));
	EXPECT_TRUE(manager.removeFinishedConnection(1));
	EXPECT_EQ(manager.size(), 1u);

	EXPECT_FALSE(manager.shutdownConnection(99));
	EXPECT_TRUE(manager.removeFinishedConnection(99));
}

TEST(ConnectionManagerTest, ListingLeavesOutWebAdministrationSessions) {
	CConnectionManager manager;
	add(manager, 1, 5, 1, L"alice");
	add(manager, 2, 6, 32);
	add(manager, 3, 6, 64);
	add(manager, 4, 7, 16, L"bob");
	std::vector<CConnectedUser> list;
	EXPECT_TRUE(manager.getConnectionList(list));
	ASSERT_EQ(list.size(), 2u);
	std::sort(list.begin(), list.end(), [](const CConnectedUser& a, const CConnectedUser& b) { return a.id < b.id; });
	EXPECT_EQ(list[0].userName, L"alice");
	EXPECT_EQ(list[0].interfaceID, 5);
	EXPECT_EQ(list[1].userName, L"bob");
	EXPECT_EQ(list[1].connectionType, 16u);
}

TEST(ConnectionManagerTest, IdleCheckCountsWholeSecondsAndReportsASessionOnce) {
	CConnectionManager manager;
	const Added idle = add(manager, 1, 1);
	const Added recent = add(manager, 2, 1);
	const std::int64_t now = CUserConnection::now();
	idle.session->setLastActivity(now - 3);
	recent.session->setLastActivity(now - 1);

	// 1500 ms is one whole second: 3 s idle ends, 1 s idle does not.
	manager.checkForIdle(1500);
	EXPECT_TRUE(becomesTrue(*idle.ended));
	EXPECT_FALSE(becomesTrue(*recent.ended, 300ms));
	// The reported session's activity time was set to now.
	EXPECT_GE(idle.session->getLastActivity(), now);
}

TEST(ConnectionManagerTest, LogoffMatchesNameAndAuthenticationSource) {
	CConnectionManager manager;
	const Added native = add(manager, 1, 1, 1, L"carol", L"native");
	const Added ldap = add(manager, 2, 1, 1, L"carol", L"ldap");
	const Added other = add(manager, 3, 1, 1, L"carolx", L"native");
	manager.logoffUser(L"native", L"carol");
	EXPECT_TRUE(becomesTrue(*native.ended));
	EXPECT_TRUE(native.loggedOff->load());
	EXPECT_FALSE(becomesTrue(*ldap.ended, 300ms));
	EXPECT_FALSE(ldap.loggedOff->load());
	EXPECT_FALSE(other.ended->load());
}

TEST(ConnectionManagerTest, ListenerShutdownEndsOnlyThatListenersSessions) {
	CConnectionManager manager;
	const Added a = add(manager, 1, 7);
	const Added b = add(manager, 2, 7);
	const Added c = add(manager, 3, 8);
	manager.shutdownConnectionsOnInterface(7);
	EXPECT_TRUE(becomesTrue(*a.ended));
	EXPECT_TRUE(becomesTrue(*b.ended));
	EXPECT_FALSE(becomesTrue(*c.ended, 300ms));
}

TEST(ConnectionManagerTest, GracefulShutdownEndsEverySessionQuickly) {
	CConnectionManager manager;
	std::vector<Added> added;
	for (std::uint32_t id = 1; id <= 50; ++id)
		added.push_back(add(manager, id, static_cast<std::int32_t>(id % 3)));
	const auto started = std::chrono::steady_clock::now();
	manager.gracefulShutdown();
	EXPECT_LT(std::chrono::steady_clock::now() - started, 5s);
	EXPECT_EQ(manager.size(), 0u);
	for (const Added& entry : added)
		EXPECT_TRUE(entry.ended->load());
}

TEST(ConnectionManagerTest, WaitingForAMissingOrEndedThreadSucceeds) {
	CConnectionManager manager;
	EXPECT_TRUE(manager.WaitForConnectionShutdown(nullptr, 10));
}

} // namespace
