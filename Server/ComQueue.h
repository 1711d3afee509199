#pragma once
// The process-wide queue that carries notifications (CComMsg) from sessions,
// listeners and the server to the server's command listener, which updates
// the server's state and passes each notification on to an attached console.
//
// A sender on any thread hands a message to SendMessageW; the queue copies
// it and delivers the copy on its own thread, "CommandQueue Thread", in the
// order of sending, so the sender never waits for the receiver. A message
// sent on the queue's owner thread (the thread that initialised the server)
// is handed to the listener at once, on that thread, without a copy.
//
// The notifications of a transfer (started, progress, ended) come at the
// pace of the transfers, thousands a second with small files; waking the
// queue's thread for each would cost more than the transfer itself. They
// gather for at most kTransferNotificationDelay and are delivered together;
// any other message delivers them at once, ahead of itself, in order.
//
//   CComQueue& queue = CComQueue::getInstance();
//   if (!queue.start(CUtility::getCurrentThreadId(), &server)) ...
//   queue.SendMessageW(CRemoveUserMsg(connectionId, listenerId, true));
//   ...
//   queue.signalTermination();
//   queue.WaitForExit(9000);
//   CComQueue::destroyInstance();

#include "shared/Common/ThreadBase.h"
#include "shared/Net/ComMsg.h"
#include "shared/Net/CommandListener.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>

class CComQueue : public CThreadBase {
public:
    // The queue of the process, created on first use (no owner, no listener).
    static CComQueue& getInstance();
    // Destroys the queue of the process (its thread is told to end and
    // waited for); the next getInstance creates a new one.
    static void destroyInstance();

    ~CComQueue() override;

    // Stores the owner thread and the listener (not owned), creates the
    // queue's thread and lets it run. True when both steps succeed.
    bool start(DWORD ownerThreadId, ICommandListener* listener);

    // Creates the queue's thread suspended; from then on messages are
    // accepted (and delivered once the thread runs). 1 on success.
    int InitInstance(int priority) override;
    int Run() override;

    // Delivers the message: at once on the owner thread; otherwise a copy,
    // for the eight notification types the queue carries, on the queue's
    // thread. Other types are not delivered. When the queue's thread does
    // not take messages (not created, or ended) the copy is dropped with a
    // warning.
    void SendMessageW(const CComMsg& message);

    // Tells the queue's thread to end; messages still queued are dropped.
    bool signalTermination();

    // The longest a transfer notification waits for others to join it.
    static constexpr std::chrono::milliseconds kTransferNotificationDelay{50};

private:
    CComQueue() = default;

    // The thread body: runs deliveries until termination is signalled.
    int Start();
    void deliver(const CComMsg& message) const;

    using Clock = std::chrono::steady_clock;

    // A message that may wait for others (the notifications of a transfer).
    static bool mayWait(const CComMsg& message);
    // Waits until queued messages are due or termination is asked.
    void waitForDueMessages(std::unique_lock<std::mutex>& lock);

    std::mutex m_mutex;             // guards the members down to m_accepting
    std::condition_variable m_wake; // signalled when a message is due or termination is asked
    std::deque<std::unique_ptr<CComMsg>> m_pending;
    std::size_t m_pendingUrgent = 0; // queued messages that may not wait
    Clock::time_point m_oldestQueued; // when the queue last went from empty to not empty
    bool m_draining = false;          // delivering until the queue is empty
    bool m_terminate = false;  // the termination event; reset when the thread takes it
    bool m_accepting = false;  // the thread exists and has not ended
    std::mutex m_startMutex;   // guards m_resumed: one start at a time
    bool m_resumed = false;    // the thread was let run
    std::atomic<DWORD> m_ownerThreadId{0};
    std::atomic<ICommandListener*> m_listener{nullptr};
};
