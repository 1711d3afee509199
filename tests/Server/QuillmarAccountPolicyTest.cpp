#include "Server/QuillmarAccountPolicy.h"

#include "Server/ComQueue.h"
#include "shared/Common/Utility.h"
#include "shared/Net/ConnectionMeta.h"
#include "shared/Net/TransferredFileMeta.h"
#include "tests/shared/Common/LogTestAppender.h"

#include <gtest/gtest.h>

#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace {

// Network services that record what the policy forwards and answer with
// set values.
class RecordingNetServices : public IServerNetServices {
public:
    std::int32_t getNextSessionNumber() override { return 0; }
    std::shared_ptr<CSSLKeyPair> getServerKeyPair() override { return {}; }
    CSSLUtils::SshHostKeyMap getSshHostKeys() override { return {}; }
    bool addNewConnection(std::uint32_t, std::int32_t, bool, std::unique_ptr<CUserConnection>) override
    {
        return false;
    }
    void reserved1() override {}
    void getProtocolMessage(std::int32_t protocol, std::int32_t kind, std::wstring& text) override
    {
        text = L"text " + std::to_wstring(protocol) + L"/" + std::to_wstring(kind);
    }
    std::uint32_t getCurrentConnectionCount(std::int32_t) override { return 0; }
    bool reserveConnection(std::int32_t, std::int32_t) override { return false; }
    CAddressConnectionSlot reserveAddressConnection(const CIPAddress&) override { return {}; }
    bool isAutoBlocked(const CIPAddress& address, const std::wstring& userName, bool success,
                       const std::wstring& reason) override
    {
        calls.push_back(L"isAutoBlocked " + address.toString() + L" " + userName + L" " +
                        (success ? L"1 " : L"0 ") + reason);
        return answer;
    }
    IpAuthorizationResult isIpAllowed(const CIPAddress& address) override
    {
        calls.push_back(L"isIpAllowed " + address.toString());
        return {verdict, verdictDetail};
    }
    bool changePassword(const std::wstring& userName, const std::wstring& oldPassword, const std::wstring& newPassword,
                        bool administratorReset, bool sendNotification, bool requireChange,
                        std::wstring& message) override
    {
        calls.push_back(L"changePassword " + userName + L" " + oldPassword + L" " + newPassword + L" " +
                        (administratorReset ? L"1" : L"0") + (sendNotification ? L"1" : L"0") +
                        (requireChange ? L"1" : L"0"));
        message = L"changed";
        return answer;
    }
    bool checkDoS(const CIPAddress& address, const std::wstring& reason) override
    {
        calls.push_back(L"checkDoS " + address.toString() + L" " + reason);
        return answer;
    }
    std::int32_t getNextPassivePort() override { return 50123; }
    void raiseIpEvent(const CIPAddress&, const std::wstring&) override {}
    void raiseAccountEvent(const std::wstring&) override {}
    void raiseSessionEvent(std::int32_t kind, const CConnectionMeta& session) override
    {
        calls.push_back(L"session " + std::to_wstring(kind) + L" " + session.getUser());
    }
    void raiseFileOperationEvent(const CConnectionMeta& session, std::uint32_t operation, bool isDirectory,
                                 const std::wstring& realPath, const std::wstring& virtualPath, bool success) override
    {
        calls.push_back(L"fileOperation " + session.getUser() + L" " + std::to_wstring(operation) +
                        (isDirectory ? L" dir " : L" file ") + realPath + L" " + virtualPath +
                        (success ? L" ok" : L" failed"));
    }
    void raiseCopyMoveEvent(const CConnectionMeta& session, std::uint32_t operation, bool, const std::wstring& from,
                            const std::wstring&, const std::wstring& to, const std::wstring&, bool) override
    {
        calls.push_back(L"copyMove " + session.getUser() + L" " + std::to_wstring(operation) + L" " + from + L" " + to);
    }
    bool raiseShareEvent(const CConnectionMeta& session, bool, std::int32_t, const std::wstring& localPath,
                         const std::wstring&, const std::wstring&, const std::wstring&, const std::wstring& shareId,
                         std::int64_t, bool) override
    {
        calls.push_back(L"share " + session.getUser() + L" " + localPath + L" " + shareId);
        return true;
    }
    void reserved2() override {}
    void reserved3() override {}
    void raiseTransferEvent(const CConnectionMeta& session, const CTransferredFileMeta& transfer) override
    {
        calls.push_back(L"transfer " + session.getUser() + L" " + transfer.getPath());
    }

