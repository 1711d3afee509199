#include "platform/Concurrency.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <stdexcept>
#include <thread>
#include <vector>

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// Generous limit for "returns promptly" on a loaded test machine.
constexpr auto kSlack = 2000ms;

// Raises maxSeen to value when value is larger.
void raiseMax(std::atomic<int>& maxSeen, int value) {
    int seen = maxSeen.load();
    while (value > seen && !maxSeen.compare_exchange_weak(seen, value)) {
    }
}

// Sums numbers from its source until it receives the sentinel -1.
class SummingAgent : public Concurrency::agent {
public:
    explicit SummingAgent(Concurrency::ISource<int>& source) : m_source(source) {}
    long long sum() const { return m_sum; }

protected:
    void run() override {
        for (;;) {
            const int value = Concurrency::receive(m_source);
            if (value == -1)
                break;
            m_sum += value;
        }
        done();
    }

private:
    Concurrency::ISource<int>& m_source;
    long long m_sum = 0;
};

TEST(ConcurrencyAgent, StopsOnSentinelAndWaitReturnsDone) {
    Concurrency::unbounded_buffer<int> buffer;
    SummingAgent agent(buffer);
    EXPECT_EQ(agent.status(), Concurrency::agent_created);
    ASSERT_TRUE(agent.start());
    EXPECT_FALSE(agent.start());
    for (int i = 1; i <= 100; ++i)
        Concurrency::send(buffer, i);

    // Still waiting for the sentinel: a short wait times out.
    EXPECT_THROW(Concurrency::agent::wait(&agent, 20), Concurrency::operation_timed_out);

    Concurrency::send(buffer, -1);
    EXPECT_EQ(Concurrency::agent::wait(&agent), Concurrency::agent_done);
    EXPECT_EQ(agent.status(), Concurrency::agent_done);
    EXPECT_EQ(agent.sum(), 5050);
}

TEST(ConcurrencyAgent, CancelledBeforeStartNeverRuns) {
    Concurrency::unbounded_buffer<int> buffer;
    SummingAgent agent(buffer);
    ASSERT_TRUE(agent.cancel());
    EXPECT_FALSE(agent.start());
    EXPECT_EQ(Concurrency::agent::wait(&agent, 0), Concurrency::agent_canceled);
    EXPECT_EQ(agent.sum(), 0);
}

