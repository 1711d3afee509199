#include "shared/SSH/SshConnection.h"
#include "shared/SSH/SshMessageNumbers.h"
#include "shared/SSH/TransportMessages.h"

#include "tests/shared/Common/LogTestAppender.h"
#include "tests/shared/SSH/CipherTestSupport.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <string>
#include <vector>

namespace {

using LoopBytes = CBuffer::Bytes;

// A connection on one end of a socket pair; the test plays the client on
// the other end.
class SshConnectionLoop : public ciphertest::ProvidersSuite {
protected:
    void SetUp() override
    {
        int fds[2] = {-1, -1};
        ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, fds), 0);
        client = fds[1];
        ASSERT_EQ(::fcntl(client, F_SETFL, O_NONBLOCK), 0);
        connection = std::make_unique<CSshConnection>(settings(), CSSLUtils::SshHostKeyMap{});
        connection->Attach(fds[0]);
        ASSERT_TRUE(connection->initSession());
    }
    void TearDown() override
    {
        connection.reset();
        ::close(client);
    }

    virtual CSshSettings settings() const
    {
        CSshSettings s;
        s.algorithms.keyExchange = {L"curve25519-sha256"};
        s.algorithms.cipher = {L"aes128-ctr"};
        s.algorithms.mac = {L"hmac-sha2-256"};
        return s;
    }

    bool feed(const std::string& bytes)
    {
        return connection->processReceivedData(reinterpret_cast<const std::uint8_t*>(bytes.data()),
                                               static_cast<int>(bytes.size()));
    }

    // Everything the server has sent so far.
    std::string sent()
    {
        std::string out;
        char buffer[4096];
        ssize_t got = 0;
        while ((got = ::read(client, buffer, sizeof buffer)) > 0)
            out.append(buffer, static_cast<std::size_t>(got));
        return out;
    }

    // The packets in clear text among bytes the server sent after its line.
    std::vector<SshPayloadPtr> clearPackets(const std::string& bytes)
    {
        CSSHPacketReader reader;
        reader.append(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
        CSshCrypto clear;
        EXPECT_TRUE(clear.initNone());
        std::vector<SshPayloadPtr> payloads;
        CSshPacket packet;
        while (reader.read(clear, packet) == SshStatus::Complete)
            payloads.push_back(packet.payload());
        return payloads;
    }

    static std::string clearPacketOf(LoopBytes payload)
    {
        CSshPacket packet(std::make_shared<CSshPayload>(std::move(payload)));
        const LoopBytes framed = packet.build(0);
        return std::string(framed.begin(), framed.end());
    }

    int client = -1;
    std::unique_ptr<CSshConnection> connection;
    logtest::LogCapture log{L"SshConnection", log4cxx::Level::getTrace()};
    logtest::LogCapture quiet{L"server.user.ssh"};
};

TEST_F(SshConnectionLoop, TheServerSpeaksFirstThenAnswersALineAndPacketInOneSegment)
{
    ASSERT_TRUE(connection->SendWelcomeMsg());
    EXPECT_EQ(sent(), "SSH-2.0-QuillmarFTPServer_2024\r\n");
    EXPECT_EQ(connection->state(), SshConnectionState::IdentSent);

    CAlgorithmPayload clientKexInit(CSshSettings{}, {}, false);
    EXPECT_TRUE(feed("SSH-2.0-OpenSSH_9.2p1 Debian\r\n" + clearPacketOf(clientKexInit.getPayload()->bytes())));
    EXPECT_EQ(connection->state(), SshConnectionState::KexInitSent);
    EXPECT_EQ(connection->getMeta().getClientText(), L"SSH-2.0-OpenSSH_9.2p1 Debian");
    EXPECT_EQ(connection->kex().clientIdentification, "SSH-2.0-OpenSSH_9.2p1 Debian");
    EXPECT_EQ(log.count(L"INFO Client Identification: SSH-2.0-OpenSSH_9.2p1 Debian"), 1u);
    EXPECT_EQ(connection->receiveSequence(), 1u) << "the client's KEXINIT was read in the same call";
    EXPECT_EQ(connection->sendSequence(), 1u);

    const auto packets = clearPackets(sent());
    ASSERT_EQ(packets.size(), 1u);
    const CAlgorithmPayload serverKexInit(packets[0]);
    EXPECT_EQ(serverKexInit.keyExchange.back(), L"kex-strict-s-v00@openssh.com");
    EXPECT_FALSE(connection->isTerminating());
}

