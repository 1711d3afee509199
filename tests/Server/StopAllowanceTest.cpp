// The stop allowance of the server's terminate: how many extra 9-second
// waits an allowance grants, and how they are shared by the agents, run on
// a fake clock so no test waits for real.

#include "Server/StopAllowance.h"

#include "tests/shared/Common/LogTestAppender.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace {

TEST(StopAllowanceTest, ExtraStepsOfAnAllowance)
{
    struct Case {
        std::uint32_t allowanceMs;
        std::uint32_t extra;
    };
    const Case cases[] = {
        {0, 0},       {8999, 0},  {9000, 1},   {17999, 1},  {30000, 3},   {134999, 14},
        {135000, 14}, {143999, 14}, {144000, 15}, {300000, 31}, {4294967295U, 445404},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CStopAllowance::extraSteps(c.allowanceMs), c.extra) << c.allowanceMs;
}

// Agents that finish at fixed moments of a fake clock; each wait moves the
// clock by the time it waited.
struct FakeAgents {
    std::uint64_t now = 0;
    std::vector<std::uint64_t> waitsMs;

    CStopAllowance::AgentWait agentFinishingAt(std::uint64_t finish)
    {
        return [this, finish](std::uint32_t timeoutMs) {
            waitsMs.push_back(timeoutMs);
            if (finish <= now + timeoutMs) {
                now = finish > now ? finish : now;
                return true;
            }
            now += timeoutMs;
            return false;
        };
    }
};

constexpr std::uint64_t kNever = ~std::uint64_t{0};

TEST(StopAllowanceTest, AgentsShareTheExtraWaits)
{
    struct Case {
        const char* name;
        std::uint32_t allowanceMs;
        std::vector<std::uint64_t> finishMs; // when each agent finishes, measured from the stop's start
        std::vector<bool> finished;          // what waitFor says per agent
        std::uint32_t extraUsed;
        std::uint64_t endMs;                 // the fake clock when all waits are over
        std::size_t errorLines;
    };
    const Case cases[] = {
        {"all quick", 30000, {0, 0, 0, 0, 0}, {true, true, true, true, true}, 0, 0, 0},
        {"one slow within allowance", 30000, {20000, 0, 0, 0, 0}, {true, true, true, true, true}, 2, 20000, 0},
        {"one never ends: three extra waits, then given up", 30000, {kNever, 0}, {false, true}, 3, 36000, 1},
        {"extra waits used up: a later slow agent gets one wait only", 30000, {kNever, 50000, 0}, {false, false, true},
         3, 45000, 2},
        {"below one step: no extra wait at all", 5000, {10000, 0}, {false, true}, 0, 9000, 1},
        {"service stop allowance", 300000, {100000, 200000}, {true, true}, 22, 200000, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        logtest::LogCapture capture(L"server", log4cxx::Level::getDebug());
        FakeAgents agents;
        int progressCalls = 0;
        CStopAllowance allowance(c.allowanceMs, [&] { ++progressCalls; });
        std::vector<bool> results;
        for (std::size_t i = 0; i < c.finishMs.size(); ++i)
            results.push_back(allowance.waitFor(L"agent" + std::to_wstring(i), agents.agentFinishingAt(c.finishMs[i])));
        EXPECT_EQ(results, c.finished);
        EXPECT_EQ(allowance.extraStepsUsed(), c.extraUsed);
        EXPECT_EQ(agents.now, c.endMs);
        for (std::uint64_t wait : agents.waitsMs)
            EXPECT_EQ(wait, CStopAllowance::kDefaultStepMs);
        // The progress callback runs after every time-out that gets more time.
        EXPECT_EQ(progressCalls, static_cast<int>(c.extraUsed));
        EXPECT_EQ(capture.texts(log4cxx::Level::ERROR_INT).size(), c.errorLines);
    }
}

TEST(StopAllowanceTest, LogsEachExtraWaitAndTheGiveUp)
{
    logtest::LogCapture capture(L"server", log4cxx::Level::getDebug());
    FakeAgents agents;
    CStopAllowance allowance(30000, {});
    EXPECT_FALSE(allowance.waitFor(L"report", agents.agentFinishingAt(kNever)));
    EXPECT_EQ(capture.formatted(), (std::vector<std::wstring>{
                                       L"DEBUG Waiting for report agent shutdown",
                                       L"DEBUG report agent needs more time: 1 of 3",
                                       L"DEBUG report agent needs more time: 2 of 3",
                                       L"DEBUG report agent needs more time: 3 of 3",
                                       L"ERROR Unable to shutdown report agent in a timely manner",
                                   }));
}

} // namespace
