// The server's eight timers with short periods: each check runs on its own
// timer, the started-only checks wait for the started flag, the one-shot
// timer fires once, and stopping ends every check.

#include "Server/ServerTimers.h"

#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <chrono>
#include <thread>

namespace {

using namespace std::chrono_literals;

struct Counters {
    std::array<std::atomic<int>, CServerTimers::Count> runs{};

    CServerTimers::Checks checks()
    {
        CServerTimers::Checks out;
        for (std::size_t i = 0; i < CServerTimers::Count; ++i)
            out[i] = [this, i] { runs[i].fetch_add(1); };
        return out;
    }
};

CServerTimers::Periods shortPeriods()
{
    CServerTimers::Periods periods{};
    periods.fill(20);
    return periods;
}

bool waitUntil(const std::function<bool()>& condition)
{
    for (int i = 0; i < 500; ++i) {
        if (condition())
            return true;
        std::this_thread::sleep_for(10ms);
    }
    return condition();
}

TEST(ServerTimersTest, TheScheduleOfTheEightTimers)
{
    const auto& s = CServerTimers::kSchedule;
    EXPECT_EQ(s[CServerTimers::Tick].periodMs, 2000U);
    EXPECT_FALSE(s[CServerTimers::Tick].onlyWhileStarted);
    EXPECT_EQ(s[CServerTimers::ServerSync].periodMs, 180000U);
    EXPECT_EQ(s[CServerTimers::EventTimer].periodMs, 60000U);
    EXPECT_EQ(s[CServerTimers::SessionReport].periodMs, 300000U);
    EXPECT_EQ(s[CServerTimers::ShareExpiry].periodMs, 607000U);
    EXPECT_EQ(s[CServerTimers::ScimCaches].periodMs, 1800000U);
    EXPECT_EQ(s[CServerTimers::DailyTelemetry].periodMs, 86400000U);
    EXPECT_EQ(s[CServerTimers::FirstTelemetry].periodMs, 305000U);
    EXPECT_FALSE(s[CServerTimers::FirstTelemetry].repeating);
    for (std::size_t i = 1; i < CServerTimers::Count; ++i)
        EXPECT_TRUE(s[i].onlyWhileStarted) << i;
}

TEST(ServerTimersTest, OnlyTheTickRunsBeforeTheServerIsStarted)
{
    Counters counters;
    std::atomic<bool> started{false};
    CServerTimers timers(counters.checks(), [&] { return started.load(); }, shortPeriods());
    timers.startAll();
    ASSERT_TRUE(waitUntil([&] { return counters.runs[CServerTimers::Tick].load() >= 3; }));
    for (std::size_t i = 1; i < CServerTimers::Count; ++i)
        EXPECT_EQ(counters.runs[i].load(), 0) << i;

    started = true;
    ASSERT_TRUE(waitUntil([&] {
        for (std::size_t i = 0; i < CServerTimers::FirstTelemetry; ++i)
            if (counters.runs[i].load() == 0)
                return false;
        return counters.runs[CServerTimers::DailyTelemetry].load() >= 3;
    }));
    // The first-telemetry timer fires once only; it had fired (doing
    // nothing) before the server started, so it never runs its check.
    EXPECT_LE(counters.runs[CServerTimers::FirstTelemetry].load(), 1);
    timers.stopAll();
}

TEST(ServerTimersTest, StoppingEndsEveryCheckAndSignalsTheWaiters)
{
    Counters counters;
    CServerTimers timers(counters.checks(), [] { return true; }, shortPeriods());
    timers.startAll();
    ASSERT_TRUE(waitUntil([&] { return counters.runs[CServerTimers::Tick].load() >= 2; }));
    EXPECT_FALSE(timers.waitForStopped(0));
    std::thread stopper([&] {
        std::this_thread::sleep_for(30ms);
        timers.stopAll();
    });
    EXPECT_TRUE(timers.waitForStopped());
    stopper.join();
    for (std::size_t i = 0; i < CServerTimers::Count; ++i)
        EXPECT_FALSE(timers.isRunning(static_cast<CServerTimers::Timer>(i)));
    std::this_thread::sleep_for(50ms); // a delivery already under way ends
    std::array<int, CServerTimers::Count> before{};
    for (std::size_t i = 0; i < CServerTimers::Count; ++i)
        before[i] = counters.runs[i].load();
    std::this_thread::sleep_for(150ms);
    for (std::size_t i = 0; i < CServerTimers::Count; ++i)
        EXPECT_EQ(counters.runs[i].load(), before[i]) << i;
}

TEST(ServerTimersTest, AStartedTimerIsNotRestartedAndAThrowingCheckKeepsItsTimer)
{
    std::atomic<int> runs{0};
    CServerTimers::Checks checks;
    checks[CServerTimers::Tick] = [&] {
        runs.fetch_add(1);
        throw std::runtime_error("check failed");
    };
    CServerTimers timers(checks, [] { return true; }, shortPeriods());
    timers.start(CServerTimers::Tick);
    EXPECT_TRUE(timers.isRunning(CServerTimers::Tick));
    timers.start(CServerTimers::Tick);
    ASSERT_TRUE(waitUntil([&] { return runs.load() >= 3; }));
    timers.stopAll();
}

} // namespace
