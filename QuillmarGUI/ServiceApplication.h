#pragma once
// The base of the program's two application objects (the service and the
// console). It keeps the service's status and its stop allowances, connects
// the process to the service dispatcher when the program was started as the
// service, and otherwise runs the application directly on the calling
// thread.
//
// Under the dispatcher the application's run works on the service thread,
// and the stop requests (SIGTERM, SIGINT) reach handleControl on the
// dispatcher's thread, which hands them to terminateService together with
// a stop allowance.

#include "platform/ServiceDispatcher.h"
#include "platform/Win32Types.h"
#include "shared/Common/ServiceApp.h"

#include <atomic>
#include <functional>
#include <mutex>
#include <string>

class CServiceApplication : public CServiceApp {
public:
    // What the service manager lets a stop take, in milliseconds.
    static constexpr DWORD kDefaultStopTimeoutMs = 30000;
    static constexpr DWORD kStopRequestTimeoutMs = 300000;
    // The wait hint of every status report.
    static constexpr DWORD kWaitHintMs = 10000;

    using StatusReporter = std::function<void(const platform::ServiceStatusReport&)>;

    CServiceApplication();
    ~CServiceApplication() override = default;

    // The application's main work; its result is the exit code when it runs
    // without the dispatcher.
    virtual int run() = 0;
    // Asks a running run() to finish. Called on the dispatcher's thread: it
    // only signals, it never waits for run() to end.
    virtual void terminateService() = 0;
    virtual void pause() {}
    virtual void resume() {}

    // Names the service and resets the status (stopped, check point 0).
    void setServiceParameters(const std::wstring& serviceName, bool interactive);

    // Runs the application: under the dispatcher in service mode, else
    // directly. Afterwards exitCode() holds the process's exit code.
    void Run();

    // The dispatcher's two entries: the service's main function (on the
    // service thread) and the control handler (on the dispatcher's thread).
    void serviceMain();
    DWORD handleControl(DWORD control);

    // Sets the state and reports it: running and stopped reset the check
    // point to 0, every other state advances it by one.
    void setStatus(DWORD state);
    // One more stop-pending report (the server's shutdown progress).
    void reportStopProgress();

    bool isServiceMode() const { return m_serviceMode.load(); }
    void setServiceMode() { m_serviceMode.store(true); }
    DWORD stopTimeout() const { return m_stopTimeout.load(); }
    DWORD exitCode() const;
    platform::ServiceStatusReport status() const;

    // Where status reports go (the service manager by default).
    void setStatusReporter(StatusReporter reporter);
    // The pre-shutdown allowance (the service's configured one when set).
    void setPreshutdownTimeout(DWORD milliseconds) { m_preshutdownTimeout.store(milliseconds); }

private:
    void unsafe_report();

    mutable std::mutex m_statusLock; // guards m_status, m_counter and m_reporter
    platform::ServiceStatusReport m_status;
    DWORD m_counter = 0;
    StatusReporter m_reporter;
    std::atomic<bool> m_serviceMode{false};
    std::atomic<DWORD> m_stopTimeout{kDefaultStopTimeoutMs};
    std::atomic<DWORD> m_preshutdownTimeout{kDefaultStopTimeoutMs};
};
