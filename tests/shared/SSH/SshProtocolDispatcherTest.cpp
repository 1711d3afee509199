#include "shared/SSH/SshMessageNumbers.h"
#include "shared/SSH/SshProtocolDispatcher.h"
#include "shared/SSH/TransportMessages.h"

#include "shared/Common/xlogger.h"
#include "tests/shared/Common/LogTestAppender.h"
#include "tests/shared/SSH/SshTestConnection.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace {

using DispatchBytes = CSshPayload::Bytes;

SshPayloadPtr messageOf(DispatchBytes bytes)
{
    return std::make_shared<CSshPayload>(std::move(bytes));
}

DispatchBytes globalRequest(const std::string& name, std::uint8_t wantReply)
{
    DispatchBytes bytes{ssh::kMsgGlobalRequest};
    CBuffer::putString(bytes, name);
    bytes.push_back(wantReply);
    return bytes;
}

class SshProtocolDispatcher : public ::testing::Test {
protected:
    // A connection past its first exchange unless a test says otherwise.
    void SetUp() override
    {
        connection.setState(SshConnectionState::Established);
        connection.setFlag(SshConnectionFlag::kSecure);
        connection.setReceiveSequence(7);
    }

    bool dispatch(DispatchBytes bytes)
    {
        CSshCommandResult result;
        return CSshProtocolDispatcher::handleRequest(&connection, messageOf(std::move(bytes)), result);
    }

    // The reason and description of the one DISCONNECT written.
    std::pair<std::uint32_t, std::wstring> onlyDisconnect() const
    {
        EXPECT_EQ(connection.written.size(), 1u);
        if (connection.written.empty())
            return {0, L""};
        CDisconnectMsg message;
        EXPECT_TRUE(message.setPayload(messageOf(connection.written.back().bytes)));
        return {message.reasonCode(), message.description()};
    }

    sshtest::RecordingConnection connection;
    logtest::LogCapture log{L"server.user.ssh", log4cxx::Level::getTrace()};
};

TEST_F(SshProtocolDispatcher, StrictKexAllowsOnlyKeyExchangeMessagesInTheFirstExchange)
{
    connection.setState(SshConnectionState::InitialKex);
    connection.clearFlag(SshConnectionFlag::kSecure);
    connection.setFlag(SshConnectionFlag::kStrictKex);
    EXPECT_FALSE(dispatch({ssh::kMsgIgnore}));
    EXPECT_EQ(onlyDisconnect(), std::make_pair(ssh::kDisconnectKeyExchangeFailed,
                                               std::wstring(L"strict KEX violation: Message 2 not allowed before "
                                                            L"first NEWKEYS")));
    EXPECT_EQ(connection.written[0].name, L"SSH2_MSG_DISCONNECT");
    EXPECT_TRUE(connection.isTerminating());
    EXPECT_EQ(log.texts(log4cxx::Level::ERROR_INT),
              std::vector<std::wstring>{L"strict KEX violation: Message 2 not allowed before first NEWKEYS"});
    EXPECT_EQ(log.count(L"CONNECT Closing connection. Reason code : 3"), 1u);
}

TEST_F(SshProtocolDispatcher, StrictKexEndsTheExchangeWhenTheReceiveCounterWraps)
{
    connection.setState(SshConnectionState::InitialKex);
    connection.setFlag(SshConnectionFlag::kStrictKex);
    connection.setReceiveSequence(0);
    EXPECT_FALSE(dispatch({ssh::kMsgKexDhInit, 0, 0, 0, 0}));
    EXPECT_EQ(onlyDisconnect().second,
              L"strict KEX violation: counter wrap - too many messages during key exchange");
}

TEST_F(SshProtocolDispatcher, StrictRulesDoNotApplyOutsideTheFirstExchange)
{
    connection.setFlag(SshConnectionFlag::kStrictKex);
    for (const SshConnectionState state : {SshConnectionState::ReKex, SshConnectionState::Established}) {
        connection.setState(state);
        EXPECT_FALSE(dispatch({ssh::kMsgIgnore}));
    }
    connection.setState(SshConnectionState::InitialKex);
    connection.clearFlag(SshConnectionFlag::kStrictKex);
    EXPECT_FALSE(dispatch({ssh::kMsgIgnore}));
    EXPECT_TRUE(connection.written.empty());
    EXPECT_FALSE(connection.isTerminating());
    EXPECT_EQ(log.size(), 0u);
}

