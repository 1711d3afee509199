#include "platform/Concurrency.h"

#include <algorithm>
#include <utility>

namespace Concurrency {

namespace detail {

std::optional<std::chrono::steady_clock::time_point> deadlineAfter(unsigned timeoutMs) {
    if (timeoutMs == COOPERATIVE_TIMEOUT_INFINITE)
        return std::nullopt;
    return std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
}

}  // namespace detail

void wait(unsigned milliseconds) {
    std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
}

// --- event -----------------------------------------------------------------

void event::set() {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_signalled = true;
    // Notified under the lock: a waiter may destroy the event as soon as it wakes.
    m_changed.notify_all();
}

void event::reset() {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_signalled = false;
}

std::size_t event::wait(unsigned timeoutMs) {
    std::unique_lock<std::mutex> lock(m_mutex);
    // A look without a wait never sleeps: the condition variable would still
    // make a system call for a deadline that has already passed.
    if (m_signalled)
        return 0;
    if (timeoutMs == 0)
        return COOPERATIVE_WAIT_TIMEOUT;
    if (detail::waitUntil(m_changed, lock, detail::deadlineAfter(timeoutMs), [this] { return m_signalled; }))
        return 0;
    return COOPERATIVE_WAIT_TIMEOUT;
}

// --- reader_writer_lock ----------------------------------------------------

void reader_writer_lock::lock() {
    m_mutex.lock();
    m_writerHeld.store(true);
}

bool reader_writer_lock::try_lock() {
    if (!m_mutex.try_lock())
        return false;
    m_writerHeld.store(true);
    return true;
}

void reader_writer_lock::lock_read() {
    m_mutex.lock_shared();
}

bool reader_writer_lock::try_lock_read() {
    return m_mutex.try_lock_shared();
}

void reader_writer_lock::unlock() {
    if (m_writerHeld.exchange(false))
        m_mutex.unlock();
    else
        m_mutex.unlock_shared();
}

// --- agent -----------------------------------------------------------------

agent::~agent() {
    if (!m_thread.joinable())
        return;
    if (m_thread.get_id() == std::this_thread::get_id())
        m_thread.detach();  // an agent that ends itself from run()
    else
        m_thread.join();
}

agent_status agent::status() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_status;
}

bool agent::start() {
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_status != agent_created)
        return false;
    m_status = agent_runnable;
    m_thread = std::thread([this] { threadMain(); });
    return true;
}

bool agent::cancel() {
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_status != agent_created && m_status != agent_runnable)
        return false;
    m_status = agent_canceled;
    m_statusChanged.notify_all();
    return true;
}

bool agent::done() {
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_status != agent_started)
        return false;
    m_status = agent_done;
    // Notified under the lock: a waiter may destroy the agent as soon as it wakes.
    m_statusChanged.notify_all();
    return true;
}

void agent::threadMain() {
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (m_status != agent_runnable)
            return;  // cancelled before the thread got going
        m_status = agent_started;
        m_statusChanged.notify_all();
    }
    run();
}

agent_status agent::wait(agent* a, unsigned timeoutMs) {
    std::unique_lock<std::mutex> lock(a->m_mutex);
    if (!detail::waitUntil(a->m_statusChanged, lock, detail::deadlineAfter(timeoutMs), [a] {
            return a->m_status == agent_done || a->m_status == agent_canceled;
        }))
        throw operation_timed_out();
    return a->m_status;
}

// --- timer -----------------------------------------------------------------

namespace detail {

TimerCore::TimerCore(unsigned periodMs, bool repeating, std::function<void()> deliver)
    : m_period(periodMs), m_repeating(repeating), m_deliver(std::move(deliver)),
      m_thread([this] { threadMain(); }) {}

TimerCore::~TimerCore() {
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_quit = true;
    }
    m_changed.notify_all();
    m_thread.join();
}

void TimerCore::start() {
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (m_state == State::running)
            return;
        if (m_state == State::stopped)
            m_due = std::chrono::steady_clock::now() + m_period;
        // A paused timer keeps its due time; if it has passed, it fires now.
        m_state = State::running;
    }
    m_changed.notify_all();
}

void TimerCore::stop() {
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_state = State::stopped;
    }
    m_changed.notify_all();
}

void TimerCore::pause() {
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (m_state == State::running)
            m_state = m_repeating ? State::paused : State::stopped;
    }
    m_changed.notify_all();
}

void TimerCore::threadMain() {
    std::unique_lock<std::mutex> lock(m_mutex);
    while (!m_quit) {
        if (m_state != State::running) {
            m_changed.wait(lock);
            continue;
        }
        const auto due = m_due;
        if (m_changed.wait_until(lock, due, [this, due] {
                return m_quit || m_state != State::running || m_due != due;
            }))
            continue;  // stopped, paused, restarted or ending: look again
        if (m_repeating) {
            const auto now = std::chrono::steady_clock::now();
            m_due += m_period;
            if (m_due <= now)
                m_due = now + m_period;  // a slow delivery skips the ticks it missed
        } else {
            m_state = State::stopped;
        }
        lock.unlock();
        m_deliver();
        lock.lock();
    }
}

}  // namespace detail

// --- thread_pool -----------------------------------------------------------

thread_pool::thread_pool(unsigned threads) {
    const unsigned count = std::max(1u, threads);
    m_workers.reserve(count);
    for (unsigned i = 0; i < count; ++i)
        m_workers.emplace_back([this] { workerMain(); });
}

thread_pool::~thread_pool() {
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_quit = true;
    }
    m_queued.notify_all();
    for (std::thread& worker : m_workers)
        worker.join();
}

void thread_pool::submit(std::function<void()> task) {
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_tasks.push_back(std::move(task));
    }
    m_queued.notify_one();
}

thread_pool& thread_pool::shared() {
    static thread_pool pool(std::max(2u, std::thread::hardware_concurrency()));
    return pool;
}

void thread_pool::workerMain() {
    std::unique_lock<std::mutex> lock(m_mutex);
    for (;;) {
        m_queued.wait(lock, [this] { return m_quit || !m_tasks.empty(); });
        if (m_tasks.empty())
            return;  // quitting with nothing left to run
        std::function<void()> task = std::move(m_tasks.front());
        m_tasks.pop_front();
        lock.unlock();
        task();
        task = nullptr;  // whatever the task holds goes before the lock is retaken
        lock.lock();
    }
}

// --- task_group ------------------------------------------------------------

task_group::~task_group() {
    // Tasks refer to this group; they must all end before it goes.
    std::unique_lock<std::mutex> lock(m_mutex);
    m_allDone.wait(lock, [this] { return m_pending == 0; });
}

void task_group::run(std::function<void()> task) {
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        ++m_pending;
    }
    m_pool.submit([this, task = std::move(task)] {
        std::exception_ptr error;
        try {
            task();
        } catch (...) {
            error = std::current_exception();
        }
        finished(error);
    });
}

void task_group::wait() {
    std::unique_lock<std::mutex> lock(m_mutex);
    m_allDone.wait(lock, [this] { return m_pending == 0; });
    if (m_error)
        std::rethrow_exception(std::exchange(m_error, nullptr));
}

void task_group::finished(std::exception_ptr error) {
    std::lock_guard<std::mutex> lock(m_mutex);
    if (error && !m_error)
        m_error = error;
    --m_pending;
    // Notified under the lock: the waiter may destroy the group as soon as it wakes.
    m_allDone.notify_all();
}

}  // namespace Concurrency