    std::vector<std::wstring> calls;
    bool answer = true;
    IpAuthorization verdict = IpAuthorization::Allowed;
    std::optional<std::wstring> verdictDetail;
};

// Keeps a copy of every notification the console queue delivers.
class RecordingListener : public ICommandListener {
public:
    void handleMessage(const CComMsg& message) override
    {
        std::lock_guard lock(m_mutex);
        messages.push_back(copyQueuedComMsg(message));
    }
    std::vector<std::unique_ptr<CComMsg>> messages;

private:
    std::mutex m_mutex; // guards messages
};

// The queue of the process, delivering at once on the test's thread.
class QuillmarAccountPolicyQueueTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        CComQueue::destroyInstance();
        ASSERT_TRUE(CComQueue::getInstance().start(CUtility::getCurrentThreadId(), &listener));
    }
    void TearDown() override { CComQueue::destroyInstance(); }

    template <class T>
    const T& only()
    {
        EXPECT_EQ(listener.messages.size(), 1u);
        const T* message = listener.messages.empty() ? nullptr : dynamic_cast<const T*>(listener.messages[0].get());
        if (message == nullptr)
            throw std::runtime_error("no message of the expected kind");
        return *message;
    }

    RecordingListener listener;
};

CConnectionMeta makeSession()
{
    CConnectionMeta session;
    session.setConnectionId(41);
    session.setUser(L"alice");
    session.setUserText(CConnectionMeta::GroupName, L"staff");
    session.setProtocol(4);
    return session;
}

CTransferredFileMeta makeTransfer(std::int32_t direction, std::int32_t kind, const std::wstring& path, bool success,
                                  std::uint64_t bytes, bool compressed = false, std::int64_t wireBytes = 0)
{
    CTransferRange range;
    range.fileSize = bytes;
    range.bytesTransferred = bytes;
    range.further = compressed;
    range.value = wireBytes;
    return CTransferredFileMeta(direction, kind, path, L"/virtual/name", success, range);
}

} // namespace

TEST(QuillmarAccountPolicyTest, ExtensionRuleInBothModes)
{
    using Set = CQuillmarAccountPolicy::ExtensionSet;
    struct Case {
        bool allowListMode;
        Set prohibited;
        Set allowed;
        const wchar_t* path;
        bool expected;
    };
    const Case cases[] = {
        // prohibit mode, empty set: everything passes
        {false, {}, {}, L"/a/setup.exe", true},
        {false, {}, {}, L"/a/README", true},
        // prohibit mode with exe
        {false, {L"exe"}, {}, L"/a/SETUP.EXE", false},
        {false, {L"exe"}, {}, L"/a/setup.exe.txt", true},
        {false, {L"exe"}, {}, L"/a/setup", true},
        {false, {L"exe"}, {}, L"/dir.exe/notes", true},
        {false, {L"exe"}, {}, L"/a/.exe", true},
        // allow-list mode, empty set: nothing passes
        {true, {}, {}, L"/a/notes.txt", false},
        {true, {}, {}, L"/a/README", false},
        // allow-list mode with txt
        {true, {}, {L"txt"}, L"/a/NOTES.TXT", true},
        {true, {}, {L"txt"}, L"/a/notes", false},
        {true, {}, {L"txt"}, L"/a/notes.txt.exe", false},
        {true, {}, {L"txt"}, L"/a/notes.", false},
        // the set of the other mode does not matter
        {true, {L"txt"}, {L"txt"}, L"/a/notes.txt", true},
        {false, {L"exe"}, {L"txt"}, L"/a/notes.pdf", true},
    };
    for (const Case& c : cases) {
        CQuillmarAccountPolicy policy;
        policy.setProhibitedExtensions(c.prohibited);
        policy.setAllowedExtensions(c.allowed);
        policy.setAllowListMode(c.allowListMode);
        EXPECT_EQ(policy.isFileExtensionAllowed(c.path), c.expected)
            << "path " << std::string(c.path, c.path + std::wcslen(c.path)) << " allow-list " << c.allowListMode;
    }
}

TEST(QuillmarAccountPolicyTest, WithoutNetServicesChecksAnswerFalse)
{
    CQuillmarAccountPolicy policy;
    const CIPAddress address(L"10.1.2.3");
    std::optional<std::wstring> detail = L"unchanged";
    EXPECT_FALSE(policy.isIpAllowed(address, detail));
    EXPECT_FALSE(policy.checkDoS(address, L"reason"));
    EXPECT_FALSE(policy.isAutoBlocked(address, L"alice", false, L"reason"));
    std::wstring message = L"left over";
    EXPECT_FALSE(policy.changePassword(L"alice", L"old", L"new", false, true, false, message));
    EXPECT_TRUE(message.empty());
    // Events are dropped without a target.
    const CConnectionMeta session = makeSession();
    policy.sessionEvent(IClientServices::kLoggedIn, session);
    policy.raiseFileOperationEvent(session, 1, false, L"/r", L"/v", true);
    EXPECT_EQ(policy.getClientAuthentication(), nullptr);
}

