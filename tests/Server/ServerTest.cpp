// The server object: its state right after construction, sessions taken
// into the connection manager and ended by listener, by id and all at stop,
// and a whole life (initialize, start, stop, terminate) on a fresh data
// folder with the stand-in services, checked through its log lines and the
// files it leaves.

#include "Server/Server.h"

#include "shared/Net/ComMsg.h"
#include "shared/Net/UserConnection.h"
#include "shared/Security/SSLUtils.h"
#include "tests/platform/StateDirFixture.h"
#include "tests/shared/Common/LogTestAppender.h"
#include "tests/shared/Net/LoopbackPair.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

// A session without a socket: it runs until it is told to end.
class WaitingSession : public CUserConnection {
public:
    WaitingSession(std::uint32_t id, const std::wstring& address, const std::wstring& user = L"",
                   const std::wstring& source = L"")
    {
        onConnectionStart();
        Concurrency::reader_writer_lock::scoped_lock lock(m_lock);
        m_meta.setConnectionId(id);
        m_meta.setProtocol(1);
        m_meta.setClientIp(CIPAddress(address));
        m_meta.setUser(user);
        m_meta.setUserText(CConnectionMeta::AuthenticationSourceId, source);
    }
    void reset() override {}
    int Start(std::int32_t) override
    {
        getTerminateEvent().wait();
        ended->store(true);
        return 0;
    }
    bool ReceiveData() override { return false; }
    void logoff() override { logoffs->fetch_add(1); }
    bool isLoggedIn() override { return true; }
    bool isSecure() override { return false; }

    std::shared_ptr<std::atomic<bool>> ended = std::make_shared<std::atomic<bool>>(false);
    std::shared_ptr<std::atomic<int>> logoffs = std::make_shared<std::atomic<int>>(0);
};

struct Added {
    bool accepted;
    std::shared_ptr<std::atomic<bool>> ended;
    std::shared_ptr<std::atomic<int>> logoffs;
};

Added addSession(CServer& server, std::uint32_t id, std::int32_t listener, bool count,
                 const std::wstring& address = L"10.0.0.5", const std::wstring& user = L"",
                 const std::wstring& source = L"")
{
    auto session = std::make_unique<WaitingSession>(id, address, user, source);
    Added added{false, session->ended, session->logoffs};
    added.accepted = server.addNewConnection(id, listener, count, std::move(session));
    return added;
}

bool becomesTrue(const std::function<bool()>& condition, std::chrono::milliseconds limit = 5s)
{
    const auto end = std::chrono::steady_clock::now() + limit;
    while (!condition() && std::chrono::steady_clock::now() < end)
        std::this_thread::sleep_for(10ms);
    return condition();
}

TEST(ServerObjectTest, AConstructedServerHoldsItsInitialState)
{
    CServer server;
    EXPECT_FALSE(server.isInitialized());
    EXPECT_FALSE(server.isStarted());
    EXPECT_FALSE(server.isRunningAsService());
    EXPECT_TRUE(server.getDataPath().empty());
    EXPECT_TRUE(server.getInstallPath().empty());
    EXPECT_TRUE(server.getScimCachePath().empty());
    EXPECT_TRUE(server.getHostName().empty());
    EXPECT_EQ(server.getUsersService(), nullptr);
    EXPECT_EQ(server.getSystemMessageManager(), nullptr);
    EXPECT_NE(server.getGroupsService(), nullptr);
    EXPECT_EQ(server.getAllCurrentConnectionCount(), 0U);
    IServer::StatisticsCounters counters{};
    counters.fill(7);
    server.getStatistics(counters);
    for (std::uint64_t counter : counters)
        EXPECT_EQ(counter, 0U);
    EXPECT_EQ(server.getCurrentDownloadRate(), 0.0);
    EXPECT_EQ(server.getCurrentUploadRate(), 0.0);
    EXPECT_FALSE(server.reserved0());
    std::vector<CLogMessage> messages;
    EXPECT_TRUE(server.getLogMessages(messages, false));
    EXPECT_TRUE(messages.empty());
    // Stopping a server that never started saves nothing and succeeds.
    EXPECT_TRUE(server.stopServer());
}

TEST(ServerObjectTest, SessionNumbersAreNeverHandedOutTwice)
{
    CServer server;
    std::vector<std::vector<std::int32_t>> taken(4);
    std::vector<std::thread> threads;
    for (auto& list : taken)
        threads.emplace_back([&server, &list] {
            for (int i = 0; i < 500; ++i)
                list.push_back(server.getNextSessionNumber());
        });
    for (auto& thread : threads)
        thread.join();
    std::set<std::int32_t> all;
    for (const auto& list : taken)
        all.insert(list.begin(), list.end());
    EXPECT_EQ(all.size(), 2000U);
    EXPECT_EQ(*all.begin(), 0);
    EXPECT_EQ(*all.rbegin(), 1999);
}

