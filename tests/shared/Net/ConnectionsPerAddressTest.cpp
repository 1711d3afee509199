#include "shared/Net/ConnectionsPerAddress.h"

#include <gtest/gtest.h>

#include <memory>
#include <utility>
#include <vector>

namespace {

TEST(ConnectionsPerAddressTest, SlotsCountUntilTheyGoAndTheLimitRefusesBeyondIt)
{
	CConnectionsPerAddress perAddress;
	const CIPAddress client(L"192.0.2.1");
	std::vector<CAddressConnectionSlot> held;
	// No limit: every reservation is counted.
	for (int i = 0; i < 3; ++i) {
		held.push_back(perAddress.reserve(client));
		EXPECT_TRUE(held.back());
	}
	EXPECT_EQ(perAddress.count(client), 3u);

	// A limit below the open count refuses until enough have gone.
	perAddress.setLimit(2);
	EXPECT_FALSE(perAddress.reserve(client));
	EXPECT_EQ(perAddress.count(client), 3u);
	held.pop_back();
	EXPECT_FALSE(perAddress.reserve(client));
	held.pop_back();
	CAddressConnectionSlot again = perAddress.reserve(client);
	EXPECT_TRUE(again);
	EXPECT_EQ(perAddress.count(client), 2u);

	// Another address has slots of its own; the mapped form of an IPv4
	// address is the same address.
	EXPECT_TRUE(perAddress.reserve(CIPAddress(L"192.0.2.2")));
	EXPECT_FALSE(perAddress.reserve(CIPAddress(L"::ffff:192.0.2.1")));
}

TEST(ConnectionsPerAddressTest, AMovedSlotIsGivenBackOnceAndOutlivesItsCounter)
{
	auto perAddress = std::make_unique<CConnectionsPerAddress>();
	const CIPAddress client(L"2001:db8::7");
	CAddressConnectionSlot first = perAddress->reserve(client);
	CAddressConnectionSlot moved(std::move(first));
	EXPECT_FALSE(first);
	EXPECT_TRUE(moved);
	CAddressConnectionSlot assigned;
	assigned = std::move(moved);
	EXPECT_EQ(perAddress->count(client), 1u);
	assigned.release();
	assigned.release();
	EXPECT_FALSE(assigned);
	EXPECT_EQ(perAddress->count(client), 0u);

	// A session may end after the server's counter has gone.
	CAddressConnectionSlot late = perAddress->reserve(client);
	perAddress.reset();
	late.release();
	EXPECT_FALSE(late);
}

} // namespace
