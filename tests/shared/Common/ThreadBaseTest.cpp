#include "shared/Common/ThreadBase.h"

#include "shared/Common/Utility.h"
#include "tests/shared/Common/LogTestSupport.h"

#include <gtest/gtest.h>

#include <log4cxx/helpers/transcoder.h>
#include <log4cxx/logmanager.h>

#include <pthread.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>

using namespace std::chrono_literals;

namespace {

// The event's text as wide text.
using logtest::messageOf;

// A thread whose body is given by the test; the body's state lives in a
// shared record so it may outlive the thread object.
struct Shared {
    std::atomic<int> runs{0};
    std::atomic<DWORD> runThreadId{0};
    std::atomic<bool> finished{false};
    std::mutex mutex; // guards release
    std::condition_variable changed;
    bool release = false;

    void letGo() {
        {
            std::lock_guard lock(mutex);
            release = true;
        }
        changed.notify_all();
    }
    void waitForRelease() {
        std::unique_lock lock(mutex);
        changed.wait(lock, [this] { return release; });
    }
};

class TestThread : public CThreadBase {
public:
    explicit TestThread(std::shared_ptr<Shared> shared, std::function<int(TestThread&)> body)
        : m_shared(std::move(shared)), m_body(std::move(body)) {}

    int Run() override {
        m_shared->runThreadId = CUtility::getCurrentThreadId();
        ++m_shared->runs;
        return m_body(*this);
    }

    void setExitCode(int code) { m_exitCode = code; }

private:
    std::shared_ptr<Shared> m_shared;
    std::function<int(TestThread&)> m_body;
};

TEST(ThreadBase, NotStarted) {
    auto shared = std::make_shared<Shared>();
    TestThread thread(shared, [](TestThread&) { return 0; });
    EXPECT_FALSE(thread.StillActive());
    EXPECT_TRUE(thread.WaitForExit(0));
    EXPECT_FALSE(thread.Resume());
    EXPECT_FALSE(thread.GetThreadExitCode().has_value());
    EXPECT_EQ(thread.GetThreadId(), 0u);
    EXPECT_EQ(thread.ExitInstance(), 0);
}

TEST(ThreadBase, StartsSuspendedAndRunsOnceResumed) {
    auto shared = std::make_shared<Shared>();
    TestThread thread(shared, [](TestThread& self) {
        self.setExitCode(7);
        return self.ExitInstance();
    });
    ASSERT_EQ(thread.InitInstance(THREAD_PRIORITY_NORMAL), 1);
    EXPECT_NE(thread.GetThreadId(), 0u);
    EXPECT_NE(thread.GetThreadId(), CUtility::getCurrentThreadId());

    // Suspended: the body is not entered, however long we wait.
    EXPECT_TRUE(thread.StillActive());
    EXPECT_FALSE(thread.WaitForExit(0));
    EXPECT_FALSE(thread.WaitForExit(50));
    EXPECT_EQ(shared->runs.load(), 0);
    EXPECT_FALSE(thread.GetThreadExitCode().has_value());

    EXPECT_TRUE(thread.Resume());
    EXPECT_FALSE(thread.Resume()); // once only
    EXPECT_TRUE(thread.WaitForExit(kWaitInfinite));
    EXPECT_EQ(shared->runs.load(), 1);
    EXPECT_EQ(shared->runThreadId.load(), thread.GetThreadId());
    EXPECT_FALSE(thread.StillActive());
    EXPECT_TRUE(thread.WaitForExit(0));
    EXPECT_EQ(thread.GetThreadExitCode(), 7);
    EXPECT_EQ(thread.ExitInstance(), 7);
}

TEST(ThreadBase, WaitTimesOutWhileTheBodyRuns) {
    auto shared = std::make_shared<Shared>();
    TestThread thread(shared, [shared](TestThread&) {
        shared->waitForRelease();
        return 3;
    });
    ASSERT_EQ(thread.InitInstance(THREAD_PRIORITY_BELOW_NORMAL), 1);
    thread.Resume();
    const auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(thread.WaitForExit(100));
    EXPECT_GE(std::chrono::steady_clock::now() - start, 100ms);
    EXPECT_TRUE(thread.StillActive());
    shared->letGo();
    EXPECT_TRUE(thread.WaitForExit(10000));
    EXPECT_EQ(thread.GetThreadExitCode(), 3);
}

TEST(ThreadBase, ExitCodeOfStillActiveValueMeansEnded) {
    auto shared = std::make_shared<Shared>();
    TestThread thread(shared, [](TestThread&) { return 259; });
    ASSERT_EQ(thread.InitInstance(THREAD_PRIORITY_NORMAL), 1);
    thread.Resume();
    EXPECT_TRUE(thread.WaitForExit(10000));
    EXPECT_FALSE(thread.StillActive());
    EXPECT_EQ(thread.GetThreadExitCode(), 259);
}

TEST(ThreadBase, ExceptionInTheBodyIsLoggedAndEndsOnlyTheThread) {
    log4cxx::LogManager::resetConfiguration();
    auto appender = std::make_shared<logtest::CapturingAppender>();
    log4cxx::Logger::getRootLogger()->addAppender(appender);

    auto shared = std::make_shared<Shared>();
    TestThread thread(shared, [](TestThread&) -> int { throw std::runtime_error("disk on fire"); });
    ASSERT_EQ(thread.InitInstance(THREAD_PRIORITY_NORMAL), 1);
    thread.Resume();
    EXPECT_TRUE(thread.WaitForExit(10000));
    EXPECT_EQ(thread.GetThreadExitCode(), -1);

    TestThread other(shared, [](TestThread&) -> int { throw 42; });
    ASSERT_EQ(other.InitInstance(THREAD_PRIORITY_NORMAL), 1);
    other.Resume();
    EXPECT_TRUE(other.WaitForExit(10000));
    EXPECT_EQ(other.GetThreadExitCode(), -1);

    const auto events = appender->events();
    log4cxx::LogManager::resetConfiguration();
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[0]->getLevel()->toInt(), log4cxx::Level::ERROR_INT);
    EXPECT_EQ(events[0]->getLoggerName(), "server");
    EXPECT_NE(messageOf(events[0]).find(L"disk on fire"), std::wstring::npos);
    EXPECT_NE(messageOf(events[0]).find(std::to_wstring(thread.GetThreadId())), std::wstring::npos);
    EXPECT_EQ(events[1]->getLevel()->toInt(), log4cxx::Level::ERROR_INT);
}