TEST(ServerObjectTest, SessionsAreCountedAndEndedByListenerAndById)
{
    CServer server;
    const Added a = addSession(server, 1, 10, true);
    const Added b = addSession(server, 2, 10, true);
    const Added c = addSession(server, 3, 20, false);
    ASSERT_TRUE(a.accepted && b.accepted && c.accepted);
    EXPECT_EQ(server.getAllCurrentConnectionCount(), 2U); // the uncounted one is not counted
    IServer::StatisticsCounters counters{};
    server.getStatistics(counters);
    EXPECT_EQ(counters[0], 2U);

    // A second session under a taken id is refused and not counted.
    EXPECT_FALSE(addSession(server, 1, 10, true).accepted);
    EXPECT_EQ(server.getAllCurrentConnectionCount(), 2U);

    server.shutdownConnectionsOnInterface(10);
    EXPECT_TRUE(becomesTrue([&] { return a.ended->load() && b.ended->load(); }));
    EXPECT_FALSE(c.ended->load());

    // The session-ended notifications give the sessions back.
    server.handleMessage(CRemoveUserMsg(1, 10, true));
    server.handleMessage(CRemoveUserMsg(2, 10, true));
    EXPECT_EQ(server.getAllCurrentConnectionCount(), 0U);
    EXPECT_EQ(server.getConnectionManager().size(), 1U);

    EXPECT_FALSE(server.shutdownConnection(99));
    EXPECT_TRUE(server.shutdownConnection(3));
    EXPECT_TRUE(becomesTrue([&] { return c.ended->load(); }));
    server.handleMessage(CRemoveUserMsg(3, 20, false));
    EXPECT_EQ(server.getConnectionManager().size(), 0U);
    EXPECT_EQ(server.getAllCurrentConnectionCount(), 0U);
}

TEST(ServerObjectTest, LoggingOffConnectionsLogsEachUserOffOnce)
{
    CServer server;
    const Added first = addSession(server, 1, 10, true, L"10.0.0.5", L"alice", L"native");
    const Added second = addSession(server, 2, 10, true, L"10.0.0.6", L"alice", L"native");
    const Added other = addSession(server, 3, 10, true, L"10.0.0.7", L"bob", L"native");
    ASSERT_TRUE(first.accepted && second.accepted && other.accepted);

    EXPECT_TRUE(server.logoffConnectionUser({1, 2, 2, 77}));
    EXPECT_TRUE(becomesTrue([&] { return first.ended->load() && second.ended->load(); }));
    EXPECT_EQ(first.logoffs->load(), 1);
    EXPECT_EQ(second.logoffs->load(), 1);
    EXPECT_EQ(other.logoffs->load(), 0);
    EXPECT_FALSE(other.ended->load());

    // Ids that match no session change nothing and still succeed.
    EXPECT_TRUE(server.logoffConnectionUser({500}));
    EXPECT_EQ(other.logoffs->load(), 0);
}

TEST(ServerObjectTest, TransfersAndStatisticsFollowTheNotifications)
{
    CServer server;
    server.handleMessage(CEndTransferMsg(4, L"alice", L"4", 4, true, 2, 1000));
    server.handleMessage(CEndTransferMsg(5, L"alice", L"5", 5, true, 2, 24));
    IServer::StatisticsCounters counters{};
    EXPECT_TRUE(server.getStatistics(counters));
    // The counters count files; the bytes go to the journal.
    EXPECT_EQ(counters[2], 2U);
    // A kind outside the six counters is not counted anywhere, nor is the
    // connected-now counter changed through a transfer.
    server.handleMessage(CEndTransferMsg(6, L"alice", L"6", 6, true, 17, 5));
    server.handleMessage(CEndTransferMsg(7, L"alice", L"7", 7, true, 1, 5));
    EXPECT_TRUE(server.getStatistics(counters));
    EXPECT_EQ(counters[2], 2U);
    EXPECT_EQ(counters[1], 0U);
}

// A port on the loopback address that nothing listens on right now.
bool connectsTo(std::int32_t port)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(static_cast<std::uint16_t>(port));
    const bool connected = ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0;
    ::close(fd);
    return connected;
}

std::size_t indexOf(const std::vector<std::wstring>& lines, const std::wstring& line)
{
    return static_cast<std::size_t>(std::find(lines.begin(), lines.end(), line) - lines.begin());
}

class ServerLifeTest : public testsupport::StateDirTest {
protected:
    static void SetUpTestSuite() { ASSERT_TRUE(CSSLUtils::initializeCrypto(L"/nonexistent-quillmar-folder")); }

    fs::path appFolder() const { return fs::path(stateDir()) / "app"; }
    fs::path dataFolder() const { return fs::path(stateDir()) / "data"; }
};

