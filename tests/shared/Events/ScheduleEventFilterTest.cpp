// Schedule conditions: when an entry is due and how its last run moves.

#include "shared/Events/ScheduleEventFilter.h"

#include <gtest/gtest.h>

#include <vector>

#include <ctime>

namespace {

// Unix seconds of a UTC date and time.
std::int64_t utc(int year, int month, int day, int hour, int minute, int second)
{
	std::tm parts{};
	parts.tm_year = year - 1900;
	parts.tm_mon = month - 1;
	parts.tm_mday = day;
	parts.tm_hour = hour;
	parts.tm_min = minute;
	parts.tm_sec = second;
	return static_cast<std::int64_t>(timegm(&parts));
}

ScheduleEntry entry(std::int64_t start, std::uint32_t frequency, std::int32_t count)
{
	ScheduleEntry e;
	e.start = start;
	e.frequency = frequency;
	e.count = count;
	return e;
}

struct Check {
	std::int64_t at;
	bool due;
	std::int64_t lastAfter;
};

void runChecks(ScheduleEntry e, const std::vector<Check>& checks)
{
	for (const Check& check : checks) {
		EXPECT_EQ(e.isDueAt(check.at), check.due) << "at " << check.at;
		EXPECT_EQ(e.last, check.lastAfter) << "at " << check.at;
	}
}

TEST(ScheduleEventFilterTest, FifteenMinuteSlotsFireInTheirMinuteOnly)
{
	const auto at = [](int h, int m, int s) { return utc(2026, 12, 17, h, m, s); };
	runChecks(entry(at(12, 0, 0), kRepeatMinutes, 15), {
		{at(12, 0, 20), true, at(12, 0, 0)},
		{at(12, 0, 50), true, at(12, 0, 0)}, // a second check within the minute fires again
		{at(12, 1, 20), false, at(12, 0, 0)},
		{at(12, 15, 20), true, at(12, 15, 0)},
		{at(12, 16, 20), false, at(12, 15, 0)},
		{at(12, 30, 20), true, at(12, 30, 0)},
	});
	// No check between 12:14 and 12:20: the 12:15 slot is passed over.
	runChecks(entry(at(12, 0, 0), kRepeatMinutes, 15), {
		{at(12, 0, 20), true, at(12, 0, 0)},
		{at(12, 20, 20), false, at(12, 15, 0)},
		{at(12, 30, 20), true, at(12, 30, 0)},
	});
}

TEST(ScheduleEventFilterTest, OnceFiresInTheFirstMinuteOnly)
{
	const std::int64_t start = utc(2026, 12, 17, 9, 0, 0);
	runChecks(entry(start, kRepeatNever, 0), {{start - 1, false, 0}, {start + 60, false, 0}, {start + 59, true, start}});
}

TEST(ScheduleEventFilterTest, WeekdaysSkipTheWeekendButMoveOn)
{
	// 18 December 2026 is a Friday.
	const auto at = [](int day) { return utc(2026, 12, day, 8, 0, 10); };
	const auto slot = [](int day) { return utc(2026, 12, day, 8, 0, 0); };
	runChecks(entry(slot(18), kRepeatWeekdays, 1), {
		{at(18), true, slot(18)},
		{at(19), false, slot(19)},
		{at(20), false, slot(20)},
		{at(21), true, slot(21)},
	});
}

TEST(ScheduleEventFilterTest, EntriesThatNeverFire)
{
	const std::int64_t start = utc(2026, 12, 17, 9, 0, 0);
	runChecks(entry(start, kRepeatMinutes, 0), {{start + 10, false, 0}});
	runChecks(entry(0, kRepeatMinutes, 5), {{start, false, 0}});
	runChecks(entry(start, 8, 1), {{start + 10, false, 0}});
	runChecks(entry(start, kRepeatHours, -1), {{start + 10, false, 0}});
}

TEST(ScheduleEventFilterTest, WithoutALastRunSlotsAlignToTheStartAndTheLatestOneThatCameCounts)
{
	// An hourly schedule starting at 10:59:30, checked every minute at
	// hh:mm:10: each check finds the latest slot, hh:59:30, 40 seconds
	// late, so it fires once an hour (the checks never fall into a slot's
	// own minute).
	ScheduleEntry hourly = entry(utc(2026, 12, 17, 10, 59, 30), kRepeatHours, 1);
	std::vector<std::int64_t> fired;
	for (int minute = 0; minute < 60 * 5; ++minute) {
		const std::int64_t now = utc(2026, 12, 17, 11, 0, 10) + std::int64_t{minute} * 60;
		if (hourly.isDueAt(now))
			fired.push_back(now);
	}
	const std::vector<std::int64_t> expected{utc(2026, 12, 17, 11, 0, 10), utc(2026, 12, 17, 12, 0, 10),
		utc(2026, 12, 17, 13, 0, 10), utc(2026, 12, 17, 14, 0, 10), utc(2026, 12, 17, 15, 0, 10)};
	EXPECT_EQ(fired, expected);
	EXPECT_EQ(hourly.last, utc(2026, 12, 17, 14, 59, 30));

	// A check within the slot's own minute fires on the slot itself.
	ScheduleEntry aligned = entry(utc(2026, 12, 17, 10, 59, 30), kRepeatHours, 1);
	EXPECT_TRUE(aligned.isDueAt(utc(2026, 12, 17, 11, 59, 40)));
	EXPECT_EQ(aligned.last, utc(2026, 12, 17, 11, 59, 30));
	// A first check long after the latest slot (more than a minute) skips it.
	ScheduleEntry late = entry(utc(2026, 12, 17, 10, 59, 30), kRepeatHours, 1);
	EXPECT_FALSE(late.isDueAt(utc(2026, 12, 17, 11, 30, 10)));
}

TEST(ScheduleEventFilterTest, ConditionParsesEntriesAndAsksThemInOrder)
{
	CScheduleEventFilter filter;
	filter.addValue(L"100,1,5");
	filter.addValue(L"100,1");
	filter.addValue(L"100,,1,5,42,9");
	ASSERT_EQ(filter.getEntries().size(), 2U);
	EXPECT_EQ(filter.getEntries()[0], entry(100, kRepeatMinutes, 5));
	ScheduleEntry withLast = entry(100, kRepeatMinutes, 5);
	withLast.last = 42;
	EXPECT_EQ(filter.getEntries()[1], withLast);
	EXPECT_FALSE(filter.matches({{L"T", L"100"}}));
	EXPECT_EQ(filter.variable, L"T");
	EXPECT_EQ(filter.getSupportedComparisons(), (std::vector<std::int32_t>{kEqualTo}));

	EXPECT_TRUE(filter.isDue(100 + 300 + 5, 0));
	filter.removeValue(L"whatever");
	EXPECT_TRUE(filter.getEntries().empty());
	EXPECT_FALSE(filter.isDue(100 + 600 + 5, 0));
}

TEST(ScheduleEventFilterTest, Texts)
{
	EXPECT_EQ(getRepeatText(kRepeatDays, 1), L"every 1 daily");
	EXPECT_EQ(getRepeatText(kRepeatYears, 2), L"every 2 years");
	EXPECT_EQ(getRepeatText(kRepeatNever, 3), L"once");
	EXPECT_EQ(getRepeatText(8, 1), L"");
	EXPECT_EQ(getRepeatFrequencyStoredName(kRepeatWeekdays), L"weekdays");

	CScheduleEventFilter filter;
	filter.addEntry(entry(0, kRepeatMinutes, 15));
	filter.addEntry(entry(86400, kRepeatWeeks, 1));
	EXPECT_EQ(filter.getValueText(), L"Starting on Thu, 01 Jan 1970 00:00:00 GMT, repeat every 15 minutes,"
	                                 L"Starting on Fri, 02 Jan 1970 00:00:00 GMT, repeat every 1 week");
	EXPECT_EQ(filter.getDescription(), L"(Starting on Thu, 01 Jan 1970 00:00:00 GMT, repeat every 15 minutes OR "
	                                   L"Starting on Fri, 02 Jan 1970 00:00:00 GMT, repeat every 1 week)");
}

} // namespace
