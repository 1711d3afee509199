#include "Server/UserLoginTracker.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

TEST(UserLoginTrackerTest, LimitCountsNamesInAnyCase)
{
    CUserLoginTracker tracker;
    EXPECT_TRUE(tracker.onSessionOpen(L"Alice", 2));
    EXPECT_TRUE(tracker.onSessionOpen(L"alice", 2));
    EXPECT_FALSE(tracker.onSessionOpen(L"ALICE", 2));
    EXPECT_EQ(tracker.getSessionCount(L"alice"), 2); // the refusal counted nothing
    EXPECT_EQ(tracker.onSessionClose(L"aLiCe"), 1u);
    EXPECT_TRUE(tracker.onSessionOpen(L"alice", 2));
}

TEST(UserLoginTrackerTest, ZeroRefusesEverySessionAndMinusOneNone)
{
    CUserLoginTracker tracker;
    EXPECT_FALSE(tracker.onSessionOpen(L"zero", 0));
    EXPECT_FALSE(tracker.onSessionOpen(L"negative", -2));
    EXPECT_EQ(tracker.getSessionCount(L"zero"), 0);
    for (int i = 0; i < 50; ++i)
        EXPECT_TRUE(tracker.onSessionOpen(L"free", -1));
    EXPECT_EQ(tracker.getSessionCount(L"free"), 50);
    for (int i = 49; i >= 0; --i)
        EXPECT_EQ(tracker.onSessionClose(L"free"), static_cast<unsigned>(i));
    // The entry is gone; closing more often than opened stays at 0.
    EXPECT_EQ(tracker.onSessionClose(L"free"), 0u);
    EXPECT_EQ(tracker.getSessionCount(L"free"), 0);
    EXPECT_TRUE(tracker.onSessionOpen(L"free", 1));
    EXPECT_EQ(tracker.getSessionCount(L"free"), 1);
}

TEST(UserLoginTrackerTest, ConcurrentOpensNeverPassTheLimit)
{
    CUserLoginTracker tracker;
    constexpr int kLimit = 5;
    std::vector<std::thread> threads;
    std::atomic<int> accepted{0};
    for (int t = 0; t < 8; ++t) {
        threads.emplace_back([&] {
            for (int i = 0; i < 100; ++i) {
                if (tracker.onSessionOpen(L"shared", kLimit))
                    ++accepted;
            }
        });
    }
    for (auto& thread : threads)
        thread.join();
    EXPECT_EQ(accepted.load(), kLimit);
    EXPECT_EQ(tracker.getSessionCount(L"SHARED"), kLimit);
}
