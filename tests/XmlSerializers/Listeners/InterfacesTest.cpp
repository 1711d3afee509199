// The server's listener list: lookups, add-or-update, removal, WAN address
// changes, pruning of replaced listeners, and concurrent use.

#include "XmlSerializers/Listeners/Interfaces.h"
#include "tests/XmlSerializers/Listeners/ListenerTestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

namespace {

CInterface listenerWithId(std::int32_t id, const std::wstring& address, std::uint32_t port, std::uint32_t type = 1)
{
	CInterface l;
	l.listenerType = type;
	l.id = id;
	l.ipAddress = address;
	l.options.port = port;
	return l;
}

TEST(Interfaces, SaveAppendsOrUpdatesByIdOrByAddressAndPort)
{
	CInterfaces list;
	list.save(listenerWithId(5, L"0.0.0.0", 21));
	list.save(listenerWithId(-1, L"10.0.0.1", 22, 4)); // no such address and port: appended with its id
	ASSERT_EQ(list.getList(true).size(), 2u);
	EXPECT_EQ(list.getList(true)[1].id, -1);

	// A negative id replaces the listener on the same address and port,
	// id included.
	CInterface replacement = listenerWithId(-1, L"0.0.0.0", 21, 2);
	replacement.options.passiveAddress = L"203.0.113.9";
	list.save(replacement);
	CInterface found;
	ASSERT_TRUE(list.findByAddressAndPort(L"0.0.0.0", 21, found));
	EXPECT_EQ(found.id, -1);
	EXPECT_EQ(found.listenerType, 2u);
	EXPECT_EQ(found.options.passiveAddress, L"203.0.113.9");
	EXPECT_EQ(list.getList(true).size(), 2u);

	// A known id takes the new address and port.
	list.save(listenerWithId(7, L"10.0.0.2", 990));
	list.save(listenerWithId(7, L"10.0.0.3", 991, 16));
	ASSERT_TRUE(list.findById(7, found));
	EXPECT_EQ(found.ipAddress, L"10.0.0.3");
	EXPECT_EQ(found.options.port, 991u);
	EXPECT_EQ(list.getList(true).size(), 3u);
}

TEST(Interfaces, LookupsCompareAddressTextExactlyAndLeaveOutputUntouchedWhenNothingIsFound)
{
	CInterfaces list;
	list.save(listenerWithId(1, L"0.0.0.00", 21));
	CInterface out = listenerWithId(99, L"sentinel", 1);
	EXPECT_FALSE(list.findByAddressAndPort(L"0.0.0.0", 21, out));
	EXPECT_FALSE(list.findByAddressAndPort(L"0.0.0.00", 22, out));
	EXPECT_FALSE(list.findById(2, out));
	EXPECT_EQ(out.id, 99);
	EXPECT_TRUE(list.findByAddressAndPort(L"0.0.0.00", 21, out));
	EXPECT_EQ(out.id, 1);
}

TEST(Interfaces, RemovalByIdTakesAllAndByAddressTakesTheFirst)
{
	CInterfaces list;
	list.replaceAll({listenerWithId(3, L"a", 1), listenerWithId(4, L"b", 2), listenerWithId(3, L"c", 3),
		listenerWithId(5, L"b", 2)});
	list.removeByAddressAndPort(listenerWithId(42, L"b", 2)); // the id is not looked at
	EXPECT_EQ(addressesAndPorts(list.getList(true)),
		(std::vector<std::pair<std::wstring, std::uint32_t>>{{L"a", 1}, {L"c", 3}, {L"b", 2}}));
	list.removeById(3);
	ASSERT_EQ(list.getList(true).size(), 1u);
	EXPECT_EQ(list.getList(true)[0].id, 5);
	list.clear();
	EXPECT_TRUE(list.getList(true).empty());
}

TEST(Interfaces, HiddenListenersOnlyWhenAskedFor)
{
	CInterfaces list;
	CInterface admin = listenerWithId(1, L"127.0.0.1", 8080, 32);
	admin.options.setHidden(true);
	list.save(admin);
	EXPECT_TRUE(list.getList(false).empty());
	ASSERT_EQ(list.getList(true).size(), 1u);
	EXPECT_FALSE(CInterfaces::isVisible(list.getList(true)[0]));
}

TEST(Interfaces, WanAddressChangesAutoListenersOrAllWithOverride)
{
	CInterfaces list;
	CInterface autoMode = listenerWithId(1, L"0.0.0.0", 21);
	CInterface dns = listenerWithId(2, L"0.0.0.0", 2121);
	dns.options.passiveMode = CInterfaceOpts::kPassiveDns;
	dns.options.passiveAddress = L"ftp.example.net";
	list.replaceAll({autoMode, dns});

	list.applyWanAddress(L"198.51.100.7", false);
	CInterface out;
	ASSERT_TRUE(list.findById(1, out));
	EXPECT_EQ(out.options.passiveAddress, L"198.51.100.7");
	ASSERT_TRUE(list.findById(2, out));
	EXPECT_EQ(out.options.passiveAddress, L"ftp.example.net");
	EXPECT_EQ(out.options.passiveMode, CInterfaceOpts::kPassiveDns);

	list.applyWanAddress(L"198.51.100.8", true);
	ASSERT_TRUE(list.findById(2, out));
	EXPECT_EQ(out.options.passiveAddress, L"198.51.100.8");
	EXPECT_EQ(out.options.passiveMode, CInterfaceOpts::kPassiveAuto);
}

TEST(Interfaces, FindByAddressAndTypesNeedsEveryTypeBitInTheMask)
{
	const CInterfaces::List listeners = {listenerWithId(1, L"10.0.0.1", 21, 1), listenerWithId(2, L"10.0.0.1", 443, 16),
		listenerWithId(3, L"10.0.0.2", 80, 8)};
	auto it = CInterfaces::findByAddressAndTypes(listeners.begin(), listeners.end(), L"10.0.0.1", 8 | 16);
	ASSERT_NE(it, listeners.end());
	EXPECT_EQ(it->id, 2);
	EXPECT_EQ(CInterfaces::findByAddressAndTypes(listeners.begin(), listeners.end(), L"10.0.0.2", 16),
		listeners.end());
}

TEST(Interfaces, PruneRemovesStoredListenersThatTheCurrentListReplaced)
{
	struct Case {
		const char* what;
		CInterfaces::List current;
		CInterfaces::List stored;
		std::vector<std::pair<std::wstring, std::uint32_t>> expected;
	} cases[] = {
		{"replaced port goes, other addresses stay", {listenerWithId(1, L"10.0.0.1", 21)},
			{listenerWithId(1, L"10.0.0.1", 21), listenerWithId(2, L"10.0.0.1", 990), listenerWithId(3, L"10.0.0.2", 22)},
			{{L"10.0.0.1", 21}, {L"10.0.0.2", 22}}},
		{"adjacent removals", {listenerWithId(1, L"10.0.0.1", 1)},
			{listenerWithId(1, L"10.0.0.1", 2), listenerWithId(2, L"10.0.0.1", 3), listenerWithId(3, L"10.0.0.1", 1)},
			{{L"10.0.0.1", 1}}},
		{"address texts compare exactly", {listenerWithId(1, L"10.0.0.1", 21)},
			{listenerWithId(1, L"10.000.0.1", 990)}, {{L"10.000.0.1", 990}}},
		{"empty current keeps everything", {}, {listenerWithId(1, L"10.0.0.1", 21)}, {{L"10.0.0.1", 21}}},
	};
	for (Case& c : cases) {
		SCOPED_TRACE(c.what);
		pruneReplacedListeners(c.current, c.stored);
		EXPECT_EQ(addressesAndPorts(c.stored), c.expected);
	}
}

TEST(Interfaces, ConcurrentReadersAndWritersSeeWholeRecords)
{
	CInterfaces list;
	std::atomic<bool> torn{false};
	std::vector<std::thread> threads;
	for (int t = 0; t < 4; ++t) {
		threads.emplace_back([&list, t] {
			for (int i = 0; i < 500; ++i) {
				CInterface l = listenerWithId(t * 1000 + i % 20, L"10.0.0." + std::to_wstring(t), 1000 + i % 20);
				l.options.passiveAddress = std::to_wstring(l.options.port);
				list.save(l);
				if (i % 7 == 0)
					list.removeById(t * 1000 + i % 20);
				if (i % 50 == 0)
					list.applyWanAddress(L"", false);
			}
		});
		threads.emplace_back([&list, &torn] {
			for (int i = 0; i < 500; ++i) {
				for (const CInterface& l : list.getList(true)) {
					if (!l.options.passiveAddress.empty() && l.options.passiveAddress != std::to_wstring(l.options.port))
						torn = true;
				}
				CInterface out;
				list.findByAddressAndPort(L"10.0.0.1", 1005, out);
			}
		});
	}
	for (std::thread& th : threads)
		th.join();
	EXPECT_FALSE(torn);
	for (const CInterface& l : list.getList(true))
		EXPECT_EQ(l.ipAddress, L"10.0.0." + std::to_wstring(l.id / 1000));
}

} // namespace