TEST_F(SshProtocolDispatcher, RequestsBeforeTheClientsFirstNewKeysEndTheConnection)
{
    struct Case {
        DispatchBytes message;
        std::wstring description;
    };
    const std::vector<Case> cases = {
        {{ssh::kMsgServiceRequest, 0, 0, 0, 0}, L"Message 5 (SSH2_MSG_SERVICE_REQUEST) not allowed before first NEWKEYS"},
        {{ssh::kMsgUserAuthRequest}, L"Message 50 (SSH2_MSG_USERAUTH_REQUEST) not allowed before first NEWKEYS"},
        {{ssh::kMsgUserAuthInfoResponse}, L"Message 61 (SSH2_MSG_USERAUTH_INFO_RESPONSE) not allowed before first NEWKEYS"},
        {globalRequest("keepalive@openssh.com", 1),
         L"Message 80 (SSH2_MSG_GLOBAL_REQUEST) not allowed before first NEWKEYS"},
        {{ssh::kMsgChannelOpen}, L"Message 90 (SSH2_MSG_CHANNEL_OPEN) not allowed before first NEWKEYS"},
        {{127}, L"Message 127 (127) not allowed before first NEWKEYS"},
    };
    for (const SshConnectionState state : {SshConnectionState::KexInitSent, SshConnectionState::InitialKex}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(testing::Message() << static_cast<int>(c.message[0]) << " in state "
                                            << static_cast<int>(state));
            sshtest::RecordingConnection fresh;
            fresh.setState(state);
            CSshCommandResult result;
            EXPECT_FALSE(CSshProtocolDispatcher::handleRequest(&fresh, messageOf(c.message), result));
            ASSERT_EQ(fresh.written.size(), 1u);
            CDisconnectMsg sent;
            ASSERT_TRUE(sent.setPayload(messageOf(fresh.written[0].bytes)));
            EXPECT_EQ(sent.reasonCode(), ssh::kDisconnectKeyExchangeFailed);
            EXPECT_EQ(sent.description(), c.description);
            EXPECT_TRUE(fresh.isTerminating());
        }
    }
}

TEST_F(SshProtocolDispatcher, TransportMessagesPassBeforeNewKeys)
{
    connection.clearFlag(SshConnectionFlag::kSecure);
    connection.setState(SshConnectionState::KexInitSent);
    DispatchBytes debug{ssh::kMsgDebug, 0};
    CBuffer::putString(debug, "early");
    CBuffer::putString(debug, "");
    EXPECT_TRUE(dispatch(debug));
    EXPECT_FALSE(dispatch({ssh::kMsgExtInfo}));
    EXPECT_FALSE(dispatch({200}));
    EXPECT_TRUE(connection.written.empty());
    EXPECT_EQ(log.count(L"INFO SSH Debug Message: early"), 1u);
}

TEST_F(SshProtocolDispatcher, UnknownAndEmptyMessagesAreDroppedWithAWarning)
{
    EXPECT_FALSE(dispatch({}));
    EXPECT_FALSE(dispatch({ssh::kMsgExtInfo, 0, 0, 0, 0}));
    EXPECT_FALSE(dispatch({ssh::kMsgRequestSuccess}));
    EXPECT_TRUE(connection.written.empty());
    EXPECT_EQ(log.texts(log4cxx::Level::WARN_INT),
              (std::vector<std::wstring>{L"SSH command out-of-range: (0", L"Unrecognized client command: (7) ",
                                         L"Unrecognized client command: (81) "}));
    CSshCommandResult result;
    EXPECT_FALSE(CSshProtocolDispatcher::handleRequest(&connection, nullptr, result));
}

TEST_F(SshProtocolDispatcher, GlobalRequestsAreRefusedWhenAReplyIsWanted)
{
    struct Case {
        std::uint8_t wantReply;
        bool replied;
    };
    for (const Case c : {Case{1, true}, Case{2, true}, Case{0, false}}) {
        SCOPED_TRACE(static_cast<int>(c.wantReply));
        connection.written.clear();
        EXPECT_TRUE(dispatch(globalRequest("tcpip-forward", c.wantReply)));
        if (c.replied) {
            ASSERT_EQ(connection.written.size(), 1u);
            EXPECT_EQ(connection.written[0].bytes, DispatchBytes{ssh::kMsgRequestFailure});
            EXPECT_EQ(connection.written[0].name, L"SSH2_MSG_REQUEST_FAILURE");
        } else {
            EXPECT_TRUE(connection.written.empty());
        }
    }
    EXPECT_EQ(log.count(L"INFO Global Request Message: tcpip-forward, Want Reply: 1"), 2u);
    EXPECT_EQ(log.count(L"INFO Global Request Message: tcpip-forward, Want Reply: 0"), 1u);
    EXPECT_FALSE(connection.isTerminating());
}

