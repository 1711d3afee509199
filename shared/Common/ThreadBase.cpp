#include "shared/Common/ThreadBase.h"

#include "shared/Common/CharConvert.h"
#include "shared/Common/Loggers.h"
#include "shared/Common/Utility.h"
#include "shared/Common/xlogger.h"

#include <climits>
#include <pthread.h>
#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <exception>
#include <functional>
#include <mutex>
#include <thread>

namespace {

constexpr int kExitCodeOnException = -1;

// A Windows-style priority as a nice value: each step is five nice levels.
int niceForPriority(int priority) {
    return std::clamp(-5 * priority, -20, 19);
}

} // namespace

// What the thread and its owner share. Lives as long as either holds it.
struct CThreadBase::State {
    std::mutex mutex; // guards every field below
    std::condition_variable changed;
    bool idKnown = false;
    DWORD threadId = 0;
    bool resumed = false;
    bool released = false; // the object is gone or started anew: never run it
    bool ended = false;
    int exitCode = 0;
};

CThreadBase::CThreadBase() = default;

CThreadBase::~CThreadBase() {
    release();
}

void CThreadBase::release() noexcept {
    if (!m_state)
        return;
    {
        std::lock_guard lock(m_state->mutex);
        m_state->released = true;
    }
    m_state->changed.notify_all();
    m_state.reset();
}

int CThreadBase::InitInstance(int priority) {
    if (m_state) {
        release();
        m_exitCode = 0;
    }
    auto state = std::make_shared<State>();
    if (!startDetached(state))
        return 0;
    DWORD threadId = 0;
    {
        std::unique_lock lock(state->mutex);
        state->changed.wait(lock, [&] { return state->idKnown; });
        threadId = state->threadId;
    }
    m_state = std::move(state);
    m_threadId = threadId;
    if (priority != THREAD_PRIORITY_NORMAL)
        ::setpriority(PRIO_PROCESS, static_cast<id_t>(threadId), niceForPriority(priority));
    return 1;
}

namespace {

// What a thread with a chosen stack size starts from: pthread_create takes
// one pointer, so the arguments travel in one owned object.
struct ThreadStart {
    std::function<void()> body;
};

void* runThreadStart(void* argument) {
    const std::unique_ptr<ThreadStart> start(static_cast<ThreadStart*>(argument));
    start->body();
    return nullptr;
}

} // namespace

bool CThreadBase::startDetached(const std::shared_ptr<State>& state) {
    if (m_stackSize == 0) {
        try {
            std::thread(threadProc, state, this).detach();
        } catch (const std::exception&) {
            return false;
        }
        return true;
    }

    pthread_attr_t attributes;
    if (pthread_attr_init(&attributes) != 0)
        return false;
    const std::size_t stackSize = std::max<std::size_t>(m_stackSize, PTHREAD_STACK_MIN);
    bool started = pthread_attr_setstacksize(&attributes, stackSize) == 0 &&
                   pthread_attr_setdetachstate(&attributes, PTHREAD_CREATE_DETACHED) == 0;
    if (started) {
        auto start = std::make_unique<ThreadStart>();
        start->body = [state, self = this] { threadProc(state, self); };
        pthread_t thread{};
        started = pthread_create(&thread, &attributes, runThreadStart, start.get()) == 0;
        if (started)
            start.release(); // the new thread owns it now
    }
    pthread_attr_destroy(&attributes);
    return started;
}

int CThreadBase::ExitInstance() {
    return m_exitCode;
}

bool CThreadBase::Resume() {
    if (!m_state)
        return false;
    {
        std::lock_guard lock(m_state->mutex);
        if (m_state->resumed)
            return false;
        m_state->resumed = true;
    }
    m_state->changed.notify_all();
    return true;
}

bool CThreadBase::StillActive() const {
    if (!m_state)
        return false;
    std::lock_guard lock(m_state->mutex);
    return !m_state->ended;
}

bool CThreadBase::WaitForExit(DWORD timeoutMs) {
    if (!StillActive())
        return true;
    std::unique_lock lock(m_state->mutex);
    const auto ended = [this] { return m_state->ended; };
    if (timeoutMs == kWaitInfinite)
        m_state->changed.wait(lock, ended);
    else
        m_state->changed.wait_for(lock, std::chrono::milliseconds(timeoutMs), ended);
    return m_state->ended;
}

std::optional<int> CThreadBase::GetThreadExitCode() const {
    if (!m_state)
        return std::nullopt;
    std::lock_guard lock(m_state->mutex);
    if (!m_state->ended)
        return std::nullopt;
    return m_state->exitCode;
}

void CThreadBase::threadProc(std::shared_ptr<State> state, CThreadBase* self) {
    bool run = false;
    {
        std::unique_lock lock(state->mutex);
        state->threadId = CUtility::getCurrentThreadId();
        state->idKnown = true;
        state->changed.notify_all();
        state->changed.wait(lock, [&] { return state->resumed || state->released; });
        run = state->resumed && !state->released;
    }
    int exitCode = 0;
    if (run) {
        try {
            exitCode = self->Run();
        } catch (const std::exception& e) {
            exitCode = kExitCodeOnException;
            XLOG_ERROR(loggers::server(),
                       L"Unhandled exception in thread " << state->threadId << L": " << convert::Utf8ToWide(e.what()));
        } catch (...) {
            exitCode = kExitCodeOnException;
            XLOG_ERROR(loggers::server(),
                       L"Unhandled exception in thread " << state->threadId);
        }
    }
    {
        std::lock_guard lock(state->mutex);
        state->exitCode = exitCode;
        state->ended = true;
    }
    state->changed.notify_all();
}
