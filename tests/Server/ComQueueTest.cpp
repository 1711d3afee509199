#include "Server/ComQueue.h"

#include "shared/Common/Utility.h"
#include "tests/shared/Common/LogTestAppender.h"

#include <gtest/gtest.h>

#include <pthread.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

namespace {

constexpr auto kDeliveryWait = std::chrono::seconds(10);

// One delivery as the listener saw it.
struct Delivery {
    const CComMsg* message; // valid during the call only; compared, never read later
    std::int32_t id;
    std::int32_t type;
    std::int64_t time;
    std::uint64_t position; // of a progress message
    CInterfaceMsg::ListenerPtr listener;
    bool isNewInterfaceMsg;
    DWORD threadId;
    std::string threadName;
};

// Records every delivery; can hold a delivery until the test opens the gate.
class RecordingCommandListener : public ICommandListener {
public:
    void handleMessage(const CComMsg& message) override {
        Delivery delivery{&message, message.getId(), message.getType(), message.getTime(), 0, nullptr, false,
                          CUtility::getCurrentThreadId(), currentThreadName()};
        if (const auto* progress = dynamic_cast<const CUpdateProgressMsg*>(&message))
            delivery.position = progress->getPosition();
        if (const auto* added = dynamic_cast<const CNewInterfaceMsg*>(&message)) {
            delivery.listener = added->getListener();
            delivery.isNewInterfaceMsg = true;
        }
        std::unique_lock lock(m_mutex);
        m_deliveries.push_back(std::move(delivery));
        m_changed.notify_all();
        m_changed.wait(lock, [this] { return !m_holding; });
    }

    bool waitFor(std::size_t count) {
        std::unique_lock lock(m_mutex);
        return m_changed.wait_for(lock, kDeliveryWait, [&] { return m_deliveries.size() >= count; });
    }

    std::vector<Delivery> deliveries() {
        std::lock_guard lock(m_mutex);
        return m_deliveries;
    }

    void hold() {
        std::lock_guard lock(m_mutex);
        m_holding = true;
    }

    void release() {
        {
            std::lock_guard lock(m_mutex);
            m_holding = false;
        }
        m_changed.notify_all();
    }

private:
    static std::string currentThreadName() {
        char name[32] = {};
        pthread_getname_np(pthread_self(), name, sizeof(name));
        return name;
    }

    std::mutex m_mutex;              // guards m_deliveries and m_holding
    std::condition_variable m_changed; // a delivery arrived or the gate opened
    std::vector<Delivery> m_deliveries;
    bool m_holding = false;
};

// Sends on a thread of its own (a connection thread, as the queue sees it).
void sendFromWorker(const CComMsg& message) {
    std::thread([&message] { CComQueue::getInstance().SendMessageW(message); }).join();
}

class ComQueueTest : public ::testing::Test {
protected:
    void SetUp() override { CComQueue::destroyInstance(); }
    void TearDown() override {
        listener.release();
        CComQueue::destroyInstance();
    }

    CComQueue& startQueue() {
        CComQueue& queue = CComQueue::getInstance();
        EXPECT_TRUE(queue.start(CUtility::getCurrentThreadId(), &listener));
        return queue;
    }