TEST_F(SshProtocolDispatcher, MalformedGlobalRequestsGetNoReply)
{
    logtest::LogCapture quiet(L"ssh"); // the string reader logs its own failure
    DispatchBytes noReplyByte{ssh::kMsgGlobalRequest};
    CBuffer::putString(noReplyByte, "x");
    EXPECT_TRUE(dispatch({ssh::kMsgGlobalRequest, 0, 0}));
    EXPECT_TRUE(dispatch(noReplyByte));
    EXPECT_TRUE(connection.written.empty());
    EXPECT_EQ(log.texts(log4cxx::Level::ERROR_INT),
              (std::vector<std::wstring>{L"Global Request out_of_range : Request Name",
                                         L"Global Request out_of_range : Want Reply"}));
}

TEST_F(SshProtocolDispatcher, GenericTransportHandlersLogWhatTheClientSent)
{
    DispatchBytes disconnect{ssh::kMsgDisconnect};
    CBuffer::putUint32(disconnect, 11);
    CBuffer::putString(disconnect, "bye");
    EXPECT_TRUE(dispatch(disconnect));
    EXPECT_TRUE(dispatch({ssh::kMsgUnimplemented, 0, 0, 1, 2}));
    EXPECT_TRUE(dispatch({ssh::kMsgUnimplemented, 0}));
    EXPECT_EQ(log.count(L"CONNECT Disconnect reason: bye"), 1u);
    EXPECT_EQ(log.count(L"ERROR Client sent unimplemented message type packet - Sequence: 258"), 1u);
    EXPECT_EQ(log.count(L"ERROR Client sent unimplemented message type packet - Sequence: 0"), 1u);
    // A client's DISCONNECT is logged; the client closes the socket.
    EXPECT_FALSE(connection.isTerminating());
    EXPECT_TRUE(connection.written.empty());
}

TEST_F(SshProtocolDispatcher, AWrongKeyExchangeGuessDropsTheNextHandledMessageOnly)
{
    connection.setFlag(SshConnectionFlag::kIgnoreNextPacket);
    EXPECT_FALSE(dispatch({ssh::kMsgIgnore}));
    EXPECT_FALSE(dispatch({}));
    EXPECT_FALSE(dispatch({ssh::kMsgExtInfo}));
    EXPECT_TRUE(connection.hasFlag(SshConnectionFlag::kIgnoreNextPacket));

    EXPECT_TRUE(dispatch(globalRequest("dropped", 1)));
    EXPECT_FALSE(connection.hasFlag(SshConnectionFlag::kIgnoreNextPacket));
    EXPECT_TRUE(connection.written.empty());
    EXPECT_EQ(log.count(L"DEBUG Ignoring packet with message ID 80"), 1u);

    EXPECT_TRUE(dispatch(globalRequest("answered", 1)));
    EXPECT_EQ(connection.written.size(), 1u);
}

TEST_F(SshProtocolDispatcher, HandlersRunWithTheSessionMarkedExecuting)
{
    EXPECT_TRUE(dispatch(globalRequest("x", 0)));
    EXPECT_EQ(connection.getMeta().getCommandState(), 2);
}

TEST_F(SshProtocolDispatcher, PacketsAreNumberedInSendOrderAndStrictNewKeysRestartsTheCount)
{
    connection.setSendSequence(41);
    CSshPacket ignore(messageOf({ssh::kMsgIgnore, 0, 0, 0, 0}));
    CSshPacket newKeys(messageOf({ssh::kMsgNewKeys}));
    EXPECT_TRUE(CSshProtocolDispatcher::sendPacket(&connection, ignore));
    EXPECT_TRUE(CSshProtocolDispatcher::sendPacket(&connection, newKeys));
    EXPECT_TRUE(CSshProtocolDispatcher::sendPacket(&connection, ignore));
    connection.setFlag(SshConnectionFlag::kStrictKex);
    EXPECT_TRUE(CSshProtocolDispatcher::sendPacket(&connection, newKeys));
    EXPECT_TRUE(CSshProtocolDispatcher::sendPacket(&connection, ignore));
    std::vector<std::uint32_t> sequences;
    for (const sshtest::WrittenPacket& packet : connection.written)
        sequences.push_back(packet.sequence);
    EXPECT_EQ(sequences, (std::vector<std::uint32_t>{41, 42, 43, 44, 0}));
    EXPECT_EQ(log.count(L"DEBUG strict KEX: reset send seq count"), 1u);
    EXPECT_GT(connection.getLastActivity(), 0);
}

