// The server's six statistics counters: which operation moves which
// counter, and copies taken while other threads keep counting.

#include "ServerAPI/StatCounters.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <thread>
#include <vector>

namespace {

using Values = CStatCounters::Values;

Values valuesOf(const CStatCounters& counters)
{
	Values values{};
	counters.copyTo(values);
	return values;
}

TEST(StatCountersTest, EachIndexedIncrementMovesOnlyItsOwnCounter)
{
	struct Case {
		std::size_t index;
		Values expected;
	};
	const Case cases[] = {
	    {0, {1, 0, 0, 0, 0, 0}}, {1, {0, 0, 0, 0, 0, 0}}, {2, {0, 0, 1, 0, 0, 0}}, {3, {0, 0, 0, 1, 0, 0}},
	    {4, {0, 0, 0, 0, 1, 0}}, {5, {0, 0, 0, 0, 0, 1}}, {6, {0, 0, 0, 0, 0, 0}}, {99, {0, 0, 0, 0, 0, 0}},
	};
	for (const Case& c : cases) {
		CStatCounters counters;
		counters.increment(c.index);
		EXPECT_EQ(valuesOf(counters), c.expected) << "index " << c.index;
	}
	EXPECT_EQ(CStatCounters::size(), 6U);
}

TEST(StatCountersTest, TheCurrentCounterHasItsOwnPairAndNeverWrapsBelowZero)
{
	CStatCounters counters;
	counters.incrementCurrent();
	counters.incrementCurrent();
	counters.decrementCurrent();
	EXPECT_EQ(counters.load(1), 1U);
	counters.decrementCurrent();
	counters.decrementCurrent(); // a session's end reported twice
	EXPECT_EQ(counters.load(1), 0U);
	EXPECT_EQ(valuesOf(counters), (Values{0, 0, 0, 0, 0, 0}));
}

TEST(StatCountersTest, LoadStoreAndDecrementWorkOnOneCounter)
{
	CStatCounters counters;
	counters.store(3, 40);
	counters.decrement(3);
	counters.store(9, 5); // outside the six: nothing
	EXPECT_EQ(counters.load(3), 39U);
	EXPECT_EQ(counters.load(9), 0U);
	EXPECT_EQ(valuesOf(counters), (Values{0, 0, 0, 39, 0, 0}));
}

TEST(StatCountersTest, CopiesMoveAllSixInAndOutOfTheStatusForm)
{
	CStatCounters source;
	source.copyFrom(Values{1, 2, 3, 4, 5, 6});
	CStatCounters copied(source);
	CStatCounters assigned;
	assigned = source;
	CStatCounters viaCopyFrom;
	viaCopyFrom.copyFrom(source);
	for (const CStatCounters* counters : {&copied, &assigned, &viaCopyFrom})
		EXPECT_EQ(valuesOf(*counters), (Values{1, 2, 3, 4, 5, 6}));
	// The copies are values of their own.
	source.increment(0);
	EXPECT_EQ(copied.load(0), 1U);
}

// Threads raise five counters while another copies them over and over: a
// counter's copied value never goes back, never passes what was counted,
// and the copy after the threads end holds every increment.
TEST(StatCountersTest, CopiesTakenWhileThreadsIncrementHoldValuesTheCountersReallyHeld)
{
	constexpr int kThreads = 4;
	constexpr int kRounds = 20000;
	CStatCounters counters;
	std::atomic<bool> go{false};
	std::atomic<int> finished{0};
	std::vector<std::thread> threads;
	for (int t = 0; t < kThreads; ++t)
		threads.emplace_back([&] {
			while (!go.load()) {
			}
			for (int i = 0; i < kRounds; ++i) {
				for (std::size_t index : {0U, 2U, 3U, 4U, 5U})
					counters.increment(index);
				counters.incrementCurrent();
				counters.decrementCurrent();
			}
			finished.fetch_add(1);
		});
	const std::uint64_t total = static_cast<std::uint64_t>(kThreads) * kRounds;
	Values previous{};
	CStatCounters target;
	std::size_t copies = 0;
	go.store(true);
	while (finished.load() < kThreads || copies < 10) {
		target.copyFrom(counters);
		const Values now = valuesOf(target);
		for (std::size_t i = 0; i < CStatCounters::kCount; ++i) {
			if (i == CStatCounters::kCurrentConnections) {
				EXPECT_LE(now[i], static_cast<std::uint64_t>(kThreads));
				continue;
			}
			EXPECT_GE(now[i], previous[i]) << "counter " << i;
			EXPECT_LE(now[i], total) << "counter " << i;
		}
		previous = now;
		++copies;
	}
	for (auto& thread : threads)
		thread.join();
	EXPECT_EQ(valuesOf(CStatCounters(counters)), (Values{total, 0, total, total, total, total}));
}

} // namespace
