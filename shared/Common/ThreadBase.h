#pragma once
// Base of the program's long-running worker threads. A subclass supplies the
// body (Run); the base creates the thread suspended, the owner resumes it
// once the object is ready, and anyone may ask whether it still runs or wait
// for its end.
//
//   class CListenerThread : public CThreadBase { int Run() override; ... };
//   if (thread.InitInstance(THREAD_PRIORITY_NORMAL)) thread.Resume();
//   ...
//   thread.WaitForExit(5000);
//
// The thread's shared state outlives the object: destroying the object of a
// running thread leaves the thread running (the subclass must keep whatever
// Run uses alive); destroying it before Resume ends the thread without
// running the body. An exception leaving Run is caught at the thread's edge
// and logged on "server"; the exit code is then -1.

#include "platform/Win32Types.h"

#include <cstddef>
#include <memory>
#include <optional>

// Thread priorities as InitInstance takes them. Raising a priority needs
// privileges the program usually lacks; such a request is quietly ignored.
inline constexpr int THREAD_PRIORITY_IDLE = -15;
inline constexpr int THREAD_PRIORITY_LOWEST = -2;
inline constexpr int THREAD_PRIORITY_BELOW_NORMAL = -1;
inline constexpr int THREAD_PRIORITY_NORMAL = 0;
inline constexpr int THREAD_PRIORITY_ABOVE_NORMAL = 1;
inline constexpr int THREAD_PRIORITY_HIGHEST = 2;
inline constexpr int THREAD_PRIORITY_TIME_CRITICAL = 15;

// A time-out that never ends.
inline constexpr DWORD kWaitInfinite = 0xFFFFFFFFu;

class CThreadBase {
public:
    CThreadBase();
    virtual ~CThreadBase();

    CThreadBase(const CThreadBase&) = delete;
    CThreadBase& operator=(const CThreadBase&) = delete;

    // Creates the thread suspended and applies the priority. 1 when the
    // thread was created, 0 when not. A thread of an earlier start is let
    // go (left running) and the exit code reset to 0.
    virtual int InitInstance(int priority);

    // The thread body; its result is the thread's exit code. Subclasses
    // store their result in m_exitCode and return ExitInstance().
    virtual int Run() = 0;

    // The exit code field.
    virtual int ExitInstance();

    // Lets the suspended thread run. False when there is no thread or it was
    // resumed already.
    bool Resume();

    // True while a thread was created and has not ended (suspended counts).
    bool StillActive() const;

    // Waits up to the time-out (milliseconds; kWaitInfinite for ever) for
    // the thread to end. True when it has ended or was never started.
    bool WaitForExit(DWORD timeoutMs);

    // The value Run returned, once the thread has ended.
    std::optional<int> GetThreadExitCode() const;

    // The id of the thread (as CUtility::setThreadName takes it); 0 before
    // the first start.
    DWORD GetThreadId() const noexcept { return m_threadId; }

    // Stack size in bytes for threads that InitInstance creates from now on;
    // 0 (the default) keeps the system's default size. Thousands of idle
    // session threads stay cheap with a small stack.
    void SetStackSize(std::size_t bytes) noexcept { m_stackSize = bytes; }

protected:
    int m_exitCode = 0;

private:
    struct State;

    static void threadProc(std::shared_ptr<State> state, CThreadBase* self);
    void release() noexcept;

    // Starts threadProc on a new detached thread with the configured stack
    // size; false when the system refuses the thread.
    bool startDetached(const std::shared_ptr<State>& state);

    std::shared_ptr<State> m_state; // the thread's handle; null before the first start
    DWORD m_threadId = 0;
    std::size_t m_stackSize = 0;
};
