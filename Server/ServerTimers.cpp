#include "Server/ServerTimers.h"

#include "shared/Common/CharConvert.h"
#include "shared/Common/LogContextScope.h"
#include "shared/Common/xlogger.h"

#include <exception>

CServerTimers::Periods CServerTimers::defaultPeriods()
{
    Periods periods{};
    for (std::size_t i = 0; i < Count; ++i)
        periods[i] = kSchedule[i].periodMs;
    return periods;
}

CServerTimers::CServerTimers(Checks checks, std::function<bool()> isStarted, const Periods& periodsMs)
    : m_checks(std::move(checks)), m_isStarted(std::move(isStarted))
{
    for (std::size_t i = 0; i < Count; ++i) {
        m_calls[i] = std::make_unique<Concurrency::call<std::size_t>>([this](const std::size_t& timer) { runCheck(timer); });
        m_timers[i] = std::make_unique<Concurrency::timer<std::size_t>>(periodsMs[i], i, m_calls[i].get(),
                                                                        kSchedule[i].repeating);
    }
}

CServerTimers::~CServerTimers()
{
    // The timers go first: each waits for a delivery in progress, which may
    // still use the call blocks and the checks.
    for (auto& timer : m_timers)
        timer.reset();
}

void CServerTimers::startAll()
{
    for (Timer timer : kStartOrder)
        start(timer);
}

void CServerTimers::start(Timer timer)
{
    if (m_running[timer].exchange(true))
        return;
    m_stopped.reset();
    m_timers[timer]->start();
}

bool CServerTimers::isRunning(Timer timer) const
{
    return m_running[timer].load();
}

void CServerTimers::stopAll()
{
    for (auto it = kStartOrder.rbegin(); it != kStartOrder.rend(); ++it) {
        m_timers[*it]->stop();
        m_running[*it].store(false);
    }
    m_stopped.set();
}

bool CServerTimers::waitForStopped(unsigned timeoutMs)
{
    return m_stopped.wait(timeoutMs) == 0;
}

void CServerTimers::runCheck(std::size_t timer)
{
    CLogContextScope scope(L"server");
    if (!kSchedule[timer].repeating)
        m_running[timer].store(false); // a one-shot timer stops by itself
    if (kSchedule[timer].onlyWhileStarted && !(m_isStarted && m_isStarted()))
        return;
    if (!m_checks[timer])
        return;
    try {
        m_checks[timer]();
    } catch (const std::exception& e) {
        static const log4cxx::LoggerPtr logger = log4cxx::XLogger::getLogger(L"server");
        XLOG_ERROR(logger, L"Periodic check " << timer << L" failed: " << convert::MbToWide(e.what()));
    }
}