TEST_F(SshConnectionLoop, NonSshFirstLinesAreNamedAndClosedWithoutAnswer)
{
    struct Case {
        std::string bytes;
        std::wstring error;
        std::wstring debug;
    };
    const std::string hello("\x16\x03\x01\x00\xa5\x01\x00\x00\xa1\x03\x03\n", 12);
    const std::vector<Case> cases = {
        {"GET / HTTP/1.1\r\nHost: x\r\n\r\n",
         L"ERROR Connection is not an SSH 2.0 connection  (looks like HTTP) : GET / HTTP/1.1", L""},
        {hello, L"ERROR Connection is not an SSH 2.0 connection  (looks like a TLS-based protocol) ",
         L"DEBUG Client provided the following identification string: FgMBAKUBAAChAwM="},
        {"SSH-2.0-" + std::string(300, 'x') + "\r\n",
         L"ERROR Connection is not an SSH 2.0 connection  (looks like SSH2) : SSH-2.0-" + std::wstring(300, L'x'),
         L""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.error.begin(), c.error.end()));
        // A fresh connection per case.
        TearDown();
        SetUp();
        log.clear();
        EXPECT_FALSE(feed(c.bytes));
        EXPECT_TRUE(connection->isTerminating());
        EXPECT_EQ(log.count(c.error), 1u);
        if (!c.debug.empty()) {
            EXPECT_EQ(log.count(c.debug), 1u);
        }
        EXPECT_EQ(sent(), "");
    }
}

TEST_F(SshConnectionLoop, ABadPacketIsAnsweredWithADisconnectSayingWhy)
{
    ASSERT_TRUE(feed("SSH-2.0-x\r\n"));
    sent();
    // Padding of 3 bytes: refused, not merely logged.
    LoopBytes bad;
    CBuffer::putUint32(bad, 12);
    bad.push_back(3);
    bad.resize(16, 2);
    EXPECT_FALSE(feed(std::string(bad.begin(), bad.end())));
    EXPECT_TRUE(connection->isTerminating());
    const auto packets = clearPackets(sent());
    ASSERT_EQ(packets.size(), 1u);
    CDisconnectMsg disconnect;
    ASSERT_TRUE(disconnect.setPayload(packets[0]));
    EXPECT_EQ(disconnect.reasonCode(), ssh::kDisconnectProtocolError);
}

TEST_F(SshConnectionLoop, AServiceRequestBeforeKeysEndsTheConnection)
{
    ASSERT_TRUE(feed("SSH-2.0-x\r\n"));
    sent();
    LoopBytes request{ssh::kMsgServiceRequest};
    CBuffer::putString(request, "ssh-userauth");
    EXPECT_FALSE(feed(clearPacketOf(request)));
    const auto packets = clearPackets(sent());
    ASSERT_EQ(packets.size(), 1u);
    CDisconnectMsg disconnect;
    ASSERT_TRUE(disconnect.setPayload(packets[0]));
    EXPECT_EQ(disconnect.reasonCode(), ssh::kDisconnectKeyExchangeFailed);
    EXPECT_EQ(disconnect.description(), L"Message 5 (SSH2_MSG_SERVICE_REQUEST) not allowed before first NEWKEYS");
}

class MaskedSshConnectionLoop : public SshConnectionLoop {
protected:
    CSshSettings settings() const override
    {
        CSshSettings s = SshConnectionLoop::settings();
        s.maskServerIdentifier = true;
        s.requireStrictKex = true;
        s.ignoreWindowSize = true;
        return s;
    }
};

TEST_F(MaskedSshConnectionLoop, TheMaskedLineHidesTheProduct)
{
    ASSERT_TRUE(connection->SendWelcomeMsg());
    EXPECT_EQ(sent(), "SSH-2.0-SshServer\r\n");
    EXPECT_TRUE(connection->isStrictKexRequired());
    EXPECT_TRUE(connection->hasFlag(SshConnectionFlag::kIgnoreWindowSize));
}

} // namespace
