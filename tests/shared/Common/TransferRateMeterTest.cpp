#include "shared/Common/TransferRateMeter.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <limits>
#include <string>
#include <thread>

namespace {

// A clock the test moves by hand: the tick in milliseconds and the calendar
// in seconds move independently, as the system's two clocks do.
class ManualClock : public TransferRateClock {
public:
    std::uint64_t tickMilliseconds() const override { return tick; }
    std::int64_t calendarSeconds() const override { return calendar; }

    void advance(std::uint64_t milliseconds, std::int64_t seconds) {
        tick += milliseconds;
        calendar += seconds;
    }

    std::uint64_t tick = 5'000'000;
    std::int64_t calendar = 1'700'000'000;
};

TEST(TransferRateMeter, UpdateAfterACalendarSecondSetsTheLastRate) {
    ManualClock clock;
    CTransferRateMeter meter(clock);
    meter.start(0, 1000);
    clock.advance(1500, 1);
    EXPECT_EQ(meter.update(500), 1.0);
    EXPECT_EQ(meter.getLastRate(), 500.0);
    EXPECT_EQ(meter.getBytesDone(), 500u);
    EXPECT_EQ(meter.getBytesRemaining(), 500u);
    EXPECT_EQ(meter.getPercentDone(), 50u);
    EXPECT_EQ(meter.getPercentRemaining(), 50u);

    // Within the same calendar second: no new rate point.
    clock.advance(300, 0);
    EXPECT_EQ(meter.update(700), 0.0);
    EXPECT_EQ(meter.getLastRate(), 500.0);

    // Several seconds later the rate is over all of them.
    clock.advance(4000, 4);
    EXPECT_EQ(meter.update(900), 4.0);
    EXPECT_EQ(meter.getLastRate(), 100.0);
}

TEST(TransferRateMeter, AddBytesWithinOneSecondCountInTheNextInterval) {
    ManualClock clock;
    CTransferRateMeter meter(clock, 0, 0);
    meter.addBytes(100);
    clock.advance(400, 0);
    meter.addBytes(200);
    EXPECT_EQ(meter.getLastRate(), 0.0);
    EXPECT_EQ(meter.getBytesDone(), 300u);

    clock.advance(700, 1);
    meter.addBytes(50);
    EXPECT_EQ(meter.getLastRate(), 350.0);

    clock.advance(200, 0);
    meter.addBytes(1000);
    EXPECT_EQ(meter.getLastRate(), 350.0);
    clock.advance(2000, 2);
    meter.addBytes(0);
    EXPECT_EQ(meter.getLastRate(), 500.0);
}

TEST(TransferRateMeter, AverageRateCountsOnlyBytesSinceTheStart) {
    ManualClock clock;
    CTransferRateMeter meter(clock, 400, 10'400);

    // Fewer than 1000 ms: no rate, so no remaining time either.
    clock.advance(999, 0);
    meter.update(900);
    EXPECT_EQ(meter.getBytesPerSecond(), 0.0);
    EXPECT_EQ(meter.getSecondsRemaining(), 0u);
    EXPECT_STREQ(meter.getTimeRemainingText(), L"00:00:00");

    clock.advance(1001, 1);
    meter.update(1400);
    EXPECT_EQ(meter.getBytesPerSecond(), 500.0);
    EXPECT_EQ(meter.getBytesPerMinute(), 0.0);
    EXPECT_EQ(meter.getSecondsRemaining(), 18u); // 9000 bytes at 500 per second

    clock.advance(118'000, 118);
    EXPECT_EQ(meter.getBytesPerSecond(), 1000.0 / 120.0);
    EXPECT_EQ(meter.getBytesPerMinute(), 500.0);
    EXPECT_EQ(meter.getBytesPerHour(), 0.0);
    EXPECT_EQ(meter.getAverageRate(30'000), 250.0);
}

TEST(TransferRateMeter, RemainingTimeInUnitsAndAsText) {
    struct Case {
        std::uint64_t seconds;
        const wchar_t* text;
        std::uint64_t minutes, hours, days;
    };
    for (const Case& c : {Case{3725, L"01:02:05", 62, 1, 0}, Case{400'000, L"111:06:40", 6666, 111, 4},
                          Case{59, L"00:00:59", 0, 0, 0}, Case{86'400, L"24:00:00", 1440, 24, 1}}) {
        // One byte in the first second: one more second per remaining byte.
        ManualClock clock;
        CTransferRateMeter meter(clock);
        meter.start(0, c.seconds + 1);
        clock.advance(1000, 1);
        meter.update(1);
        EXPECT_EQ(meter.getSecondsRemaining(), c.seconds);
        EXPECT_EQ(meter.getMinutesRemaining(), c.minutes) << c.seconds;
        EXPECT_EQ(meter.getHoursRemaining(), c.hours) << c.seconds;
        EXPECT_EQ(meter.getDaysRemaining(), c.days) << c.seconds;
        EXPECT_EQ(std::wstring(meter.getTimeRemainingText()), c.text);
    }
}

TEST(TransferRateMeter, ElapsedTimeInUnitsAndAsText) {
    ManualClock clock;
    CTransferRateMeter meter(clock);
    EXPECT_FALSE(meter.hasTimePassed());
    EXPECT_EQ(meter.getElapsedSeconds(), 0u);
    EXPECT_STREQ(meter.getElapsedTimeText(), L"00:00:00");

    clock.advance(1, 0);
    EXPECT_TRUE(meter.hasTimePassed());
    clock.advance(998, 0);
    EXPECT_FALSE(meter.hasSecondPassed());
    clock.advance(1, 0);
    EXPECT_TRUE(meter.hasSecondPassed());

    clock.advance(3'725'000 - 1000, 3725);
    EXPECT_EQ(meter.getElapsedMilliseconds(), 3'725'000u);
    EXPECT_EQ(meter.getElapsedSeconds(), 3725u);
    EXPECT_EQ(meter.getElapsedMinutes(), 62u);
    EXPECT_EQ(meter.getElapsedHours(), 1u);
    EXPECT_EQ(meter.getElapsedDays(), 0u);
    EXPECT_STREQ(meter.getElapsedTimeText(), L"01:02:05");

    clock.advance(50ull * 3'600'000, 50 * 3600);
    EXPECT_EQ(meter.getElapsedDays(), 2u);
    EXPECT_STREQ(meter.getElapsedTimeText(), L"51:02:05");
}

TEST(TransferRateMeter, TextBufferBelongsToTheMeter) {
    ManualClock clock;
    CTransferRateMeter meter(clock);
    meter.start(0, 3726);
    clock.advance(1000, 1);
    meter.update(1);
    const wchar_t* remaining = meter.getTimeRemainingText();
    EXPECT_STREQ(remaining, L"01:02:05");
    const wchar_t* elapsed = meter.getElapsedTimeText();
    EXPECT_EQ(remaining, elapsed); // the same buffer, now holding the elapsed time
    EXPECT_STREQ(elapsed, L"00:00:01");
}

TEST(TransferRateMeter, TotalAndStartAdjustments) {
    ManualClock clock;
    CTransferRateMeter meter(clock, 100, 150);
    EXPECT_FALSE(meter.reduceTotal(50));
    EXPECT_EQ(meter.getBytesRemaining(), 50u);
    EXPECT_TRUE(meter.reduceTotal(49));
    EXPECT_EQ(meter.getBytesRemaining(), 1u);
    // More than the whole total would wrap it: refused.
    EXPECT_FALSE(meter.reduceTotal(1000));
    EXPECT_EQ(meter.getBytesRemaining(), 1u);

    EXPECT_TRUE(meter.setTotal(1000));
    EXPECT_TRUE(meter.addToTotal(500));
    EXPECT_EQ(meter.getBytesRemaining(), 1400u);

    EXPECT_FALSE(meter.advanceStart(1400)); // start would reach the total
    EXPECT_FALSE(meter.advanceStart(std::numeric_limits<std::uint64_t>::max()));
    EXPECT_TRUE(meter.advanceStart(1399));
    EXPECT_TRUE(meter.reduceStart(1499));
    EXPECT_FALSE(meter.reduceStart(1)); // start is 0 now

    // The start counts against the average rate: 100 bytes before the start
    // were taken back, so all 100 done count.
    clock.advance(1000, 1);
    EXPECT_EQ(meter.getBytesPerSecond(), 100.0);
}

TEST(TransferRateMeter, RestartToZeroIsIdle) {
    ManualClock clock;
    CTransferRateMeter meter(clock, 0, 5000);
    clock.advance(2000, 2);
    meter.update(4000);
    EXPECT_EQ(meter.getLastRate(), 2000.0);
    EXPECT_STREQ(meter.getTimeRemainingText(), L"00:00:00"); // 1000 bytes at 2000/s

    meter.start(0, 0);
    meter.update(0);
    EXPECT_EQ(meter.getLastRate(), 0.0);
    EXPECT_EQ(meter.getBytesDone(), 0u);
    EXPECT_EQ(meter.getPercentDone(), 0u);
    EXPECT_EQ(meter.getPercentRemaining(), 100u);
    EXPECT_EQ(meter.getElapsedSeconds(), 0u);
    clock.advance(5000, 5);
    EXPECT_EQ(meter.getBytesPerSecond(), 0.0);
    EXPECT_STREQ(meter.getTimeRemainingText(), L"00:00:00");
}

TEST(TransferRateMeter, MoreThanTheTotalWrapsTheRemainder) {
    ManualClock clock;
    CTransferRateMeter meter(clock, 0, 100);
    meter.update(150);
    EXPECT_EQ(meter.getBytesRemaining(), std::numeric_limits<std::uint64_t>::max() - 49);
}

TEST(TransferRateMeter, SystemClockMoves) {
    CTransferRateMeter meter(0, 100);
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_TRUE(meter.hasTimePassed());
    EXPECT_GE(meter.getElapsedMilliseconds(), 20u);
    EXPECT_FALSE(meter.hasSecondPassed());
    EXPECT_EQ(meter.getBytesPerSecond(), 0.0);
    EXPECT_STREQ(meter.getElapsedTimeText(), L"00:00:00");
}

} // namespace
