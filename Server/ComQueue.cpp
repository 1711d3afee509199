#include "Server/ComQueue.h"

#include "shared/Common/CoInitializer.h"
#include "shared/Common/LogContextScope.h"
#include "shared/Common/Utility.h"
#include "shared/Common/xlogger.h"

#include <utility>

namespace {

constexpr wchar_t kServerLogger[] = L"server";
constexpr char kCommandQueueThreadName[] = "CommandQueue Thread";

std::mutex g_instanceMutex;           // guards g_instance
std::unique_ptr<CComQueue> g_instance; // the queue of the process

} // namespace

CComQueue& CComQueue::getInstance() {
    std::lock_guard lock(g_instanceMutex);
    if (!g_instance)
        g_instance.reset(new CComQueue());
    return *g_instance;
}

void CComQueue::destroyInstance() {
    std::unique_ptr<CComQueue> instance;
    {
        std::lock_guard lock(g_instanceMutex);
        instance = std::move(g_instance);
    }
    // Destroyed outside the lock: the destructor waits for the thread.
}

CComQueue::~CComQueue() {
    signalTermination();
    if (m_resumed)
        WaitForExit(kWaitInfinite);
}

bool CComQueue::start(DWORD ownerThreadId, ICommandListener* listener) {
    std::lock_guard lock(m_startMutex);
    m_ownerThreadId = ownerThreadId;
    m_listener = listener;
    // One thread serves the queue. A start while it runs hands the running
    // thread the new owner and listener: a second thread would outlive the
    // wait of the queue's destruction, which waits for one thread only.
    if (m_resumed && StillActive())
        return true;
    if (m_resumed)
        WaitForExit(kWaitInfinite);
    m_resumed = false;
    if (InitInstance(THREAD_PRIORITY_NORMAL) == 0)
        return false;
    m_resumed = Resume();
    return m_resumed;
}

int CComQueue::InitInstance(int priority) {
    const int created = CThreadBase::InitInstance(priority);
    if (created != 0) {
        std::lock_guard lock(m_mutex);
        m_accepting = true;
    }
    return created;
}

int CComQueue::Run() {
    m_exitCode = Start();
    return ExitInstance();
}

int CComQueue::Start() {
    CUtility::setThreadName(CUtility::getCurrentThreadId(), kCommandQueueThreadName);
    CCoInitializer com(COINIT_MULTITHREADED | COINIT_DISABLE_OLE1DDE);
    CLogContextScope context(L"server");
    const log4cxx::LoggerPtr logger = log4cxx::XLogger::getLogger(kServerLogger);
    XLOG_DEBUG(logger, L"Command Thread Started");

    std::deque<std::unique_ptr<CComMsg>> dropped;
    for (;;) {
        std::unique_ptr<CComMsg> message;
        {
            std::unique_lock lock(m_mutex);
            if (!m_draining)
                waitForDueMessages(lock);
            if (m_terminate) {
                m_terminate = false;
                m_accepting = false;
                m_pendingUrgent = 0;
                m_draining = false;
                dropped.swap(m_pending);
                break;
            }
            if (m_pending.empty()) {
                m_draining = false;
                continue;
            }
            m_draining = true;
            message = std::move(m_pending.front());
            m_pending.pop_front();
            if (!mayWait(*message))
                --m_pendingUrgent;
        }
        deliver(*message);
    }
    dropped.clear();

    XLOG_DEBUG(logger, L"Command Thread Terminating");
    return 0;
}

bool CComQueue::mayWait(const CComMsg& message) {
    switch (message.getType()) {
    case kComMsgNewTransfer:
    case kComMsgUpdateProgress:
    case kComMsgEndTransfer:
        return true;
    default:
        return false;
    }
}

void CComQueue::waitForDueMessages(std::unique_lock<std::mutex>& lock) {
    m_wake.wait(lock, [this] { return m_terminate || !m_pending.empty(); });
    // Only notifications that may wait: let more join them, up to the delay.
    m_wake.wait_until(lock, m_oldestQueued + kTransferNotificationDelay,
                      [this] { return m_terminate || m_pendingUrgent > 0; });
}

void CComQueue::deliver(const CComMsg& message) const {
    ICommandListener* listener = m_listener.load();
    if (listener != nullptr)
        listener->handleMessage(message);
}

void CComQueue::SendMessageW(const CComMsg& message) {
    const DWORD owner = m_ownerThreadId.load();
    if (owner != 0 && owner == CUtility::getCurrentThreadId()) {
        deliver(message);
        return;
    }
    std::unique_ptr<CComMsg> copy = copyQueuedComMsg(message);
    if (!copy)
        return;
    {
        std::lock_guard lock(m_mutex);
        if (m_accepting) {
            const bool wasEmpty = m_pending.empty();
            const bool urgent = !mayWait(*copy);
            m_pending.push_back(std::move(copy));
            if (wasEmpty)
                m_oldestQueued = Clock::now();
            if (urgent)
                ++m_pendingUrgent;
            // The thread waits for the first message, then for one that
            // may not wait; a message that may wait behind others wakes
            // nobody.
            if (wasEmpty || urgent)
                m_wake.notify_one();
            return;
        }
    }
    XLOG_WARN(log4cxx::XLogger::getLogger(kServerLogger), L"Unable to queue user APC");
}

bool CComQueue::signalTermination() {
    {
        std::lock_guard lock(m_mutex);
        m_terminate = true;
    }
    m_wake.notify_all();
    return true;
}
