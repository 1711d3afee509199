#pragma once
// Agents, message blocks, timers, events, locks and a bounded task pool,
// built on the standard library's threads, mutexes and condition variables.
//
// Summary of the behaviour callers rely on:
// - An agent runs `run` on a thread of its own once started; `agent::wait`
//   blocks until it is done or cancelled and throws `operation_timed_out`
//   when a finite time-out passes first.
// - `unbounded_buffer` keeps messages in arrival order; `receive` takes the
//   oldest one. `overwrite_buffer` keeps only the latest value and `receive`
//   copies it without taking it.
// - `call` runs its function for each message, one message at a time, on the
//   sending thread: two senders never run the function at the same time.
// - A `timer` delivers its value from a thread of its own and waits for the
//   target to take it, so a timer never delivers twice at once.

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <exception>
#include <functional>
#include <limits>
#include <memory>
#include <mutex>
#include <optional>
#include <shared_mutex>
#include <stdexcept>
#include <thread>
#include <type_traits>
#include <vector>

namespace Concurrency {

// Waits without a limit.
inline constexpr unsigned COOPERATIVE_TIMEOUT_INFINITE = std::numeric_limits<unsigned>::max();
// What `event::wait` returns when its time-out passed.
inline constexpr std::size_t COOPERATIVE_WAIT_TIMEOUT = std::numeric_limits<std::size_t>::max();

// Thrown by the waits that report a passed time-out as an error.
class operation_timed_out : public std::runtime_error {
public:
    operation_timed_out() : std::runtime_error("operation timed out") {}
};

namespace detail {
// The absolute deadline for a wait of timeoutMs from now; none when infinite.
std::optional<std::chrono::steady_clock::time_point> deadlineAfter(unsigned timeoutMs);

// Waits on cv under lock until pred holds or the deadline passes; returns pred().
template <typename Pred>
bool waitUntil(std::condition_variable& cv, std::unique_lock<std::mutex>& lock,
               const std::optional<std::chrono::steady_clock::time_point>& deadline, Pred pred) {
    if (!deadline) {
        cv.wait(lock, pred);
        return true;
    }
    return cv.wait_until(lock, *deadline, pred);
}
}  // namespace detail

// Blocks the calling thread for the given number of milliseconds.
void wait(unsigned milliseconds);

// ---------------------------------------------------------------------------
// Synchronisation

// Manual-reset event: once set, every wait returns until it is reset.
class event {
public:
    event() = default;
    event(const event&) = delete;
    event& operator=(const event&) = delete;

    void set();
    void reset();
    // 0 when the event is set, COOPERATIVE_WAIT_TIMEOUT when the time-out passed first.
    std::size_t wait(unsigned timeoutMs = COOPERATIVE_TIMEOUT_INFINITE);

private:
    std::mutex m_mutex;  // guards m_signalled
    std::condition_variable m_changed;
    bool m_signalled = false;
};

// Non-recursive mutual exclusion.
class critical_section {
public:
    critical_section() = default;
    critical_section(const critical_section&) = delete;
    critical_section& operator=(const critical_section&) = delete;

    void lock() { m_mutex.lock(); }
    bool try_lock() { return m_mutex.try_lock(); }
    void unlock() { m_mutex.unlock(); }

    class scoped_lock {
    public:
        explicit scoped_lock(critical_section& cs) : m_cs(cs) { m_cs.lock(); }
        ~scoped_lock() { m_cs.unlock(); }
        scoped_lock(const scoped_lock&) = delete;
        scoped_lock& operator=(const scoped_lock&) = delete;

    private:
        critical_section& m_cs;
    };

private:
    std::mutex m_mutex;  // the section itself
};

// Many readers or one writer. `unlock` releases whichever kind the caller holds.
class reader_writer_lock {
public:
    reader_writer_lock() = default;
    reader_writer_lock(const reader_writer_lock&) = delete;
    reader_writer_lock& operator=(const reader_writer_lock&) = delete;

    void lock();
    bool try_lock();
    void lock_read();
    bool try_lock_read();
    void unlock();

    class scoped_lock {
    public:
        explicit scoped_lock(reader_writer_lock& l) : m_lock(l) { m_lock.lock(); }
        ~scoped_lock() { m_lock.unlock(); }
        scoped_lock(const scoped_lock&) = delete;
        scoped_lock& operator=(const scoped_lock&) = delete;

    private:
        reader_writer_lock& m_lock;
    };

    class scoped_lock_read {
    public:
        explicit scoped_lock_read(reader_writer_lock& l) : m_lock(l) { m_lock.lock_read(); }
        ~scoped_lock_read() { m_lock.unlock(); }
        scoped_lock_read(const scoped_lock_read&) = delete;
        scoped_lock_read& operator=(const scoped_lock_read&) = delete;

