#include "Server/LogRing.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

namespace {

CLogMessage line(int n)
{
    CLogMessage message;
    message.msg = L"line " + std::to_wstring(n);
    message.uniqueId = static_cast<std::uint64_t>(n);
    return message;
}

std::vector<std::uint64_t> ids(const std::vector<CLogMessage>& messages)
{
    std::vector<std::uint64_t> out;
    for (const CLogMessage& m : messages)
        out.push_back(m.uniqueId);
    return out;
}

TEST(LogRingTest, KeepsTheLastThousandOldestFirst)
{
    CLogRing ring;
    for (int i = 1; i <= 1001; ++i)
        ring.add(line(i));
    std::vector<CLogMessage> read;
    ring.read(read, false);
    ASSERT_EQ(read.size(), 1000U);
    EXPECT_EQ(read.front().msg, L"line 2");
    EXPECT_EQ(read.back().msg, L"line 1001");
    for (std::size_t i = 1; i < read.size(); ++i)
        ASSERT_EQ(read[i].uniqueId, read[i - 1].uniqueId + 1);
}

TEST(LogRingTest, ReadingEmptiesOnlyWhenAsked)
{
    CLogRing ring(3);
    for (int i = 1; i <= 5; ++i)
        ring.add(line(i));
    std::vector<CLogMessage> read;
    ring.read(read, false);
    EXPECT_EQ(ids(read), (std::vector<std::uint64_t>{3, 4, 5}));
    ring.read(read, true);
    EXPECT_EQ(ids(read), (std::vector<std::uint64_t>{3, 4, 5}));
    ring.read(read, false);
    EXPECT_TRUE(read.empty());
    ring.add(line(6));
    ring.read(read, false);
    EXPECT_EQ(ids(read), (std::vector<std::uint64_t>{6}));
}

TEST(LogRingTest, WritersOnManyThreadsLoseNothingBelowCapacity)
{
    CLogRing ring;
    std::vector<std::thread> writers;
    for (int t = 0; t < 4; ++t)
        writers.emplace_back([&ring, t] {
            for (int i = 0; i < 200; ++i)
                ring.add(line(t * 1000 + i));
        });
    for (auto& w : writers)
        w.join();
    EXPECT_EQ(ring.size(), 800U);
}

} // namespace
