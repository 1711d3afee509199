#pragma once
// How long the server's stop may wait for its agents. Each agent is waited
// for in steps of a fixed length; a stop allowance grants a number of extra
// steps that all agents share. An agent still busy when the extra steps are
// used up is left running after an ERROR line, so a stop always ends in
// bounded time. The progress callback runs before each agent and after
// each time-out, so whoever stops the server keeps waiting.

#include <cstdint>
#include <functional>
#include <string>

class CStopAllowance {
public:
    static constexpr std::uint32_t kDefaultStepMs = 9000;

    // Waits up to the time-out for one agent; true when it finished.
    using AgentWait = std::function<bool(std::uint32_t timeoutMs)>;

    // The extra steps an allowance grants: q - q / 15 with q = allowance /
    // step (31 for 300000 ms, 3 for 30000 ms, none below one step).
    static std::uint32_t extraSteps(std::uint32_t allowanceMs, std::uint32_t stepMs = kDefaultStepMs);

    CStopAllowance(std::uint32_t allowanceMs, std::function<void()> progress, std::uint32_t stepMs = kDefaultStepMs);

    // Waits for the named agent: one step, then extra steps while any are
    // left. True when the agent finished.
    bool waitFor(const std::wstring& name, const AgentWait& wait);

    // Calls the progress callback.
    void progress() const;

    std::uint32_t maximumExtraSteps() const { return m_maximum; }
    std::uint32_t extraStepsUsed() const { return m_used; }

private:
    const std::uint32_t m_stepMs;
    const std::uint32_t m_maximum;
    const std::function<void()> m_progress;
    std::uint32_t m_used = 0;
};
