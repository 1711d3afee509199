// The service role's run: one server per machine (the server mutex), the
// order create - initialise - start - wait - destroy, and the stop request
// that hands the server its allowance and progress callback.

#include "QuillmarGUI/QuillmarAppServer.h"

#include "shared/Common/GlobalMutex.h"
#include "tests/platform/StateDirFixture.h"

#include <gtest/gtest.h>

#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

// What the fake server was asked, in order.
struct Journal {
    std::mutex lock; // guards calls
    std::vector<std::string> calls;
    void add(std::string call) {
        std::lock_guard guard(lock);
        calls.push_back(std::move(call));
    }
    std::vector<std::string> snapshot() {
        std::lock_guard guard(lock);
        return calls;
    }
};

class FakeServer : public IHostedServer {
public:
    FakeServer(Journal& journal, bool initializes, bool starts)
        : m_journal(journal), m_initializes(initializes), m_starts(starts) {}
    ~FakeServer() override { m_journal.add("destroyed"); }

    void setRunningAsService(bool service) override { m_journal.add(service ? "service" : "foreground"); }
    bool initialize(const std::wstring&, const std::wstring&) override {
        m_journal.add("initialize");
        return m_initializes;
    }
    bool startServer() override {
        m_journal.add("start");
        return m_starts;
    }
    void waitForStopRequest() override {
        m_journal.add("wait");
        std::unique_lock lock(m_lock);
        m_stop.wait(lock, [this] { return m_stopped; });
    }
    void setShutdownProgressCallback(DWORD timeoutMs, std::function<void()> progress) override {
        m_journal.add("allowance " + std::to_string(timeoutMs));
        progress();
        progress();
    }
    void requestStop() override {
        m_journal.add("stop");
        std::lock_guard lock(m_lock);
        m_stopped = true;
        m_stop.notify_all();
    }

private:
    Journal& m_journal;
    bool m_initializes;
    bool m_starts;
    std::mutex m_lock; // guards m_stopped
    std::condition_variable m_stop;
    bool m_stopped = false;
};

class QuillmarAppServerTest : public testsupport::StateDirTest {
protected:
    std::unique_ptr<CQuillmarAppServer> makeApp(bool initializes = true, bool starts = true) {
        auto app = std::make_unique<CQuillmarAppServer>(
            L"/opt/quillmar/QuillmarGUI", L"/opt/quillmar", L"/var/quillmar/data",
            [this, initializes, starts]() -> std::unique_ptr<IHostedServer> {
                ++m_created;
                return std::make_unique<FakeServer>(m_journal, initializes, starts);
            });
        app->setServiceParameters(L"Quillmar Test Service", false);
        app->setStatusReporter([this](const platform::ServiceStatusReport& report) {
            std::lock_guard guard(m_journal.lock);
            m_checkPoints.push_back(report.checkPoint);
        });
        return app;
    }

    // Runs the application on a thread until the fake server waits.
    void runUntilWaiting(CQuillmarAppServer& app, std::thread& thread, int& result) {
        thread = std::thread([&app, &result] { result = app.run(); });
        for (int i = 0; i < 500; ++i) {
            const auto calls = m_journal.snapshot();
            if (!calls.empty() && calls.back() == "wait")
                return;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        FAIL() << "the server never waited";
    }

    Journal m_journal;
    int m_created = 0;
    std::vector<DWORD> m_checkPoints;
};

TEST_F(QuillmarAppServerTest, RunsTheServerUntilTheStopRequestThenDestroysIt) {
    auto app = makeApp();
    app->handleControl(0); // an unknown control changes nothing
    std::thread thread;
    int result = -5;
    runUntilWaiting(*app, thread, result);

    // The server mutex is held while the server runs.
    CGlobalMutex probe(kServerRunningMutexName);
    EXPECT_TRUE(probe.alreadyExists());

    app->handleControl(platform::SERVICE_CONTROL_STOP);
    thread.join();
    EXPECT_EQ(result, 0);
    EXPECT_EQ(m_journal.snapshot(),
              (std::vector<std::string>{"foreground", "initialize", "start", "wait", "allowance 300000", "stop",
                                        "destroyed"}));
    // The stop request, then one report for each progress call.
    EXPECT_EQ(m_checkPoints, (std::vector<DWORD>{1, 2, 3}));

    // The mutex is given up when run ends.
    CGlobalMutex after(kServerRunningMutexName);
    EXPECT_FALSE(after.alreadyExists());
}

TEST_F(QuillmarAppServerTest, AnotherServerOnTheMachineKeepsThisOneFromStartingAndItSaysSo) {
    CGlobalMutex running(kServerRunningMutexName);
    ASSERT_FALSE(running.alreadyExists());
    auto app = makeApp();
    EXPECT_EQ(app->run(), CQuillmarAppServer::kExitAlreadyRunning);
    EXPECT_EQ(m_created, 0);
    EXPECT_TRUE(m_journal.snapshot().empty());
}

TEST_F(QuillmarAppServerTest, FailedInitializeOrStartEndsWithoutWaitingAndFails) {
    struct Case {
        bool initializes;
        bool starts;
        std::vector<std::string> calls;
    };
    const Case cases[] = {
        {false, true, {"foreground", "initialize", "destroyed"}},
        {true, false, {"foreground", "initialize", "start", "destroyed"}},
    };
    for (const auto& c : cases) {
        m_journal.calls.clear();
        auto app = makeApp(c.initializes, c.starts);
        EXPECT_EQ(app->run(), CQuillmarAppServer::kExitServerNotStarted);
        EXPECT_EQ(m_journal.snapshot(), c.calls);
    }
}

TEST_F(QuillmarAppServerTest, StopRequestBeforeTheServerExistsIsNotLost) {
    auto app = makeApp();
    app->terminateService();
    EXPECT_EQ(app->run(), 0);
    EXPECT_EQ(m_journal.snapshot(), (std::vector<std::string>{"foreground", "destroyed"}));
}

TEST_F(QuillmarAppServerTest, TheServerLearnsThatItRunsAsAService) {
    auto app = makeApp(false, false);
    app->setServiceMode();
    EXPECT_EQ(app->run(), CQuillmarAppServer::kExitServerNotStarted);
    EXPECT_EQ(m_journal.snapshot().front(), "service");
}

} // namespace
