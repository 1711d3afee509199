// The service application base: the control handler's answers and status
// reports, the stop allowance it hands on, and the dispatcher that turns a
// stop signal into a stop request while run() works on its own thread.

#include "QuillmarGUI/ServiceApplication.h"

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <pthread.h>
#include <vector>

namespace {

using platform::ServiceStatusReport;

class RecordingApp : public CServiceApplication {
public:
    RecordingApp() {
        setServiceParameters(L"Quillmar Test Service", false);
        setStatusReporter([this](const ServiceStatusReport& report) { reports.push_back(report); });
    }

    int run() override {
        if (!waitForStop)
            return runResult;
        std::unique_lock lock(m_mutex);
        running = true;
        if (onRunning)
            onRunning();
        m_stopped.wait(lock, [this] { return stopRequested; });
        return runResult;
    }
    void terminateService() override {
        ++terminations;
        std::lock_guard lock(m_mutex);
        stopRequested = true;
        m_stopped.notify_all();
    }
    void pause() override { ++pauses; }
    void resume() override { ++resumes; }

    std::vector<ServiceStatusReport> reports;
    std::atomic<int> terminations{0};
    int pauses = 0;
    int resumes = 0;
    int runResult = 0;
    bool waitForStop = false;
    bool running = false;
    bool stopRequested = false;
    std::function<void()> onRunning;

private:
    std::mutex m_mutex; // guards running and stopRequested
    std::condition_variable m_stopped;
};

TEST(ServiceApplication, ControlRequestsAndTheirStatusReports) {
    RecordingApp app;
    app.setStatus(platform::SERVICE_RUNNING);
    ASSERT_EQ(app.status().checkPoint, 0u);

    EXPECT_EQ(app.handleControl(platform::SERVICE_CONTROL_INTERROGATE), 0u);
    EXPECT_EQ(app.status().currentState, platform::SERVICE_RUNNING);
    EXPECT_EQ(app.status().checkPoint, 0u);

    EXPECT_EQ(app.stopTimeout(), 30000u);
    EXPECT_EQ(app.handleControl(platform::SERVICE_CONTROL_STOP), 0u);
    EXPECT_EQ(app.terminations, 1);
    EXPECT_EQ(app.stopTimeout(), 300000u);
    ServiceStatusReport report = app.reports.back();
    EXPECT_EQ(report.currentState, platform::SERVICE_STOP_PENDING);
    EXPECT_EQ(report.checkPoint, 1u);
    EXPECT_EQ(report.waitHintMs, 10000u);

    // Each progress report of the stop advances the check point.
    app.reportStopProgress();
    app.reportStopProgress();
    EXPECT_EQ(app.reports.back().checkPoint, 3u);
    EXPECT_EQ(app.reports.back().waitHintMs, 10000u);

    const auto before = app.reports.size();
    EXPECT_EQ(app.handleControl(128), platform::ERROR_CALL_NOT_IMPLEMENTED);
    EXPECT_EQ(app.reports.size(), before);
    EXPECT_EQ(app.terminations, 1);

    EXPECT_EQ(app.handleControl(platform::SERVICE_CONTROL_PAUSE), 0u);
    EXPECT_EQ(app.handleControl(platform::SERVICE_CONTROL_CONTINUE), 0u);
    EXPECT_EQ(app.pauses, 1);
    EXPECT_EQ(app.resumes, 1);
}

TEST(ServiceApplication, ShutdownAllowances) {
    struct Case {
        DWORD control;
        std::optional<DWORD> configuredPreshutdown;
        DWORD expected;
    };
    const Case cases[] = {
        {platform::SERVICE_CONTROL_PRESHUTDOWN, 180000, 180000},
        {platform::SERVICE_CONTROL_PRESHUTDOWN, std::nullopt, 30000},
        {platform::SERVICE_CONTROL_SHUTDOWN, 180000, 30000},
        {platform::SERVICE_CONTROL_STOP, 180000, 300000},
    };
    for (const auto& c : cases) {
        RecordingApp app;
        if (c.configuredPreshutdown)
            app.setPreshutdownTimeout(*c.configuredPreshutdown);
        EXPECT_EQ(app.handleControl(c.control), 0u);
        EXPECT_EQ(app.stopTimeout(), c.expected) << c.control;
        EXPECT_EQ(app.terminations, 1) << c.control;
        EXPECT_EQ(app.status().currentState, platform::SERVICE_STOP_PENDING) << c.control;
    }
}

TEST(ServiceApplication, WithoutTheDispatcherRunsInTheForegroundAndKeepsItsResult) {
    RecordingApp app;
    app.runResult = -1;
    app.Run();
    EXPECT_EQ(static_cast<int>(app.exitCode()), -1);
    EXPECT_TRUE(app.reports.empty());
}

TEST(ServiceApplication, StopSignalReachesTheServiceThroughTheDispatcher) {
    for (const int signal : {SIGTERM, SIGINT}) {
        RecordingApp app;
        app.waitForStop = true;
        app.runResult = 5;
        app.setServiceMode();
        const pthread_t dispatcher = pthread_self();
        app.onRunning = [dispatcher, signal] { pthread_kill(dispatcher, signal); };
        app.Run();

        EXPECT_TRUE(app.isServiceMode());
        EXPECT_EQ(app.terminations, 1);
        // Under the dispatcher too the service's exit code is what run()
        // returned: a service that could not run says so.
        EXPECT_EQ(app.exitCode(), 5u);
        ASSERT_GE(app.reports.size(), 4u);
        EXPECT_EQ(app.reports[0].currentState, platform::SERVICE_START_PENDING);
        EXPECT_EQ(app.reports[0].checkPoint, 1u);
        EXPECT_EQ(app.reports[1].currentState, platform::SERVICE_RUNNING);
        EXPECT_EQ(app.reports[1].checkPoint, 0u);
        EXPECT_EQ(app.reports[2].currentState, platform::SERVICE_STOP_PENDING);
        EXPECT_EQ(app.reports[2].checkPoint, 1u);
        EXPECT_EQ(app.reports.back().currentState, platform::SERVICE_STOPPED);
        EXPECT_EQ(app.stopTimeout(), 300000u);
    }
}

TEST(ServiceApplication, StatusNotificationsForTheServiceManager) {
    EXPECT_EQ(platform::serviceStatusNotification({platform::SERVICE_RUNNING, 0, 10000, 0}),
              "READY=1\nSTATUS=Running");
    EXPECT_EQ(platform::serviceStatusNotification({platform::SERVICE_STOP_PENDING, 3, 10000, 0}),
              "STOPPING=1\nEXTEND_TIMEOUT_USEC=10000000");
    EXPECT_EQ(platform::serviceStatusNotification({platform::SERVICE_START_PENDING, 1, 10000, 0}), "");
}

} // namespace
