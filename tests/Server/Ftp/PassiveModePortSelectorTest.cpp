// The passive port selectors: the sequential walk (kept for callers that
// need a predictable order, such as the command tests) and the random
// draw the server uses, uniform over the whole range and following no
// sequence.

#include "Server/Ftp/PassiveModePortSelector.h"

#include <gtest/gtest.h>

#include <map>
#include <thread>
#include <vector>

namespace {

TEST(PassiveModePortSelectorTest, TheSequentialWalkWrapsAndKeepsItsPlace)
{
	CPassiveModePortSelector walk(11000, 13000);
	walk.setRange(20000, 20002, 20001);
	EXPECT_EQ(walk.nextPort(), 20001);
	EXPECT_EQ(walk.nextPort(), 20002);
	EXPECT_EQ(walk.nextPort(), 20000);
	// A second range keeps the place when it lies inside, else restarts.
	walk.setRange(20000, 20010, 20005);
	EXPECT_EQ(walk.nextPort(), 20001);
	walk.setRange(30000, 30003, 30000);
	EXPECT_EQ(walk.nextPort(), 30000);
}

TEST(PassiveModePortSelectorTest, RandomPortsAreUniformOverTheWholeRange)
{
	CPassiveModeRandomPortSelector random(11000, 13000);
	// Given the wrong way round, the range is put in order; both ends count.
	random.setRange(40009, 40000, 40004);
	constexpr int kDraws = 4000;
	std::map<std::int32_t, int> counts;
	std::vector<std::int32_t> sequence;
	for (int i = 0; i < kDraws; ++i) {
		const std::int32_t port = random.nextPort();
		++counts[port];
		sequence.push_back(port);
	}
	ASSERT_EQ(counts.size(), 10u);
	EXPECT_EQ(counts.begin()->first, 40000);
	EXPECT_EQ(counts.rbegin()->first, 40009);
	// 400 expected per port; a spread wider than 250..550 would be more
	// than seven standard deviations.
	for (const auto& [port, count] : counts) {
		EXPECT_GT(count, 250) << port;
		EXPECT_LT(count, 550) << port;
	}
	// Independent draws repeat a port about one time in ten; a shuffled
	// pool or a walk would hardly ever do so.
	int repeats = 0;
	for (std::size_t i = 1; i < sequence.size(); ++i)
		repeats += sequence[i] == sequence[i - 1] ? 1 : 0;
	EXPECT_GT(repeats, kDraws / 20);
	EXPECT_LT(repeats, kDraws / 5);

	// Two runs never give the same sequence.
	std::vector<std::int32_t> again;
	for (int i = 0; i < 64; ++i)
		again.push_back(random.nextPort());
	EXPECT_NE(again, std::vector<std::int32_t>(sequence.begin(), sequence.begin() + 64));
}

TEST(PassiveModePortSelectorTest, RandomDrawsFromManyThreadsStayInTheRange)
{
	CPassiveModeRandomPortSelector random(50000, 50099);
	std::vector<std::thread> threads;
	std::vector<int> outside(4, 0);
	for (std::size_t t = 0; t < outside.size(); ++t) {
		threads.emplace_back([&random, &outside, t] {
			for (int i = 0; i < 500; ++i) {
				const std::int32_t port = random.nextPort();
				outside[t] += port < 50000 || port > 50099 ? 1 : 0;
			}
		});
	}
	for (std::thread& thread : threads)
		thread.join();
	for (const int count : outside)
		EXPECT_EQ(count, 0);
}

} // namespace