TEST(ThreadBase, RestartRunsTheBodyAgainWithAFreshExitCode) {
    auto shared = std::make_shared<Shared>();
    TestThread thread(shared, [shared](TestThread& self) {
        if (shared->runs == 1)
            self.setExitCode(5);
        return self.ExitInstance();
    });
    ASSERT_EQ(thread.InitInstance(THREAD_PRIORITY_NORMAL), 1);
    thread.Resume();
    ASSERT_TRUE(thread.WaitForExit(10000));
    EXPECT_EQ(thread.GetThreadExitCode(), 5);
    const DWORD firstId = thread.GetThreadId();

    ASSERT_EQ(thread.InitInstance(THREAD_PRIORITY_NORMAL), 1);
    EXPECT_EQ(thread.ExitInstance(), 0); // reset by the new start
    EXPECT_TRUE(thread.StillActive());
    thread.Resume();
    ASSERT_TRUE(thread.WaitForExit(10000));
    EXPECT_EQ(shared->runs.load(), 2);
    EXPECT_EQ(thread.GetThreadExitCode(), 0);
    EXPECT_NE(thread.GetThreadId(), 0u);
    (void)firstId;
}

// A body that copies what it needs onto its own stack first, so the object
// may go away while it runs.
class DetachableThread : public CThreadBase {
public:
    explicit DetachableThread(std::shared_ptr<Shared> shared) : m_shared(std::move(shared)) {}
    int Run() override {
        const std::shared_ptr<Shared> shared = m_shared;
        ++shared->runs;
        shared->waitForRelease();
        shared->finished = true;
        return 0;
    }

private:
    std::shared_ptr<Shared> m_shared;
};

TEST(ThreadBase, DestroyingARunningThreadsObjectLeavesItRunning) {
    auto shared = std::make_shared<Shared>();
    {
        DetachableThread thread(shared);
        ASSERT_EQ(thread.InitInstance(THREAD_PRIORITY_NORMAL), 1);
        thread.Resume();
        while (shared->runs == 0)
            std::this_thread::sleep_for(1ms);
    }
    EXPECT_FALSE(shared->finished.load());
    shared->letGo();
    for (int i = 0; i < 10000 && !shared->finished; ++i)
        std::this_thread::sleep_for(1ms);
    EXPECT_TRUE(shared->finished.load());
}

TEST(ThreadBase, DestroyingASuspendedThreadsObjectNeverRunsTheBody) {
    auto shared = std::make_shared<Shared>();
    {
        TestThread thread(shared, [](TestThread&) { return 0; });
        ASSERT_EQ(thread.InitInstance(THREAD_PRIORITY_NORMAL), 1);
    }
    std::this_thread::sleep_for(50ms);
    EXPECT_EQ(shared->runs.load(), 0);
}

TEST(ThreadBase, ThreadCanNameItselfFromItsBody) {
    auto shared = std::make_shared<Shared>();
    std::string seen;
    TestThread thread(shared, [&seen](TestThread& self) {
        CUtility::setThreadName(self.GetThreadId(), "ListenerThread");
        char name[32] = {};
        pthread_getname_np(pthread_self(), name, sizeof name);
        seen = name;
        return 0;
    });
    ASSERT_EQ(thread.InitInstance(THREAD_PRIORITY_NORMAL), 1);
    thread.Resume();
    ASSERT_TRUE(thread.WaitForExit(10000));
    EXPECT_EQ(seen, "ListenerThread");
}

// The size a thread was given, read from inside it.
std::size_t ownStackSize() {
    pthread_attr_t attributes;
    if (pthread_getattr_np(pthread_self(), &attributes) != 0)
        return 0;
    std::size_t size = 0;
    pthread_attr_getstacksize(&attributes, &size);
    pthread_attr_destroy(&attributes);
    return size;
}

TEST(ThreadBase, StackSizeAppliesToThreadsStartedAfterwards) {
    constexpr std::size_t kSmall = 320 * 1024;
    auto shared = std::make_shared<Shared>();
    std::size_t seen = 0;
    TestThread thread(shared, [&seen](TestThread&) {
        seen = ownStackSize();
        return 7;
    });
    thread.SetStackSize(kSmall);
    ASSERT_EQ(thread.InitInstance(THREAD_PRIORITY_NORMAL), 1);
    thread.Resume();
    ASSERT_TRUE(thread.WaitForExit(10000));
    EXPECT_EQ(thread.GetThreadExitCode(), std::optional<int>(7));
    EXPECT_GE(seen, kSmall);
    EXPECT_LT(seen, 2 * kSmall) << "the default stack is megabytes, not the size asked for";

    // Back to the default: the system's size, far above the small one.
    thread.SetStackSize(0);
    ASSERT_EQ(thread.InitInstance(THREAD_PRIORITY_NORMAL), 1);
    thread.Resume();
    ASSERT_TRUE(thread.WaitForExit(10000));
    EXPECT_GT(seen, 2 * kSmall);
}

} // namespace