TEST(ConcurrencyMessages, ReceiveAndEventWaitTimeOutOnTime) {
    Concurrency::unbounded_buffer<int> unbounded;
    Concurrency::overwrite_buffer<int> overwrite;
    Concurrency::event event;
    const struct {
        const char* what;
        std::function<bool()> timesOut;
    } cases[] = {
        {"unbounded_buffer",
         [&] {
             try {
                 Concurrency::receive(unbounded, 50);
             } catch (const Concurrency::operation_timed_out&) {
                 return true;
             }
             return false;
         }},
        {"overwrite_buffer",
         [&] {
             try {
                 Concurrency::receive(&overwrite, 50);
             } catch (const Concurrency::operation_timed_out&) {
                 return true;
             }
             return false;
         }},
        {"event", [&] { return event.wait(50) == Concurrency::COOPERATIVE_WAIT_TIMEOUT; }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const auto begin = Clock::now();
        EXPECT_TRUE(c.timesOut());
        const auto elapsed = Clock::now() - begin;
        EXPECT_GE(elapsed, 50ms);
        EXPECT_LT(elapsed, 50ms + kSlack);
    }
    int value = 7;
    EXPECT_FALSE(Concurrency::try_receive(unbounded, value));
    EXPECT_FALSE(Concurrency::try_receive(&overwrite, value));
    EXPECT_EQ(value, 7);
}

TEST(ConcurrencyMessages, ReceiveWakesWhenAMessageArrives) {
    Concurrency::unbounded_buffer<int> buffer;
    std::thread sender([&] { Concurrency::asend(&buffer, 42); });
    const auto begin = Clock::now();
    EXPECT_EQ(Concurrency::receive(buffer, 10000), 42);
    EXPECT_LT(Clock::now() - begin, kSlack);
    sender.join();
}

TEST(ConcurrencyMessages, EventStaysSetUntilReset) {
    Concurrency::event event;
    std::thread setter([&] { event.set(); });
    EXPECT_EQ(event.wait(), 0u);
    setter.join();
    EXPECT_EQ(event.wait(0), 0u);
    event.reset();
    EXPECT_EQ(event.wait(0), Concurrency::COOPERATIVE_WAIT_TIMEOUT);
}

TEST(ConcurrencyMessages, UnboundedBufferKeepsEachProducersOrder) {
    constexpr int kProducers = 4;
    constexpr int kPerProducer = 2000;
    Concurrency::unbounded_buffer<std::pair<int, int>> buffer;
    std::vector<std::thread> producers;
    for (int p = 0; p < kProducers; ++p)
        producers.emplace_back([&buffer, p] {
            for (int i = 0; i < kPerProducer; ++i)
                Concurrency::send(buffer, std::pair<int, int>(p, i));
        });
    std::vector<int> next(kProducers, 0);
    for (int n = 0; n < kProducers * kPerProducer; ++n) {
        const auto [producer, seq] = Concurrency::receive(buffer, 10000);
        ASSERT_EQ(seq, next[producer]) << "producer " << producer;
        ++next[producer];
    }
    for (std::thread& t : producers)
        t.join();
    std::pair<int, int> extra;
    EXPECT_FALSE(Concurrency::try_receive(buffer, extra));
}

TEST(ConcurrencyMessages, OverwriteBufferReadersSeeWholeValues) {
    struct Pair {
        std::uint64_t first;
        std::uint64_t second;  // always ~first
    };
    constexpr std::uint64_t kLast = 20000;
    Concurrency::overwrite_buffer<Pair> buffer;
    std::atomic<bool> torn{false};
    std::atomic<bool> backwards{false};
    std::vector<std::thread> readers;
    for (int r = 0; r < 4; ++r)
        readers.emplace_back([&] {
            std::uint64_t previous = 0;
            for (;;) {
                const Pair p = Concurrency::receive(buffer, 10000);
                if (p.second != ~p.first)
                    torn = true;
                if (p.first < previous)
                    backwards = true;
                previous = p.first;
                if (p.first == kLast || torn || backwards)
                    return;
            }
        });
    for (std::uint64_t i = 1; i <= kLast; ++i)
        Concurrency::send(buffer, Pair{i, ~i});
    for (std::thread& t : readers)
        t.join();
    EXPECT_FALSE(torn);
    EXPECT_FALSE(backwards);
    // Receiving leaves the value in place.
    Pair kept{};
    ASSERT_TRUE(Concurrency::try_receive(buffer, kept));
    EXPECT_EQ(kept.first, kLast);
    EXPECT_EQ(Concurrency::receive(buffer, 0).first, kLast);
}

TEST(ConcurrencyMessages, CallRunsOneMessageAtATimeAndHonoursItsFilter) {
    std::atomic<int> inside{0};
    std::atomic<int> maxInside{0};
    std::atomic<int> calls{0};
    Concurrency::call<int> target(
        [&](const int&) {
            raiseMax(maxInside, ++inside);
            std::this_thread::yield();
            --inside;
            ++calls;
        },
        [](const int& v) { return v >= 0; });
    std::vector<std::thread> senders;
    for (int s = 0; s < 4; ++s)
        senders.emplace_back([&] {
            for (int i = 0; i < 200; ++i)
                EXPECT_TRUE(Concurrency::send(target, i));
        });
    for (std::thread& t : senders)
        t.join();
    EXPECT_FALSE(Concurrency::send(&target, -1));
    EXPECT_EQ(calls, 800);
    EXPECT_EQ(maxInside, 1);
}

TEST(ConcurrencyTimer, SlowRepeatingCallbackNeverOverlapsItself) {
    std::atomic<int> inside{0};
    std::atomic<int> maxInside{0};
    std::atomic<int> calls{0};
    Concurrency::event thirdCall;
    Concurrency::call<int> target([&](const int& value) {
        EXPECT_EQ(value, 9);
        raiseMax(maxInside, ++inside);
        std::this_thread::sleep_for(15ms);  // five times the period
        --inside;
        if (++calls == 3)
            thirdCall.set();
    });
    Concurrency::timer<int> timer(3, 9, &target, true);
    timer.start();
    ASSERT_EQ(thirdCall.wait(10000), 0u);
    timer.stop();
    EXPECT_EQ(maxInside, 1);
}

TEST(ConcurrencyTimer, OneShotFiresOnceUntilStartedAgain) {
    std::atomic<int> calls{0};
    Concurrency::event fired;
    Concurrency::call<int> target([&](const int&) {
        ++calls;
        fired.set();
    });
    Concurrency::timer<int> once(5, 1, &target, false);
    once.start();
    ASSERT_EQ(fired.wait(10000), 0u);
    fired.reset();
    EXPECT_EQ(fired.wait(40), Concurrency::COOPERATIVE_WAIT_TIMEOUT);
    EXPECT_EQ(calls, 1);

    once.start();
    ASSERT_EQ(fired.wait(10000), 0u);
    EXPECT_EQ(calls, 2);
}

// A repeating timer stopped or paused by its own delivery delivers no more
// until started again.
TEST(ConcurrencyTimer, StopAndPauseHoldARepeatingTimer) {
    for (const bool pause : {false, true}) {
        SCOPED_TRACE(pause ? "pause" : "stop");
        std::atomic<int> calls{0};
        Concurrency::event fired;
        Concurrency::timer<int>* self = nullptr;
        Concurrency::call<int> target([&](const int&) {
            pause ? self->pause() : self->stop();
            ++calls;
            fired.set();
        });
        Concurrency::timer<int> timer(2, 1, &target, true);
        self = &timer;
        timer.start();
        ASSERT_EQ(fired.wait(10000), 0u);
        fired.reset();
        EXPECT_EQ(fired.wait(40), Concurrency::COOPERATIVE_WAIT_TIMEOUT);
        EXPECT_EQ(calls, 1);

        timer.start();
        ASSERT_EQ(fired.wait(10000), 0u);
        EXPECT_EQ(calls, 2);
    }
}

TEST(ConcurrencyLocks, ReaderWriterLockExcludesWritersFromReaders) {
    Concurrency::reader_writer_lock lock;
    std::atomic<int> readers{0};
    std::atomic<int> writers{0};
    std::atomic<bool> violated{false};
    std::vector<std::thread> threads;
    for (int t = 0; t < 6; ++t)
        threads.emplace_back([&, t] {
            for (int i = 0; i < 300; ++i) {
                if (t % 3 == 0) {
                    Concurrency::reader_writer_lock::scoped_lock hold(lock);
                    if (++writers != 1 || readers != 0)
                        violated = true;
                    std::this_thread::yield();
                    --writers;
                } else {
                    Concurrency::reader_writer_lock::scoped_lock_read hold(lock);
                    ++readers;
                    if (writers != 0)
                        violated = true;
                    std::this_thread::yield();
                    --readers;
                }
            }
        });
    for (std::thread& t : threads)
        t.join();
    EXPECT_FALSE(violated);
}

TEST(ConcurrencyLocks, ReadersShareAndWritersWaitForThem) {
    Concurrency::reader_writer_lock lock;
    // Each try runs on another thread, as a second holder would.
    auto tryOther = [&](bool write) {
        bool got = false;
        std::thread other([&] {
            got = write ? lock.try_lock() : lock.try_lock_read();
            if (got)
                lock.unlock();
        });
        other.join();
        return got;
    };
    {
        Concurrency::reader_writer_lock::scoped_lock_read hold(lock);
        EXPECT_TRUE(tryOther(false));
        EXPECT_FALSE(tryOther(true));
    }
    {
        Concurrency::reader_writer_lock::scoped_lock hold(lock);
        EXPECT_FALSE(tryOther(false));
        EXPECT_FALSE(tryOther(true));
    }
    EXPECT_TRUE(tryOther(true));
}

TEST(ConcurrencyLocks, CriticalSectionSerialisesItsHolders) {
    Concurrency::critical_section section;
    long long counter = 0;
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&] {
            for (int i = 0; i < 5000; ++i) {
                Concurrency::critical_section::scoped_lock hold(section);
                ++counter;
            }
        });
    for (std::thread& t : threads)
        t.join();
    EXPECT_EQ(counter, 20000);
    ASSERT_TRUE(section.try_lock());
    section.unlock();
}