    private:
        reader_writer_lock& m_lock;
    };

private:
    std::shared_mutex m_mutex;  // the lock itself: exclusive for writers, shared for readers
    // True while a writer holds m_mutex; only the writer changes it, and no
    // reader can hold the lock meanwhile.
    std::atomic<bool> m_writerHeld{false};
};

// ---------------------------------------------------------------------------
// Agents

enum agent_status { agent_created, agent_runnable, agent_started, agent_done, agent_canceled };

// A unit of work with its own thread. Derived classes implement `run` and call
// `done` as its last step. The owner waits for the agent (agent::wait) before
// destroying it; the destructor joins the agent's thread.
class agent {
public:
    agent() = default;
    virtual ~agent();
    agent(const agent&) = delete;
    agent& operator=(const agent&) = delete;

    agent_status status() const;
    // Starts `run` on the agent's thread; false unless the agent was just created.
    bool start();
    // Cancels an agent that has not started running; false otherwise.
    bool cancel();

    // Waits until the agent is done or cancelled and returns that status.
    // Throws operation_timed_out when a finite time-out passes first.
    static agent_status wait(agent* a, unsigned timeoutMs = COOPERATIVE_TIMEOUT_INFINITE);

protected:
    virtual void run() = 0;
    // Marks a running agent as done and wakes its waiters; false if it was not running.
    bool done();

private:
    void threadMain();

    mutable std::mutex m_mutex;  // guards m_status
    std::condition_variable m_statusChanged;
    agent_status m_status = agent_created;
    std::thread m_thread;  // set once by start(), joined by the destructor
};

// ---------------------------------------------------------------------------
// Message blocks

template <typename T>
class ITarget {
public:
    virtual ~ITarget() = default;
    // Offers one message; true when the block took it. Returns once taken.
    virtual bool send_message(const T& value) = 0;
    // Offers one message without waiting for it to be processed.
    virtual bool asend_message(const T& value) { return send_message(value); }
};

template <typename T>
class ISource {
public:
    virtual ~ISource() = default;
    // Waits up to timeoutMs for a message; empty when none came in time.
    virtual std::optional<T> receive_message(unsigned timeoutMs) = 0;
    // A message if one is there now, else empty.
    virtual std::optional<T> try_receive_message() = 0;
};

// First in, first out; never refuses a message.
template <typename T>
class unbounded_buffer : public ITarget<T>, public ISource<T> {
public:
    unbounded_buffer() = default;
    unbounded_buffer(const unbounded_buffer&) = delete;
    unbounded_buffer& operator=(const unbounded_buffer&) = delete;

    bool send_message(const T& value) override {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_items.push_back(value);
        }
        m_arrived.notify_one();
        return true;
    }

    std::optional<T> receive_message(unsigned timeoutMs) override {
        std::unique_lock<std::mutex> lock(m_mutex);
        if (!detail::waitUntil(m_arrived, lock, detail::deadlineAfter(timeoutMs),
                               [this] { return !m_items.empty(); }))
            return std::nullopt;
        return takeFront();
    }

    std::optional<T> try_receive_message() override {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (m_items.empty())
            return std::nullopt;
        return takeFront();
    }

    bool enqueue(const T& value) { return send_message(value); }
    T dequeue() { return *receive_message(COOPERATIVE_TIMEOUT_INFINITE); }

private:
    // Caller holds m_mutex and has checked that an item is there.
    std::optional<T> takeFront() {
        std::optional<T> front(std::move(m_items.front()));
        m_items.pop_front();
        return front;
    }

    std::mutex m_mutex;  // guards m_items
    std::condition_variable m_arrived;
    std::deque<T> m_items;
};

// Holds the latest value; receiving copies it and leaves it in place.
template <typename T>
class overwrite_buffer : public ITarget<T>, public ISource<T> {
public:
    overwrite_buffer() = default;
    overwrite_buffer(const overwrite_buffer&) = delete;
    overwrite_buffer& operator=(const overwrite_buffer&) = delete;

    bool send_message(const T& value) override {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_value = value;
        }
        m_arrived.notify_all();
        return true;
    }

    std::optional<T> receive_message(unsigned timeoutMs) override {
        std::unique_lock<std::mutex> lock(m_mutex);
        if (!detail::waitUntil(m_arrived, lock, detail::deadlineAfter(timeoutMs),
                               [this] { return m_value.has_value(); }))
            return std::nullopt;
        return m_value;
    }

    std::optional<T> try_receive_message() override {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_value;
    }

    bool has_value() const {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_value.has_value();
    }
    T value() { return *receive_message(COOPERATIVE_TIMEOUT_INFINITE); }

private:
    mutable std::mutex m_mutex;  // guards m_value
    std::condition_variable m_arrived;
    std::optional<T> m_value;
};

// Runs a function for each message, one message at a time, on the sending
// thread; `send` returns once the function returned. An optional filter
// refuses messages before the function sees them.
template <typename T>
class call : public ITarget<T> {
public:
    using function = std::function<void(const T&)>;
    using filter = std::function<bool(const T&)>;

    explicit call(function fn, filter accept = {}) : m_fn(std::move(fn)), m_filter(std::move(accept)) {}
    call(const call&) = delete;
    call& operator=(const call&) = delete;