TEST_F(ServerLifeTest, InitializeStartStopTerminateInOrder)
{
    fs::create_directories(appFolder() / "data" / "text");
    fs::create_directories(dataFolder()); // the program makes the data folder before the server
    {
        std::ofstream(appFolder() / "data" / "text" / "security_questions.csv") << "What was your first car?\n";
    }
    logtest::LogCapture capture(L"server", log4cxx::Level::getDebug());
    std::atomic<int> progressCalls{0};
    const std::int32_t adminPort = loopback::freePort();
    std::wstring adminKey;
    {
        CServer server;
        server.setShutdownProgressCallback(30000, [&] { progressCalls.fetch_add(1); });

        const auto [initialized, configuration] =
            server.initialize(appFolder().wstring(), dataFolder().wstring(), nullptr);
        ASSERT_TRUE(initialized);
        ASSERT_TRUE(configuration.has_value());
        EXPECT_TRUE(server.isInitialized());
        EXPECT_NE(server.getUsersService(), nullptr);
        EXPECT_EQ(server.getDataPath(), dataFolder().wstring());

        // The data folder's sub-folders and the copied installed file.
        for (const char* folder : {"stats", "tempFiles", "companylogos", "installers", "data/securityQuestions",
                                   "certificates", "otp_1.1", "scimcache_1.0"})
            EXPECT_TRUE(fs::is_directory(dataFolder() / folder)) << folder;
        EXPECT_TRUE(fs::exists(dataFolder() / "data" / "securityQuestions" / "security_questions.csv"));
        // A first run makes the server certificate and turns TLS on.
        EXPECT_TRUE(fs::exists(dataFolder() / "certificates" / "server.pem"));
        EXPECT_EQ(configuration->getString(L"secure.enableSSL"), L"true");
        EXPECT_EQ(configuration->getString(L"notifications.newInstall"), L"true");

        // A second initialize changes nothing.
        const auto again = server.initialize(L"/elsewhere", L"/elsewhere", nullptr);
        EXPECT_TRUE(again.first);
        EXPECT_EQ(server.getDataPath(), dataFolder().wstring());

        adminKey = server.getLocalConfiguration().getAdminListenerKey();
        EXPECT_GE(adminKey.size(), 16U);
        server.getLocalConfiguration().setAdminListenerPort(adminPort);
        ASSERT_TRUE(server.startServer());
        EXPECT_TRUE(server.isStarted());
        EXPECT_TRUE(server.startServer()); // already started
        // The web administration is not served yet: its port stays closed.
        EXPECT_FALSE(connectsTo(server.getLocalConfiguration().getAdminListenerPort()));

        const Added session = addSession(server, 4000, 1, true);
        ASSERT_TRUE(session.accepted);
        EXPECT_TRUE(server.stopServer());
        EXPECT_FALSE(server.isStarted());
        EXPECT_TRUE(session.ended->load()); // every session ends at stop

        for (const char* file : {"settings.xml", "users_8.0.xml", "groups_7.0.xml"})
            EXPECT_TRUE(fs::exists(dataFolder() / file)) << file;
        server.terminate();
    }
    const std::vector<std::wstring> lines = capture.formatted();
    const std::wstring order[] = {
        L"SYSTEM Shutting down the server",
        L"SYSTEM The server has shutdown",
        L"DEBUG Signaling geolocation file agent to shutdown",
        L"DEBUG Signaling report agent to shutdown",
        L"DEBUG Signaling stats file agent to shutdown",
        L"DEBUG Signaling stats agent to shutdown",
        L"DEBUG Signaling event agent to shutdown",
        L"DEBUG Signaling email agent to shutdown",
        L"DEBUG Shutdown time limit (ms): 30000",
    };
    std::size_t previous = 0;
    for (const std::wstring& line : order) {
        const std::size_t at = indexOf(lines, line);
        ASSERT_LT(at, lines.size()) << std::string(line.begin(), line.end());
        EXPECT_GE(at, previous) << std::string(line.begin(), line.end());
        previous = at;
    }
    EXPECT_EQ(capture.count(L"DEBUG Signaling event agent to shutdown"), 2U);
    // The second terminate (from the destructor) signals nothing again.
    EXPECT_EQ(capture.count(L"DEBUG Signaling report agent to shutdown"), 1U);
    EXPECT_GE(progressCalls.load(), 5);
    // The dedicated listener's per-run key is never logged.
    for (const std::wstring& line : lines)
        EXPECT_EQ(line.find(adminKey), std::wstring::npos);
}

TEST_F(ServerLifeTest, ASecondStartOfTheSameDataFolderKeepsItsCertificateAndSettings)
{
    fs::create_directories(appFolder() / "data" / "text");
    fs::create_directories(dataFolder()); // the program makes the data folder before the server
    logtest::LogCapture capture(L"server", log4cxx::Level::getDebug());
    {
        CServer server;
        ASSERT_TRUE(server.initialize(appFolder().wstring(), dataFolder().wstring(), nullptr).first);
        server.terminate();
    }
    ASSERT_TRUE(fs::exists(dataFolder() / "certificates" / "server.pem")) << [&] {
        std::string all;
        for (const std::wstring& line : capture.formatted())
            all += std::string(line.begin(), line.end()) + "\n";
        return all;
    }();
    fs::remove(dataFolder() / "certificates" / "server.pem");
    {
        CServer server;
        const auto [initialized, configuration] =
            server.initialize(appFolder().wstring(), dataFolder().wstring(), nullptr);
        ASSERT_TRUE(initialized);
        // The settings file exists now: no new certificate, even though the
        // configured one is gone.
        EXPECT_FALSE(fs::exists(dataFolder() / "certificates" / "server.pem"));
        server.terminate();
    }
}

} // namespace