TEST(ConcurrencyTasks, PoolRunsEveryTaskWithinItsBound) {
    constexpr unsigned kThreads = 3;
    Concurrency::thread_pool pool(kThreads);
    EXPECT_EQ(pool.size(), kThreads);
    std::atomic<int> inside{0};
    std::atomic<int> maxInside{0};
    std::atomic<int> ran{0};
    {
        Concurrency::task_group group(pool);
        for (int i = 0; i < 30; ++i)
            group.run([&] {
                raiseMax(maxInside, ++inside);
                std::this_thread::sleep_for(2ms);
                --inside;
                ++ran;
            });
        group.wait();
    }
    EXPECT_EQ(ran, 30);
    EXPECT_GE(maxInside, 1);
    EXPECT_LE(maxInside, static_cast<int>(kThreads));
}

TEST(ConcurrencyTasks, GroupWaitRethrowsATasksException) {
    Concurrency::task_group group;
    std::atomic<int> ran{0};
    group.run([&] { ++ran; });
    group.run([] { throw std::runtime_error("task failed"); });
    group.run([&] { ++ran; });
    EXPECT_THROW(group.wait(), std::runtime_error);
    EXPECT_EQ(ran, 2);
    group.run([&] { ++ran; });
    EXPECT_NO_THROW(group.wait());
    EXPECT_EQ(ran, 3);
}

}  // namespace