TEST_F(SshProtocolDispatcher, ADisconnectEndsTheSessionEvenWhenItsSendFails)
{
    connection.writeSucceeds = false;
    CDisconnectMsg message(ssh::kDisconnectProtocolError, L"bad packet");
    CSshPacket packet(message.getPayload());
    EXPECT_FALSE(CSshProtocolDispatcher::sendPacket(&connection, packet));
    EXPECT_TRUE(connection.isTerminating());
    EXPECT_EQ(log.count(L"CONNECT Closing connection. Reason code : 2"), 1u);
}

TEST_F(SshProtocolDispatcher, MessageNamesCoverEveryNumber)
{
    EXPECT_EQ(CSshProtocolDispatcher::messageName(20), L"SSH2_MSG_KEXINIT");
    EXPECT_EQ(CSshProtocolDispatcher::messageName(4), L"SSHS_MSG_DEBUG");
    EXPECT_EQ(CSshProtocolDispatcher::messageName(0), L"0");
    EXPECT_EQ(CSshProtocolDispatcher::messageName(7), L"7");
    EXPECT_EQ(CSshProtocolDispatcher::messageName(255), L"255");
    for (int number = 0; number < 256; ++number)
        EXPECT_FALSE(CSshProtocolDispatcher::messageName(static_cast<std::uint8_t>(number)).empty());
}

TEST_F(SshProtocolDispatcher, PostedMessagesAreDispatchedOneAtATimeOldestFirst)
{
    connection.postMessage(CSshPacket(messageOf(globalRequest("first", 1))));
    connection.postMessage(CSshPacket(messageOf(globalRequest("second", 1))));
    EXPECT_TRUE(connection.onIdle());
    EXPECT_EQ(connection.postedMessageCount(), 1u);
    EXPECT_EQ(log.count(L"INFO Global Request Message: first, Want Reply: 1"), 1u);
    EXPECT_EQ(log.count(L"INFO Global Request Message: second, Want Reply: 1"), 0u);
    connection.processPostedMessage();
    connection.processPostedMessage();
    EXPECT_EQ(connection.postedMessageCount(), 0u);
    EXPECT_EQ(log.count(L"INFO Global Request Message: second, Want Reply: 1"), 1u);
    EXPECT_EQ(connection.receiveSequence(), 7u);
}

TEST(SshChannelIds, AreUniqueAcrossThreadsInStepsOfSixteen)
{
    constexpr int kThreads = 4;
    constexpr int kPerThread = 500;
    std::vector<std::vector<std::uint32_t>> taken(kThreads);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&taken, t] {
            for (int i = 0; i < kPerThread; ++i)
                taken[t].push_back(CSshProtocolDispatcher::allocateChannelId());
        });
    for (std::thread& thread : threads)
        thread.join();
    std::set<std::uint32_t> all;
    for (const auto& ids : taken)
        for (const std::uint32_t id : ids) {
            EXPECT_GE(id, 16u);
            EXPECT_EQ(id % 16, 0u);
            all.insert(id);
        }
    EXPECT_EQ(all.size(), static_cast<std::size_t>(kThreads * kPerThread));
}

TEST(SshConnectionClose, SaysWhoEndedTheConnection)
{
    logtest::LogCapture log(L"SshConnection", log4cxx::Level::getTrace());
    sshtest::RecordingConnection byClient;
    byClient.OnClose(0);
    EXPECT_TRUE(byClient.isTerminating());
    sshtest::RecordingConnection byError;
    byError.OnClose(104); // ECONNRESET
    EXPECT_TRUE(byError.isTerminating());
    const std::vector<std::wstring> lines = log.texts();
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0], L"The client closed the connection");
    EXPECT_TRUE(lines[1].starts_with(L"Closing connection: ")) << lines[1];
    EXPECT_GT(lines[1].size(), std::wstring(L"Closing connection: ").size());
}

} // namespace