TEST(QuillmarAccountPolicyTest, ForwardsToNetServices)
{
    RecordingNetServices net;
    CQuillmarAccountPolicy policy;
    auto* fakeAuthentication = reinterpret_cast<IClientAuthentication*>(&net); // identity only, never called
    policy.setServices(nullptr, &net, fakeAuthentication);
    EXPECT_EQ(policy.getClientAuthentication(), fakeAuthentication);

    const CIPAddress address(L"192.0.2.7");
    std::optional<std::wstring> detail;
    net.verdictDetail = L"Allow Listed";
    EXPECT_TRUE(policy.isIpAllowed(address, detail));
    EXPECT_EQ(detail, std::optional<std::wstring>(L"Allow Listed"));

    // Every verdict but "allowed" is a refusal.
    for (auto verdict : {IServerNetServices::IpAuthorization::AddressBlocked,
                         IServerNetServices::IpAuthorization::CountryBanned,
                         IServerNetServices::IpAuthorization::CountryNotAllowed,
                         IServerNetServices::IpAuthorization::GeolocationFailed}) {
        net.verdict = verdict;
        EXPECT_FALSE(policy.isIpAllowed(address, detail));
    }

    net.answer = true;
    EXPECT_TRUE(policy.checkDoS(address, L"flood"));
    EXPECT_TRUE(policy.isAutoBlocked(address, L"bob", false, L"bad password"));
    net.answer = false;
    EXPECT_FALSE(policy.checkDoS(address, L"flood"));

    std::wstring message;
    net.answer = true;
    EXPECT_TRUE(policy.changePassword(L"bob", L"old", L"new", false, true, false, message));
    EXPECT_EQ(message, L"changed");

    std::wstring text;
    policy.getServerMessage(1, 3, text);
    EXPECT_EQ(text, L"text 1/3");
    EXPECT_EQ(policy.nextPassivePort(), 50123);

    const CConnectionMeta session = makeSession();
    policy.sessionEvent(IClientServices::kLoggedOff, session);
    policy.raiseFileOperationEvent(session, 3, true, L"/real/new", L"/new", true);
    policy.raiseCopyMoveEvent(session, 2, false, L"/real/a", L"/a", L"/real/b", L"/b", true);
    policy.raisePublicShareEvent(session, true, L"/real/shared", L"/shared", L"x@example.com", L"https://l",
                                 L"share-1", 0, true);

    const std::vector<std::wstring> expected = {
        L"isIpAllowed 192.0.2.7",
        L"isIpAllowed 192.0.2.7",
        L"isIpAllowed 192.0.2.7",
        L"isIpAllowed 192.0.2.7",
        L"isIpAllowed 192.0.2.7",
        L"checkDoS 192.0.2.7 flood",
        L"isAutoBlocked 192.0.2.7 bob 0 bad password",
        L"checkDoS 192.0.2.7 flood",
        L"changePassword bob old new 010",
        L"session 2 alice",
        L"fileOperation alice 3 dir /real/new /new ok",
        L"copyMove alice 2 /real/a /real/b",
        L"share alice /real/shared share-1",
    };
    EXPECT_EQ(net.calls, expected);
}

TEST_F(QuillmarAccountPolicyQueueTest, NewTransferAndProgressReachTheQueue)
{
    CQuillmarAccountPolicy policy;
    const CConnectionMeta session = makeSession();
    policy.newTransfer(session, L"/real/file.bin", L"file.bin", 4096, 1024, true, 1);
    policy.updateTransferProgress(41, 2048);
    policy.newTransfer(session, L"/real/up.bin", L"up.bin", 10, 0, false, 0);

    ASSERT_EQ(listener.messages.size(), 3u);
    const auto* download = dynamic_cast<const CNewTransferMsg*>(listener.messages[0].get());
    ASSERT_NE(download, nullptr);
    EXPECT_EQ(download->getType(), 32881);
    EXPECT_EQ(download->getId(), 41);
    EXPECT_EQ(download->getLocalFile(), L"/real/file.bin");
    EXPECT_EQ(download->getRemoteFile(), L"file.bin");
    EXPECT_EQ(download->getTotalSize(), 4096u);
    EXPECT_EQ(download->getStartPosition(), 1024u);
    EXPECT_FALSE(download->getTransferType()); // not an upload
    EXPECT_EQ(download->getSecure(), 1);

    const auto* progress = dynamic_cast<const CUpdateProgressMsg*>(listener.messages[1].get());
    ASSERT_NE(progress, nullptr);
    EXPECT_EQ(progress->getType(), 32871);
    EXPECT_EQ(progress->getId(), 41);
    EXPECT_EQ(progress->getPosition(), 2048u);

    const auto* upload = dynamic_cast<const CNewTransferMsg*>(listener.messages[2].get());
    ASSERT_NE(upload, nullptr);
    EXPECT_TRUE(upload->getTransferType());
    EXPECT_EQ(upload->getSecure(), 0);
}

