#include "Server/StopAllowance.h"

#include "shared/Common/Loggers.h"
#include "shared/Common/xlogger.h"

std::uint32_t CStopAllowance::extraSteps(std::uint32_t allowanceMs, std::uint32_t stepMs)
{
    if (stepMs == 0)
        return 0;
    const std::uint32_t steps = allowanceMs / stepMs;
    return steps - steps / 15;
}

CStopAllowance::CStopAllowance(std::uint32_t allowanceMs, std::function<void()> progress, std::uint32_t stepMs)
    : m_stepMs(stepMs), m_maximum(extraSteps(allowanceMs, stepMs)), m_progress(std::move(progress))
{
}

void CStopAllowance::progress() const
{
    if (m_progress)
        m_progress();
}

bool CStopAllowance::waitFor(const std::wstring& name, const AgentWait& wait)
{
    XLOG_DEBUG(loggers::server(), L"Waiting for " << name << L" agent shutdown");
    for (;;) {
        if (wait(m_stepMs))
            return true;
        if (m_used >= m_maximum) {
            XLOG_ERROR(loggers::server(), L"Unable to shutdown " << name << L" agent in a timely manner");
            return false;
        }
        ++m_used;
        progress();
        XLOG_DEBUG(loggers::server(), name << L" agent needs more time: " << m_used << L" of " << m_maximum);
    }
}