    RecordingCommandListener listener;
};

TEST_F(ComQueueTest, OwnerThreadMessageIsHandledAtOnceWithoutCopy) {
    startQueue();
    const CRemoveUserMsg message(5, 2, true);
    CComQueue::getInstance().SendMessageW(message);
    // Handled before SendMessageW returned, on this thread, as this object.
    const std::vector<Delivery> deliveries = listener.deliveries();
    ASSERT_EQ(deliveries.size(), 1u);
    EXPECT_EQ(deliveries[0].message, &message);
    EXPECT_EQ(deliveries[0].threadId, CUtility::getCurrentThreadId());
}

TEST_F(ComQueueTest, MessagesFromOtherThreadsArriveInOrderOnTheQueueThread) {
    logtest::LogCapture log(L"server", log4cxx::Level::getDebug());
    CComQueue& queue = startQueue();

    const CRemoveUserMsg ended(7, 3, true);
    sendFromWorker(ended);
    ASSERT_TRUE(listener.waitFor(1));
    Delivery first = listener.deliveries()[0];
    EXPECT_NE(first.message, &ended);
    EXPECT_EQ(first.id, 7);
    EXPECT_EQ(first.type, 32869);
    EXPECT_EQ(first.time, ended.getTime());
    // The system keeps the first 15 characters of a thread name.
    EXPECT_EQ(first.threadName, std::string("CommandQueue Thread").substr(0, 15));
    EXPECT_NE(first.threadId, CUtility::getCurrentThreadId());

    constexpr std::uint64_t kCount = 300;
    std::thread sender([] {
        for (std::uint64_t i = 0; i < kCount; ++i)
            CComQueue::getInstance().SendMessageW(CUpdateProgressMsg(8, i));
    });
    sender.join();
    ASSERT_TRUE(listener.waitFor(1 + kCount));
    const std::vector<Delivery> deliveries = listener.deliveries();
    for (std::uint64_t i = 0; i < kCount; ++i) {
        EXPECT_EQ(deliveries[1 + i].position, i);
        EXPECT_EQ(deliveries[1 + i].threadId, first.threadId);
    }

    EXPECT_TRUE(queue.signalTermination());
    EXPECT_TRUE(queue.WaitForExit(10000));
    EXPECT_EQ(queue.GetThreadExitCode(), 0);
    EXPECT_EQ(log.count(L"DEBUG Command Thread Started"), 1u);
    EXPECT_EQ(log.count(L"DEBUG Command Thread Terminating"), 1u);
}

// Transfer notifications alone wait for others to join them; a message of
// another kind takes them along at once, behind the ones sent before it.
TEST_F(ComQueueTest, TransferNotificationsGatherUntilTheDelayOrAnotherMessage) {
    startQueue();

    const auto sent = std::chrono::steady_clock::now();
    sendFromWorker(CUpdateProgressMsg(9, 1));
    ASSERT_TRUE(listener.waitFor(1));
    EXPECT_GE(std::chrono::steady_clock::now() - sent, CComQueue::kTransferNotificationDelay);

    std::thread([] {
        CComQueue& queue = CComQueue::getInstance();
        queue.SendMessageW(CUpdateProgressMsg(9, 2));
        queue.SendMessageW(CUpdateProgressMsg(9, 3));
        queue.SendMessageW(CRemoveUserMsg(9, 1, true));
    }).join();
    ASSERT_TRUE(listener.waitFor(4));
    const std::vector<Delivery> deliveries = listener.deliveries();
    EXPECT_EQ(deliveries[1].position, 2u);
    EXPECT_EQ(deliveries[2].position, 3u);
    EXPECT_EQ(deliveries[3].type, kComMsgRemoveUser);
}

TEST_F(ComQueueTest, ListenerAddedMessageKeepsItsClassAndRecord) {
    startQueue();
    auto owner = std::make_shared<int>(1);
    // Only carried, never read: any object stands in for the listener record.
    const CInterfaceMsg::ListenerPtr record(owner, reinterpret_cast<const CInterface*>(owner.get()));
    sendFromWorker(CNewInterfaceMsg(record));
    ASSERT_TRUE(listener.waitFor(1));
    const Delivery delivery = listener.deliveries()[0];
    EXPECT_TRUE(delivery.isNewInterfaceMsg);
    EXPECT_EQ(delivery.type, 32877);
    EXPECT_EQ(delivery.listener, record);
}

TEST_F(ComQueueTest, UnknownTypesAreNotDelivered) {
    startQueue();
    sendFromWorker(CNewWANAddressMsg(L"203.0.113.1", true));
    sendFromWorker(CPasvFailureMsg(0, 1));
    ASSERT_TRUE(listener.waitFor(1));
    const std::vector<Delivery> deliveries = listener.deliveries();
    ASSERT_EQ(deliveries.size(), 1u);
    EXPECT_EQ(deliveries[0].type, 32883);
}

TEST_F(ComQueueTest, QueuedMessagesAreDroppedOnceTerminationIsSignalled) {
    CComQueue& queue = startQueue();
    listener.hold();
    sendFromWorker(CUpdateProgressMsg(1, 1));
    ASSERT_TRUE(listener.waitFor(1)); // the queue thread is inside the first delivery
    sendFromWorker(CUpdateProgressMsg(1, 2));
    sendFromWorker(CUpdateProgressMsg(1, 3));
    EXPECT_TRUE(queue.signalTermination());
    listener.release();
    EXPECT_TRUE(queue.WaitForExit(10000));
    EXPECT_EQ(listener.deliveries().size(), 1u);

    // The ended queue takes nothing more.
    logtest::LogCapture log(L"server");
    sendFromWorker(CUpdateProgressMsg(1, 4));
    EXPECT_EQ(log.count(L"WARN Unable to queue user APC"), 1u);
    EXPECT_EQ(listener.deliveries().size(), 1u);
}

// Two servers in one process start the one queue: the second start hands the
// running thread its listener instead of starting a second thread, which the
// queue's destruction would not wait for.
TEST_F(ComQueueTest, AStartWhileTheThreadRunsTakesTheNewListenerOnTheSameThread) {
    logtest::LogCapture log(L"server", log4cxx::Level::getDebug());
    CComQueue& queue = startQueue();
    sendFromWorker(CUpdateProgressMsg(1, 1));
    ASSERT_TRUE(listener.waitFor(1));

    RecordingCommandListener second;
    ASSERT_TRUE(queue.start(CUtility::getCurrentThreadId(), &second));
    sendFromWorker(CUpdateProgressMsg(1, 2));
    ASSERT_TRUE(second.waitFor(1));
    EXPECT_EQ(second.deliveries()[0].threadId, listener.deliveries()[0].threadId);
    EXPECT_EQ(listener.deliveries().size(), 1u);

    EXPECT_TRUE(queue.signalTermination());
    EXPECT_TRUE(queue.WaitForExit(10000));
    EXPECT_EQ(log.count(L"DEBUG Command Thread Started"), 1u);

    // Once ended, a start runs a new thread again.
    ASSERT_TRUE(queue.start(CUtility::getCurrentThreadId(), &listener));
    sendFromWorker(CUpdateProgressMsg(1, 3));
    ASSERT_TRUE(listener.waitFor(2));
    EXPECT_EQ(log.count(L"DEBUG Command Thread Started"), 2u);
}

TEST_F(ComQueueTest, QueueWithoutThreadWarnsAndANewInstanceFollowsDestruction) {
    logtest::LogCapture log(L"server");
    sendFromWorker(CRemoveUserMsg(1, 1, false));
    EXPECT_EQ(log.count(L"WARN Unable to queue user APC"), 1u);

    startQueue();
    CComQueue::destroyInstance(); // ends and waits for the thread
    sendFromWorker(CRemoveUserMsg(1, 1, false));
    EXPECT_EQ(log.count(L"WARN Unable to queue user APC"), 2u);
    EXPECT_TRUE(listener.deliveries().empty());

    startQueue();
    sendFromWorker(CRemoveUserMsg(2, 1, false));
    ASSERT_TRUE(listener.waitFor(1));
    EXPECT_EQ(listener.deliveries()[0].id, 2);
}

} // namespace
