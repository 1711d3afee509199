#pragma once
// The server's eight periodic timers. Each timer feeds a call block of its
// own, so one check never overlaps itself (checks of different timers may
// run at the same time). Every check but the tick does nothing while the
// server is not started; each runs with the log context "server" and an
// exception it throws is logged and does not stop the timer.

#include "platform/Concurrency.h"

#include <array>
#include <atomic>
#include <cstddef>
#include <functional>
#include <memory>

class CServerTimers {
public:
    enum Timer : std::size_t {
        Tick,           // the 2-second tick
        ServerSync,     // backup-server synchronisation
        EventTimer,     // timed event rules and folder monitors
        SessionReport,  // the session report item
        ShareExpiry,    // public-share expiry
        ScimCaches,     // SCIM cache save
        DailyTelemetry, // telemetry every day
        FirstTelemetry, // telemetry once, about five minutes after start
        Count
    };

    struct Schedule {
        unsigned periodMs;
        bool repeating;
        bool onlyWhileStarted;
    };

    using Periods = std::array<unsigned, Count>;
    using Checks = std::array<std::function<void()>, Count>;

    static constexpr std::array<Schedule, Count> kSchedule{{
        {2000, true, false},
        {180000, true, true},
        {60000, true, true},
        {300000, true, true},
        {607000, true, true},
        {1800000, true, true},
        {86400000, true, true},
        {305000, false, true},
    }};
    // The order in which the server starts them; they stop in reverse.
    static constexpr std::array<Timer, Count> kStartOrder{
        {ServerSync, Tick, EventTimer, SessionReport, ShareExpiry, ScimCaches, DailyTelemetry, FirstTelemetry}};

    static Periods defaultPeriods();

    // All created stopped. isStarted tells whether the server is started.
    CServerTimers(Checks checks, std::function<bool()> isStarted, const Periods& periodsMs = defaultPeriods());
    ~CServerTimers();

    CServerTimers(const CServerTimers&) = delete;
    CServerTimers& operator=(const CServerTimers&) = delete;

    // Starts every timer in kStartOrder; the first run of each comes one
    // period later.
    void startAll();
    // Starts one timer unless it runs already.
    void start(Timer timer);
    bool isRunning(Timer timer) const;
    // Stops every timer in reverse start order (a timer that does not run
    // is only marked stopped), then sets the stopped event. A check already
    // running finishes.
    void stopAll();
    // Waits until stopAll has run; false when the time-out passed first.
    bool waitForStopped(unsigned timeoutMs = Concurrency::COOPERATIVE_TIMEOUT_INFINITE);

private:
    void runCheck(std::size_t timer);

    const Checks m_checks;
    const std::function<bool()> m_isStarted;
    std::array<std::atomic<bool>, Count> m_running{};
    Concurrency::event m_stopped;
    // One call block per timer; declared before the timers that feed them.
    std::array<std::unique_ptr<Concurrency::call<std::size_t>>, Count> m_calls;
    std::array<std::unique_ptr<Concurrency::timer<std::size_t>>, Count> m_timers;
};
