// Backup-server records: the include mask and the element that sets it, and
// the list's lookups with their letter-case rules.

#include "ServerAPI/SyncServerSettings.h"

#include <gtest/gtest.h>

namespace {

TEST(SyncServerTest, ANewRecordSendsEverythingOverTls)
{
	const CSyncServer server;
	EXPECT_FALSE(server.enableSync);
	EXPECT_TRUE(server.useSSL);
	EXPECT_EQ(server.port, 0);
	EXPECT_EQ(server.lastSyncStatus, CSyncServer::kSyncStatusUnknown);
	for (const std::int32_t mask : {0x1, 0x800, 0xFFF, -1})
		EXPECT_TRUE(server.includes(mask)) << mask;

	const CSyncServer named(L"{g}", L"backup.example", 8443, false, L"admin", L"secret");
	EXPECT_EQ(named.guid, L"{g}");
	EXPECT_EQ(named.host, L"backup.example");
	EXPECT_EQ(named.port, 8443);
	EXPECT_FALSE(named.useSSL); // a stored choice is kept
	EXPECT_EQ(named.username, L"admin");
	EXPECT_EQ(named.password, L"secret");
	EXPECT_EQ(named.include, -1);
	EXPECT_FALSE(named.includePassivePortRange);
}

TEST(SyncServerTest, IncludesNeedsEveryBitOfTheMask)
{
	struct Case {
		std::int32_t mask;
		bool included;
	};
	CSyncServer server;
	server.include = 0x3;
	for (const Case& c : {Case{0x1, true}, Case{0x2, true}, Case{0x3, true}, Case{0x4, false}, Case{0x5, false},
			 Case{0, true}})
		EXPECT_EQ(server.includes(c.mask), c.included) << c.mask;
}

TEST(SyncServerTest, TheIncludeElementSetsTheMaskByItsAttributes)
{
	struct Case {
		const char* name;
		std::optional<CSyncIncludeAttributes> element;
		std::int32_t mask;
	};
	const auto element = [](auto change) {
		CSyncIncludeAttributes attributes;
		change(attributes);
		return std::optional<CSyncIncludeAttributes>(attributes);
	};
	const Case cases[] = {
		{"no element", std::nullopt, -1},
		{"an empty element: all but storage overrides", element([](auto&) {}), 0x7FF},
		{"users false, groups left out", element([](auto& a) { a.users = false; }), 0x7FF},
		{"users and groups false", element([](auto& a) { a.users = false, a.groups = false; }), 0x7FE},
		{"groups false, users true", element([](auto& a) { a.groups = false, a.users = true; }), 0x7FF},
		{"storage overrides asked", element([](auto& a) { a.storageOverrides = true; }), 0xFFF},
		{"events and admins off", element([](auto& a) { a.events = false, a.admins = false; }), 0x75F},
		{"saved reports off", element([](auto& a) { a.savedReports = false; }), 0x3FF},
	};
	for (const Case& c : cases)
		EXPECT_EQ(CSyncServer::includeMaskFrom(c.element), c.mask) << c.name;
}

CSyncServerSettings twoPartners()
{
	CSyncServerSettings settings;
	settings.servers = {CSyncServer(L"{A}", L"Backup.Example", 9000, true, L"u", L"p"),
		CSyncServer(L"{b}", L"other.example", 9000, true, L"u", L"p")};
	return settings;
}

TEST(SyncServerSettingsTest, ANewListIsOffWithAnHourlyInterval)
{
	const CSyncServerSettings settings;
	EXPECT_FALSE(settings.enable);
	EXPECT_EQ(settings.syncIntervalMinutes, 60);
	EXPECT_FALSE(settings.syncOnServerChange);
	EXPECT_TRUE(settings.servers.empty());
}

TEST(SyncServerSettingsTest, FindingAndRemovingByGuidIsExact)
{
	CSyncServerSettings settings = twoPartners();
	ASSERT_NE(settings.findServerByGuid(L"{A}"), nullptr);
	settings.findServerByGuid(L"{A}")->lastSyncStatus = CSyncServer::kSyncStatusSuccess;
	EXPECT_EQ(settings.servers[0].lastSyncStatus, CSyncServer::kSyncStatusSuccess); // refers into the list
	EXPECT_EQ(settings.findServerByGuid(L"{a}"), nullptr);
	EXPECT_EQ(settings.findServerByGuid(L""), nullptr);

	EXPECT_FALSE(settings.removeServerByGuid(L"{B}"));
	settings.servers.push_back(CSyncServer(L"{A}", L"third", 1, true, L"", L""));
	EXPECT_TRUE(settings.removeServerByGuid(L"{A}"));
	ASSERT_EQ(settings.servers.size(), 1u);
	EXPECT_EQ(settings.servers[0].guid, L"{b}");
}

TEST(SyncServerSettingsTest, AnotherPartnerWithTheHostAndPortIsFoundWithoutRegardToCase)
{
	struct Case {
		const wchar_t* guid;
		const wchar_t* host;
		std::int32_t port;
		bool other;
	};
	const CSyncServerSettings settings = twoPartners();
	for (const Case& c : {Case{L"{A}", L"backup.example", 9000, false}, Case{L"{a}", L"BACKUP.EXAMPLE", 9000, false},
			 Case{L"{new}", L"BACKUP.example", 9000, true}, Case{L"{new}", L"backup.example", 9001, false},
			 Case{L"{b}", L"backup.example", 9000, true}, Case{L"{new}", L"third.example", 9000, false}})
		EXPECT_EQ(settings.hasOtherServerWithHostAndPort(c.guid, c.host, c.port), c.other) << c.guid << L" " << c.host;
}

} // namespace