    bool send_message(const T& value) override {
        if (m_filter && !m_filter(value))
            return false;
        std::lock_guard<std::mutex> lock(m_running);
        m_fn(value);
        return true;
    }

private:
    const function m_fn;
    const filter m_filter;
    std::mutex m_running;  // held while m_fn runs, so calls never overlap
};

template <typename T>
bool send(ITarget<T>& target, const std::type_identity_t<T>& value) {
    return target.send_message(value);
}
template <typename T>
bool send(ITarget<T>* target, const std::type_identity_t<T>& value) {
    return target->send_message(value);
}
template <typename T>
bool asend(ITarget<T>& target, const std::type_identity_t<T>& value) {
    return target.asend_message(value);
}
template <typename T>
bool asend(ITarget<T>* target, const std::type_identity_t<T>& value) {
    return target->asend_message(value);
}

// Waits for a message; throws operation_timed_out when a finite time-out passes first.
template <typename T>
T receive(ISource<T>& source, unsigned timeoutMs = COOPERATIVE_TIMEOUT_INFINITE) {
    std::optional<T> value = source.receive_message(timeoutMs);
    if (!value)
        throw operation_timed_out();
    return std::move(*value);
}
template <typename T>
T receive(ISource<T>* source, unsigned timeoutMs = COOPERATIVE_TIMEOUT_INFINITE) {
    return receive(*source, timeoutMs);
}

// Takes a message if one is there now; false otherwise (value untouched).
template <typename T>
bool try_receive(ISource<T>& source, T& value) {
    std::optional<T> got = source.try_receive_message();
    if (!got)
        return false;
    value = std::move(*got);
    return true;
}
template <typename T>
bool try_receive(ISource<T>* source, T& value) {
    return try_receive(*source, value);
}

// ---------------------------------------------------------------------------
// Timers

namespace detail {
// The thread and schedule of one timer; fires `deliver` on the timer's thread,
// never twice at once.
class TimerCore {
public:
    TimerCore(unsigned periodMs, bool repeating, std::function<void()> deliver);
    ~TimerCore();
    TimerCore(const TimerCore&) = delete;
    TimerCore& operator=(const TimerCore&) = delete;

    void start();
    void stop();
    void pause();

private:
    enum class State { stopped, running, paused };
    void threadMain();

    const std::chrono::milliseconds m_period;
    const bool m_repeating;
    const std::function<void()> m_deliver;

    std::mutex m_mutex;  // guards m_state, m_due, m_quit
    std::condition_variable m_changed;
    State m_state = State::stopped;
    std::chrono::steady_clock::time_point m_due;
    bool m_quit = false;
    std::thread m_thread;  // started by the constructor, joined by the destructor
};
}  // namespace detail

// Delivers value to target after the period, once or repeatedly. Created
// stopped. `stop` ends the schedule (the next `start` waits a whole period);
// `pause` holds a repeating timer and `start` resumes it (on a one-shot timer
// it is `stop`). A delivery in progress is not interrupted; the destructor
// waits for it. Never destroy a timer from its own delivery.
template <typename T>
class timer {
public:
    timer(unsigned periodMs, const T& value, ITarget<T>* target = nullptr, bool repeating = false)
        : m_value(value), m_target(target),
          m_core(periodMs, repeating, [this] { deliver(); }) {}
    timer(const timer&) = delete;
    timer& operator=(const timer&) = delete;

    void start() { m_core.start(); }
    void stop() { m_core.stop(); }
    void pause() { m_core.pause(); }

private:
    void deliver() {
        if (m_target)
            m_target->send_message(m_value);
    }

    const T m_value;
    ITarget<T>* const m_target;
    detail::TimerCore m_core;  // last member: its thread stops before the others go
};

// ---------------------------------------------------------------------------
// Tasks

// A fixed number of worker threads running queued tasks in order of arrival.
// The destructor runs the tasks still queued, then joins the workers.
class thread_pool {
public:
    explicit thread_pool(unsigned threads);
    ~thread_pool();
    thread_pool(const thread_pool&) = delete;
    thread_pool& operator=(const thread_pool&) = delete;

    void submit(std::function<void()> task);
    unsigned size() const { return static_cast<unsigned>(m_workers.size()); }

    // The program's shared pool (one worker per processor, at least two).
    static thread_pool& shared();

private:
    void workerMain();

    std::mutex m_mutex;  // guards m_tasks, m_quit
    std::condition_variable m_queued;
    std::deque<std::function<void()>> m_tasks;
    bool m_quit = false;
    std::vector<std::thread> m_workers;
};

// Tasks run on a pool and waited for together. `wait` rethrows the first
// exception a task threw. Never wait on a group from a task of the same pool.
class task_group {
public:
    explicit task_group(thread_pool& pool = thread_pool::shared()) : m_pool(pool) {}
    ~task_group();
    task_group(const task_group&) = delete;
    task_group& operator=(const task_group&) = delete;

    void run(std::function<void()> task);
    void wait();

private:
    void finished(std::exception_ptr error);

    thread_pool& m_pool;
    std::mutex m_mutex;  // guards m_pending, m_error
    std::condition_variable m_allDone;
    std::size_t m_pending = 0;
    std::exception_ptr m_error;
};

}  // namespace Concurrency
