// The saved report query record: what construction leaves, and what each
// setter and getter keeps.

#include "ServerAPI/StatsQueryItem.h"

#include <gtest/gtest.h>

#include <string>
#include <tuple>
#include <vector>

namespace {

TEST(StatsQueryItemTest, ANewItemHoldsOnlyItsTypeAndDescription)
{
	const CStatsQueryItem item(L"sessions", L"Daily sessions");
	EXPECT_EQ(item.getType(), L"sessions");
	EXPECT_EQ(item.getDescription(), L"Daily sessions");
	for (const std::wstring& text : {item.getDateMode(), item.getDateTimeFrom(), item.getDateTimeTo(),
	                                 item.getDateScheduleFrom(), item.getUser(), item.getFilename(),
	                                 item.getShowVolume(), item.getShowFolder()})
		EXPECT_TRUE(text.empty());
	EXPECT_EQ(item.getSearchBack(), 0);
	EXPECT_EQ(item.getSort(), std::make_tuple(std::wstring(), std::wstring(), std::wstring()));
	EXPECT_TRUE(item.getIncOps().empty());
	EXPECT_TRUE(item.getAuthSrc().empty());
	EXPECT_FALSE(item.getLimit().has_value());
	EXPECT_FALSE(item.getIncAD() || item.getIncLDAP() || item.getIncSSO() || item.getIgnBLinFldr());
}

TEST(StatsQueryItemTest, ListsAreCopiedInOrderAndOwnedByTheItem)
{
	CStatsQueryItem item(L"files", L"");
	std::vector<std::wstring> operations{L"upload", L"download"};
	item.setIncOps(operations);
	operations[0] = L"delete";
	operations.push_back(L"rename");
	EXPECT_EQ(item.getIncOps(), (std::vector<std::wstring>{L"upload", L"download"}));
	std::vector<std::wstring> sources{L"native", L"ldap"};
	item.setAuthSrc(sources);
	sources.clear();
	EXPECT_EQ(item.getAuthSrc(), (std::vector<std::wstring>{L"native", L"ldap"}));
}

TEST(StatsQueryItemTest, ALimitCanBeSetAndMadeAbsentAgain)
{
	CStatsQueryItem item(L"files", L"");
	item.setLimit(250);
	EXPECT_EQ(item.getLimit(), 250);
	item.setLimit(std::nullopt);
	EXPECT_FALSE(item.getLimit().has_value());
}

TEST(StatsQueryItemTest, OptionsSetTheSixFieldsInTheirOrder)
{
	struct Case {
		bool ad, ldap, sso, ignore;
	};
	const Case cases[] = {{false, true, false, true}, {true, false, true, false}, {true, true, true, true}};
	for (const Case& c : cases) {
		CStatsQueryItem item(L"folders", L"");
		item.setOptions(L"volume", L"folder", c.ad, c.ldap, c.sso, c.ignore);
		EXPECT_EQ(item.getShowVolume(), L"volume");
		EXPECT_EQ(item.getShowFolder(), L"folder");
		EXPECT_EQ(item.getIncAD(), c.ad);
		EXPECT_EQ(item.getIncLDAP(), c.ldap);
		EXPECT_EQ(item.getIncSSO(), c.sso);
		EXPECT_EQ(item.getIgnBLinFldr(), c.ignore);
	}
}

TEST(StatsQueryItemTest, UserAndFileNameAreReplaced)
{
	CStatsQueryItem item(L"files", L"");
	item.setUser(L"alice");
	item.setUser(L"bob");
	item.setFilename(L"report.csv");
	EXPECT_EQ(item.getUser(), L"bob");
	EXPECT_EQ(item.getFilename(), L"report.csv");
}

} // namespace