TEST_F(QuillmarAccountPolicyQueueTest, FinishedTransfersAreLoggedAndCounted)
{
    struct Case {
        CTransferredFileMeta transfer;
        const wchar_t* line; // null: nothing is logged
        std::int32_t outcome;
    };
    const Case cases[] = {
        {makeTransfer(1, 0, L"/real/a.txt", true, 1234), L"Successfully sent file '/real/a.txt' (1234 B sent)", 2},
        {makeTransfer(1, 0, L"/real/a.txt", true, 3000, true, 1000),
         L"Successfully sent file '/real/a.txt' (1000 B sent) (Compressed 3.0 to 1, 66.7% Savings)", 2},
        {makeTransfer(1, 0, L"/real/empty", true, 0, true, 0),
         L"Successfully sent file '/real/empty' (0 B sent) (Compressed 0.0 to 1, 0.0% Savings)", 2},
        // grew on the wire: no negative savings
        {makeTransfer(1, 0, L"/real/r.bin", true, 100, true, 400),
         L"Successfully sent file '/real/r.bin' (400 B sent) (Compressed 0.2 to 1, 0.0% Savings)", 2},
        {makeTransfer(0, 0, L"/real/u.txt", true, 77), L"Successfully stored file at '/real/u.txt' (77 B received)", 3},
        {makeTransfer(0, 2, L"/real/t.tmp", true, 5),
         L"Successfully stored temporary file at '/real/t.tmp' (5 B received)", 3},
        {makeTransfer(0, 0, L"/real/z.txt", true, 800, true, 200),
         L"Successfully stored file at '/real/z.txt' (200 B received) (Compressed 4.0 to 1, 75.0% Savings)", 3},
        {makeTransfer(0, 0, L"/real/fail.txt", false, 12), nullptr, 5},
        {makeTransfer(1, 0, L"/real/fail.txt", false, 12), nullptr, 4},
        {makeTransfer(1, 0, L"", true, 12), nullptr, 4},
    };

    RecordingNetServices net;
    CQuillmarAccountPolicy policy;
    policy.setServices(nullptr, &net, nullptr);
    logtest::LogCapture capture(L"server.user", log4cxx::Level::getAll());
    const CConnectionMeta session = makeSession();
    for (const Case& c : cases) {
        capture.clear();
        listener.messages.clear();
        net.calls.clear();
        policy.fileTransferEnded(session, c.transfer);

        const auto lines = capture.lines();
        if (c.line == nullptr) {
            EXPECT_TRUE(lines.empty());
        } else {
            ASSERT_EQ(lines.size(), 1u);
            EXPECT_EQ(lines[0].level, 20001); // SYSTEM
            EXPECT_EQ(lines[0].text, c.line);
        }
        EXPECT_EQ(net.calls, std::vector<std::wstring>{L"transfer alice " + c.transfer.getPath()});

        const auto& ended = only<CEndTransferMsg>();
        EXPECT_EQ(ended.getType(), 32882);
        EXPECT_EQ(ended.getId(), 41);
        EXPECT_EQ(ended.getSessionText(), L"staff");
        EXPECT_EQ(ended.getSucceeded(), c.transfer.isSuccess());
        EXPECT_EQ(ended.getStatisticKind(), c.outcome);
        EXPECT_EQ(ended.getBytes(), c.transfer.getRange().bytesTransferred);
    }
}

TEST_F(QuillmarAccountPolicyQueueTest, FinishedTransferWithoutNetServicesStillReported)
{
    CQuillmarAccountPolicy policy;
    policy.fileTransferEnded(makeSession(), makeTransfer(0, 0, L"/real/u", false, 9));
    const auto& ended = only<CEndTransferMsg>();
    EXPECT_FALSE(ended.getSucceeded());
    EXPECT_EQ(ended.getStatisticKind(), 5);
}
