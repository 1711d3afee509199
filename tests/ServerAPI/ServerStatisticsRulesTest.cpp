// What the statistics summary counts for each journal entry, and its reset.

#include "ServerAPI/ServerStatisticsRules.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <ctime>

namespace {

std::tm localDay(int weekday, int month)
{
	std::tm local{};
	local.tm_wday = weekday;
	local.tm_mon = month;
	return local;
}

TEST(ServerStatisticsRulesTest, ANewRecordIsEmpty)
{
	const CServerStatistics statistics;
	EXPECT_TRUE(statistics.creationDate.empty());
	EXPECT_EQ(statistics.bandwidthUsed, 0U);
	EXPECT_EQ(statistics.downloads + statistics.uploads + statistics.failedDownloads +
	              statistics.failedUploads,
	          0U);
	for (std::uint64_t value : statistics.transferBytesByWeekday)
		EXPECT_EQ(value, 0U);
	for (std::uint64_t value : statistics.connectionsByMonth)
		EXPECT_EQ(value, 0U);
}

TEST(ServerStatisticsRulesTest, EachKindCountsWhereItBelongs)
{
	struct Case {
		std::int32_t kind;
		bool counted;
		std::uint32_t downloads, uploads, failedDownloads, failedUploads;
		std::uint64_t connections, bytes;
	};
	const Case cases[] = {
	    {1, true, 0, 0, 0, 0, 1, 0},  // a connection changes no transfer total
	    {2, true, 1, 0, 0, 0, 0, 700},
	    {3, true, 0, 1, 0, 0, 0, 700},
	    {4, true, 1, 0, 1, 0, 0, 700}, // a failed download is a download too
	    {5, true, 0, 1, 0, 1, 0, 700},
	    {0, false, 0, 0, 0, 0, 0, 0},
	    {6, false, 0, 0, 0, 0, 0, 0},
	    {7, false, 0, 0, 0, 0, 0, 0},
	    {-3, false, 0, 0, 0, 0, 0, 0},
	};
	for (const Case& c : cases) {
		CServerStatistics statistics;
		EXPECT_EQ(serverstatistics::countEntry(statistics, c.kind, localDay(3, 4), 700), c.counted) << c.kind;
		EXPECT_EQ(statistics.downloads, c.downloads) << c.kind;
		EXPECT_EQ(statistics.uploads, c.uploads) << c.kind;
		EXPECT_EQ(statistics.failedDownloads, c.failedDownloads) << c.kind;
		EXPECT_EQ(statistics.failedUploads, c.failedUploads) << c.kind;
		EXPECT_EQ(statistics.connectionsByWeekday[3], c.connections) << c.kind;
		EXPECT_EQ(statistics.connectionsByMonth[4], c.connections) << c.kind;
		EXPECT_EQ(statistics.transferBytesByWeekday[3], c.bytes) << c.kind;
		EXPECT_EQ(statistics.transferBytesByMonth[4], c.bytes) << c.kind;
		EXPECT_EQ(statistics.bandwidthUsed, 0U) << "the filler adds bandwidth at its end";
	}
}

TEST(ServerStatisticsRulesTest, ASaturdayInDecemberLandsInTheLastElements)
{
	CServerStatistics statistics;
	ASSERT_TRUE(serverstatistics::countEntry(statistics, 3, localDay(6, 11), 4096));
	EXPECT_EQ(statistics.transferBytesByWeekday.back(), 4096U);
	EXPECT_EQ(statistics.transferBytesByMonth.back(), 4096U);
	ASSERT_TRUE(serverstatistics::countEntry(statistics, 1, localDay(0, 0), 1));
	EXPECT_EQ(statistics.connectionsByWeekday.front(), 1U);
	EXPECT_EQ(statistics.connectionsByMonth.front(), 1U);
	// A date outside the calendar counts nothing.
	EXPECT_FALSE(serverstatistics::countEntry(statistics, 2, localDay(7, 0), 5));
	EXPECT_FALSE(serverstatistics::countEntry(statistics, 2, localDay(0, 12), 5));
	EXPECT_EQ(statistics.downloads, 0U);
}

TEST(ServerStatisticsRulesTest, ResetZeroesEveryNumberButKeepsTheCreationDate)
{
	CServerStatistics statistics;
	statistics.creationDate = L"12/18/2026 01:00:00";
	statistics.bandwidthUsed = 9;
	for (std::int32_t kind = 1; kind <= 5; ++kind)
		serverstatistics::countEntry(statistics, kind, localDay(2, 7), 100);
	statistics.reset();
	EXPECT_EQ(statistics.creationDate, L"12/18/2026 01:00:00");
	EXPECT_EQ(statistics.bandwidthUsed, 0U);
	EXPECT_EQ(statistics.downloads + statistics.uploads + statistics.failedDownloads +
	              statistics.failedUploads,
	          0U);
	EXPECT_EQ(statistics.transferBytesByWeekday, (std::array<std::uint64_t, 7>{}));
	EXPECT_EQ(statistics.transferBytesByMonth, (std::array<std::uint64_t, 12>{}));
	EXPECT_EQ(statistics.connectionsByWeekday, (std::array<std::uint64_t, 7>{}));
	EXPECT_EQ(statistics.connectionsByMonth, (std::array<std::uint64_t, 12>{}));
}

TEST(ServerStatisticsRulesTest, PageVariableNamesRunInIndexOrder)
{
	EXPECT_STREQ(serverstatistics::kDayNames.front(), "SUN");
	EXPECT_STREQ(serverstatistics::kDayNames.back(), "SAT");
	EXPECT_STREQ(serverstatistics::kMonthNames[4], "MAY");
	EXPECT_STREQ(serverstatistics::kMonthNames.back(), "DEC");
}

} // namespace
