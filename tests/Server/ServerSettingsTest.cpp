// The server object's settings operations: TLS contexts built from the
// settings and swapped in without a gap, the administration API's start-up
// decision, syslog output to a real UDP receiver, the abuse settings stored
// with the block list, the tick's address checks, and whole configurations
// applied with their listener lists on an initialized server.

#include "tests/TestPaths.h"
#include "Server/Server.h"

#include "Server/PublishedSettings.h"
#include "Server/ServerSettingsRules.h"
#include "Server/Standins/SoapServer.h"
#include "shared/Common/CharConvert.h"
#include "shared/Net/BaseSocket.h"
#include "shared/Net/GlobalSslContexts.h"
#include "shared/Security/SSLUtils.h"
#include "tests/platform/StateDirFixture.h"
#include "tests/shared/Common/LogTestAppender.h"
#include "tests/shared/Common/UdpReceiver.h"
#include "tests/shared/Net/LoopbackPair.h"
#include "tests/shared/Net/TlsPeer.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace {

namespace fs = std::filesystem;


std::wstring configValue(CServer& server, const std::wstring& key)
{
    CQuillmarConfig configuration(false);
    server.getConfiguration(configuration);
    return configuration.getString(key);
}

bool hasConfigValue(CServer& server, const std::wstring& key)
{
    CQuillmarConfig configuration(false);
    server.getConfiguration(configuration);
    return configuration.hasValue(key);
}

using logtest::UdpReceiver;

// A TCP port on 127.0.0.1 that nothing listens on right now.
class ServerSettingsTest : public testsupport::StateDirTest {
protected:
    static void SetUpTestSuite() { ASSERT_TRUE(CSSLUtils::initializeCrypto(L"/nonexistent-quillmar-folder")); }

    void TearDown() override
    {
        clearGlobalSslContexts();
        testsupport::StateDirTest::TearDown();
    }

    CSslSettings makeTlsSettings()
    {
        const fs::path folder = fs::path(stateDir()) / "tls";
        fs::create_directories(folder);
        tlspeer::makeCertificate(folder, "server", "localhost", "127.0.0.1");
        return CSslSettings(convert::Utf8ToWide((folder / "server.crt").string()),
                            convert::Utf8ToWide((folder / "server.key").string()), L"", L"", L"", 5,
                            CSslSettings::EnableSSL | CSslSettings::AllowTLS1_2 | CSslSettings::AllowTLS1_3);
    }
};

// ---------------------------------------------------------------------------
// TLS

TEST_F(ServerSettingsTest, TlsOffGivesNoServerContextButAFreshClientContext)
{
    CServer server;
    CSslSettings settings = makeTlsSettings();
    ASSERT_TRUE(server.configureSSL(settings));
    ASSERT_TRUE(isServerSslContextReady());
    const std::shared_ptr<SSL_CTX> oldClient = getSharedClientSslContext();

    settings.setSslEnabled(false);
    logtest::LogCapture capture(L"server");
    EXPECT_FALSE(server.configureSSL(settings));
    EXPECT_FALSE(isServerSslContextReady());
    EXPECT_TRUE(isClientSslContextReady());
    EXPECT_TRUE(getSharedClientSslContext());
    EXPECT_NE(getSharedClientSslContext().get(), oldClient.get());
    EXPECT_TRUE(capture.anyStartsWith(L"SUGGEST Enable TLS/SSL from the Security page"));
}

TEST_F(ServerSettingsTest, MissingKeyPairIsReportedAndLeavesNoServerContext)
{
    CServer server;
    CSslSettings settings = makeTlsSettings();
    settings.setCertificateFile(L"/nonexistent/server.crt");
    logtest::LogCapture capture(L"server");
    EXPECT_FALSE(server.configureSSL(settings));
    EXPECT_FALSE(isServerSslContextReady());
    EXPECT_EQ(server.getServerKeyPair(), nullptr);
    EXPECT_EQ(capture.count(L"ERROR Unable to load TLS/SSL public/private key pair - secure connections will be "
                            L"unavailable"),
              1U);
}

TEST_F(ServerSettingsTest, RepeatedConfigurationRebuildsContextsAndAReaderNeverSeesNone)
{
    CServer server;
    const CSslSettings settings = makeTlsSettings();
    ASSERT_TRUE(server.configureSSL(settings));

    std::atomic<bool> stop{false};
    std::atomic<int> missing{0};
    std::thread reader([&] {
        while (!stop.load()) {
            if (!getServerSslContext() || !getSharedClientSslContext())
                ++missing;
        }
    });
    std::shared_ptr<SSL_CTX> previous = getServerSslContext();
    for (int round = 0; round < 5; ++round) {
        EXPECT_TRUE(server.configureSSL(settings));
        const std::shared_ptr<SSL_CTX> current = getServerSslContext();
        EXPECT_NE(current.get(), previous.get()) << "round " << round;
        previous = current;
    }
    stop.store(true);
    reader.join();
    EXPECT_EQ(missing.load(), 0);
    ASSERT_NE(server.getServerKeyPair(), nullptr);
}

// ---------------------------------------------------------------------------
// The administration API's start-up decision

TEST_F(ServerSettingsTest, AdministrationApiStartDecision)
{
    struct Case {
        const char* what;
        bool service;
        const wchar_t* access; // null: key absent
        const wchar_t* storedAfter;
        bool result;
    };
    const Case cases[] = {
        {"service, off", true, L"false", L"1", true},
        {"service, absent", true, nullptr, L"1", true},
        {"console, off", false, L"0", L"0", true},
        {"console, FALSE counts as on", false, L"FALSE", L"FALSE", false},
        {"service, on", true, L"1", L"1", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CServer server;
        server.setRunningAsService(c.service);
        if (c.access)
            server.setConfigurationValues({{L"soap.enableSOAPAccess", c.access}});
        else
            server.getConfigurationService().removeValue(L"soap.enableSOAPAccess");
        server.setConfigurationValues({{L"soap.tmpPort", L"4321"}});

        // The administration API is a stand-in that never starts, so an
        // enabled API reports failure.
        EXPECT_EQ(server.startSoapServer(CSslSettings()), c.result);
        EXPECT_EQ(configValue(server, L"soap.tmpPort"), L"0");
        if (c.access == nullptr && !c.service)
            EXPECT_FALSE(hasConfigValue(server, L"soap.enableSOAPAccess"));
        else
            EXPECT_EQ(configValue(server, L"soap.enableSOAPAccess"), c.storedAfter);
    }
}

TEST_F(ServerSettingsTest, AdministrationApiParameters)
{
    CServer server;
    server.setConfigurationValues({{L"soap.allowCompression", L"TRUE"},
                                   {L"soap.port", L"8443"},
                                   {L"soap.useSecureSOAPAccess", L"True"},
                                   {L"soap.ssl.allowTLS1_0", L"false"},
                                   {L"soap.ssl.allowTLS1_2", L"true"},
                                   {L"soap.ssl.cipherListString", L"HIGH"}});
    CSslSettings tls = makeTlsSettings();
    tls.setSslEnabled(false);
    tls.setOptions(CSslSettings::AllowTLS1_0, true);
    CSoapServerParameters parameters;
    ASSERT_TRUE(server.getSoapServerParameters(tls, parameters));
    EXPECT_TRUE(parameters.allowCompression);
    EXPECT_EQ(parameters.port, 8443);
    EXPECT_TRUE(parameters.tlsSettings.isSslEnabled());
    EXPECT_FALSE(parameters.tlsSettings.hasOptions(CSslSettings::AllowTLS1_0));
    EXPECT_TRUE(parameters.tlsSettings.hasOptions(CSslSettings::AllowTLS1_2));
    EXPECT_EQ(parameters.tlsSettings.getCipherListString(), L"HIGH");
    EXPECT_EQ(parameters.tlsSettings.getCertificateFile(), tls.getCertificateFile()); // the server's files
    // No primary administrator: one nameless account that matches nothing.
    ASSERT_EQ(parameters.credentials.size(), 1U);
    EXPECT_TRUE(parameters.credentials.front().name.empty());
    EXPECT_FALSE(parameters.credentials.front().authenticate(L"", L""));

    server.setConfigurationValues({{L"soap.allowCompression", L"1"}});
    CSoapServerParameters again;
    server.getSoapServerParameters(tls, again);
    EXPECT_FALSE(again.allowCompression);
}

// ---------------------------------------------------------------------------
// Syslog

TEST_F(ServerSettingsTest, SyslogFollowsItsSettings)
{
    CServer server;
    UdpReceiver receiver;
    logtest::LogCapture capture(L"server");
    const log4cxx::LoggerPtr root = log4cxx::Logger::getRootLogger();

    CQuillmarConfig before;
    CQuillmarConfig after = before;
    after.setString(L"log.logger.syslog.enable", L"true");
    after.setString(L"log.logger.syslog.host", receiver.hostText());
    after.setString(L"log.logger.syslog.facility", L"LOCAL3");
    after.setString(L"log.logger.syslog.threshold", L"1");
    EXPECT_FALSE(server.configureSyslog(before, after, true).has_value());
    EXPECT_TRUE(root->getAppender(LOG4CXX_STR("Quillmar-Syslog")));
    EXPECT_TRUE(receiver.receive().has_value()); // the test line arrived
    EXPECT_EQ(configValue(server, L"log.logger.syslog.host"), receiver.hostText());
    EXPECT_EQ(capture.count(L"SYSTEM Syslog logger to host '" + receiver.hostText() + L"' enabled"), 1U);

    // Unchanged settings: nothing happens.
    EXPECT_FALSE(server.configureSyslog(after, after, false).has_value());
    EXPECT_EQ(capture.count(L"SYSTEM Syslog logger to host '" + receiver.hostText() + L"' enabled"), 1U);

    // Only the threshold changed: the appender is added again.
    CQuillmarConfig raised = after;
    raised.setString(L"log.logger.syslog.threshold", L"3");
    EXPECT_FALSE(server.configureSyslog(after, raised, false).has_value());
    EXPECT_EQ(capture.count(L"SYSTEM Syslog logger to host '" + receiver.hostText() + L"' enabled"), 2U);
    EXPECT_TRUE(receiver.receive().has_value());

    // Switched off: removed.
    CQuillmarConfig off = raised;
    off.setString(L"log.logger.syslog.enable", L"false");
    EXPECT_FALSE(server.configureSyslog(raised, off, false).has_value());
    EXPECT_FALSE(root->getAppender(LOG4CXX_STR("Quillmar-Syslog")));
    EXPECT_EQ(capture.count(L"SYSTEM Syslog logger removed"), 1U);
}

// ---------------------------------------------------------------------------
// Block list and address checks

TEST_F(ServerSettingsTest, SavingTheBlockListStoresTheAbuseSettings)
{
    CServer server;
    CIPAccessManager access;
    access.addAddress(CIPAddress(L"192.0.2.7"), false);
    CIPAbuseMonitor monitor;
    monitor.setEnabled(true);
    monitor.setDosEnabled(false);
    monitor.setMaxFailedLogins(7);
    monitor.setResetMinutes(15);
    monitor.setBlockTime(45);
    monitor.setCountriesText(L"FR, DE");
    monitor.setGeoServiceFailureMode(1);
    monitor.setCountryBlockingMode(0);

    // The IP access file has no writer yet: the save reports failure, yet
    // the lists and settings are installed and stored.
    EXPECT_FALSE(server.saveBlockListFrom(access, monitor));
    EXPECT_EQ(server.getIpAccessManager().getEntries().size(), 1U);
    EXPECT_EQ(server.getIpAbuseMonitor().getMaxFailedLogins(), 7);

    const std::pair<const wchar_t*, const wchar_t*> expected[] = {
        {L"blockList.enableAutoBlocking", L"true"},
        {L"blockList.enableDosProtection", L"false"},
        {L"blockList.failedAttempLimit", L"7"},
        {L"blockList.timeBeforeReset", L"15"},
        {L"blockList.blockTime", L"45"},
        {L"blockList.bannedUserList", L""},
        {L"blockList.bannedCountryList", L"DE, FR"},
        {L"blockList.geolocationServiceFailureMode", L"allow"},
        {L"blockList.geolocationServiceCountryMode", L"deny"},
    };
    for (const auto& [key, value] : expected)
        EXPECT_EQ(configValue(server, key), value) << convert::WideToUtf8(key);
}

TEST_F(ServerSettingsTest, ExpiredBlocksAndLoginFailuresAreRemovedOncePerMinute)
{
    CServer server;
    const std::int64_t nowSeconds = std::chrono::duration_cast<std::chrono::seconds>(
                                        std::chrono::system_clock::now().time_since_epoch())
                                        .count();
    const std::int64_t now = nowSeconds * serverrules::kTicksPerSecond;

    CIPAccessManager& access = server.getIpAccessManager();
    access.setDenyListed(true);
    CIpAccessEntry expiring;
    expiring.setAddress(CIPAddress(L"198.51.100.1"));
    expiring.setBlockedSince(nowSeconds - 10 * 60);
    expiring.setBlockFor(5); // minutes: elapsed
    access.addEntry(expiring, false);
    CIpAccessEntry lasting;
    lasting.setAddress(CIPAddress(L"198.51.100.2"));
    lasting.setBlockedSince(nowSeconds - 10 * 60);
    lasting.setBlockFor(CIpAccessEntry::kBlockForever);
    access.addEntry(lasting, false);

    CIPAbuseMonitor& monitor = server.getIpAbuseMonitor();
    monitor.setEnabled(true);
    monitor.setResetMinutes(5);
    monitor.setMaxFailedLogins(100);
    monitor.recordFailedLogin(CIPAddress(L"203.0.113.9"), L"someone", nowSeconds - 10 * 60, false);
    monitor.recordFailedLogin(CIPAddress(L"203.0.113.10"), L"someone", nowSeconds, false);
    ASSERT_EQ(monitor.getWatchItems().size(), 2U);
    ASSERT_EQ(access.getEntries().size(), 2U);

    // The first call only sets the baseline; 60 s later nothing runs yet.
    server.checkForTimeOutReset(now);
    server.checkForTimeOutReset(now + 60 * serverrules::kTicksPerSecond);
    EXPECT_EQ(access.getEntries().size(), 2U);
    EXPECT_EQ(monitor.getWatchItems().size(), 2U);

    server.checkForTimeOutReset(now + 61 * serverrules::kTicksPerSecond);
    ASSERT_EQ(access.getEntries().size(), 1U);
    EXPECT_EQ(access.getEntries().front().getAddress().toString(), L"198.51.100.2");
    ASSERT_EQ(monitor.getWatchItems().size(), 1U);
}

// ---------------------------------------------------------------------------
// Applying settings on an initialized server

class AppliedSettingsTest : public ServerSettingsTest {
protected:
    void SetUp() override
    {
        ServerSettingsTest::SetUp();
        fs::create_directories(appFolder() / "data" / "crypto");
        fs::create_directories(dataFolder());
        fs::copy_file(testpaths::sourceDir() / "data" / "crypto" / "dhx2048.pem",
                      appFolder() / "data" / "crypto" / "dhx2048.pem");
        m_server = std::make_unique<CServer>();
        const auto [initialized, configuration] =
            m_server->initialize(appFolder().wstring(), dataFolder().wstring(), nullptr);
        ASSERT_TRUE(initialized);
        ASSERT_TRUE(configuration.has_value());
        m_initial = *configuration;
        // As the server's start does: the loaded settings become the live ones.
        m_server->setConfiguration(m_initial);
    }
    void TearDown() override
    {
        if (m_server)
            m_server->terminate();
        m_server.reset();
        ServerSettingsTest::TearDown();
    }

    fs::path appFolder() const { return fs::path(stateDir()) / "app"; }
    fs::path dataFolder() const { return fs::path(stateDir()) / "data"; }

    CQuillmarConfig current()
    {
        CQuillmarConfig configuration;
        m_server->getConfiguration(configuration);
        return configuration;
    }

    std::vector<CInterface> listeners()
    {
        std::vector<CInterface> list;
        m_server->getInterfaceList(list, true);
        return list;
    }

    static CInterface loopbackListener(std::int32_t id, std::uint32_t port)
    {
        CInterface listener;
        listener.listenerType = 1; // FTP
        listener.id = id;
        listener.ipAddress = L"127.0.0.1";
        listener.options.port = port;
        return listener;
    }

    std::unique_ptr<CServer> m_server;
    CQuillmarConfig m_initial;
};

TEST_F(AppliedSettingsTest, ApplyingAConfigurationPublishesItsValuesAndSavesTheSettingsFile)
{
    CQuillmarConfig wanted = current();
    wanted.setString(L"general.geolocationAccessKey", L"");
    wanted.setString(L"general.enableConnectionGeolocation", L"true");
    wanted.setString(L"secure.dh.minParamBits", L"1024");
    wanted.setString(L"advanced.socket.rcvBuffer", L"131072");
    wanted.setString(L"log.logger.root.level", L"7");
    const std::int32_t sendBefore = CBaseSocket::getSendBufferSize();

    logtest::LogCapture capture(L"server");
    EXPECT_TRUE(m_server->setConfiguration(wanted));
    for (const std::wstring& line : capture.formatted())
        if (line.rfind(L"ERROR", 0) == 0)
            ADD_FAILURE() << convert::WideToUtf8(line);

    const CQuillmarConfig stored = current();
    // Without an access key connection geolocation is off, whatever was sent.
    EXPECT_EQ(stored.getString(L"general.enableConnectionGeolocation"), L"false");
    EXPECT_EQ(published::getMinimumDhParamBits(), 2048);
    EXPECT_EQ(CBaseSocket::getReceiveBufferSize(), 131072);
    EXPECT_EQ(CBaseSocket::getSendBufferSize(), sendBefore);
    EXPECT_TRUE(published::areHttpHeaderFlagsInitialized());
    // The Diffie-Hellman file's place is recorded and TLS is built from the
    // first-run certificate.
    EXPECT_EQ(m_server->getLocalConfiguration().getDhParametersPath(),
              (dataFolder() / "certificates" / "dhx2048.pem").wstring());
    EXPECT_TRUE(isServerSslContextReady());
    // The settings file holds the applied values.
    std::ifstream file(dataFolder() / "settings.xml");
    const std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    EXPECT_NE(text.find("131072"), std::string::npos);
}

TEST_F(AppliedSettingsTest, NoHostKeyMakesTheTlsKeyPairTheSshHostKey)
{
    // Applying the first run's settings (TLS on, no SSH host key) in the
    // fixture made the TLS key pair the SSH host key.
    CSslSettings tls;
    m_server->getSslSettings(tls);
    ASSERT_TRUE(tls.isSslEnabled());
    CQuillmarConfig configuration = current();
    EXPECT_TRUE(fs::exists(dataFolder() / "certificates" / "ssh_server_public_key.pem"));
    EXPECT_TRUE(fs::exists(dataFolder() / "certificates" / "ssh_server_private_key.pem"));
    EXPECT_EQ(fs::status(dataFolder() / "certificates" / "ssh_server_private_key.pem").permissions() &
                  fs::perms::group_all,
              fs::perms::none);
    const CQuillmarConfig stored = current();
    EXPECT_EQ(stored.getString(L"secure.ssh.hostKeyList"), L"6");
    EXPECT_EQ(stored.getString(L"secure.ssh.publicKeyFile_RSA"),
              (dataFolder() / "certificates" / "ssh_server_public_key.pem").wstring());
    EXPECT_EQ(stored.getString(L"secure.ssh.privateKeyFile_RSA"),
              (dataFolder() / "certificates" / "ssh_server_private_key.pem").wstring());
    EXPECT_TRUE(stored.hasValue(L"secure.ssh.privateKeyPasswordEnc_RSA"));
    const CSSLUtils::SshHostKeyMap keys = m_server->getSshHostKeys();
    ASSERT_EQ(keys.size(), 1U);
    EXPECT_EQ(keys.begin()->first, 6);

    // A second entry of the same type that does not load is left out.
    tls.addSshHostKey(6, L"/nonexistent.pem", L"/nonexistent.key", L"", true);
    EXPECT_TRUE(m_server->configureSSH(tls, configuration));
    EXPECT_EQ(m_server->getSshHostKeys().size(), 1U);
}

TEST_F(AppliedSettingsTest, CommittedListenersAreAddedChangedAndRemoved)
{
    const std::uint32_t port = loopback::freePort();
    CQuillmarConfig configuration = current();

    // A new listener (negative id) is added.
    ASSERT_TRUE(m_server->commitSettings(configuration, {loopbackListener(-1, port)}));
    std::vector<CInterface> running = listeners();
    ASSERT_EQ(running.size(), 1U);
    const std::int32_t id = running.front().id;
    EXPECT_GE(id, 0);
    EXPECT_EQ(running.front().options.port, port);

    // The same listener with other options is changed in place.
    CInterface changed = running.front();
    changed.options.connectionLimit = 3;
    ASSERT_TRUE(m_server->commitSettings(configuration, {changed}));
    running = listeners();
    ASSERT_EQ(running.size(), 1U);
    EXPECT_EQ(running.front().id, id);
    EXPECT_EQ(running.front().options.connectionLimit, 3);

    // Missing from the list: removed.
    ASSERT_TRUE(m_server->commitSettings(configuration, {}));
    EXPECT_TRUE(listeners().empty());
}

TEST_F(AppliedSettingsTest, AListenerOnAllAddressesIsLeftAloneByCommit)
{
    CInterface everywhere = loopbackListener(-1, loopback::freePort());
    everywhere.ipAddress = L"0.0.0.0";
    std::int32_t id = -1;
    std::wstring error;
    ASSERT_TRUE(m_server->addInterface(everywhere, false, id, error)) << convert::WideToUtf8(error);
    ASSERT_EQ(listeners().size(), 1U);

    ASSERT_TRUE(m_server->commitSettings(current(), {}));
    ASSERT_EQ(listeners().size(), 1U);
    EXPECT_EQ(listeners().front().ipAddress, L"0.0.0.0");
}

TEST_F(AppliedSettingsTest, ACorruptUsersFileIsCopiedAsideAndNeverSavedOver)
{
    const fs::path usersFile = dataFolder() / "users_8.0.xml";
    const fs::path groupsFile = dataFolder() / "groups_7.0.xml";
    const std::string corrupt = "<?xml version=\"1.0\"?><quillmar><users><user name=";
    {
        std::ofstream(usersFile, std::ios::binary) << corrupt;
    }
    fs::remove(groupsFile);

    logtest::LogCapture capture(L"server");
    m_server->loadAccountsAndBlockList();
    EXPECT_EQ(capture.count(L"ERROR Users file load error"), 1U);
    EXPECT_FALSE(m_server->isDataFileLoaded(CServer::DataFile::Users));
    EXPECT_TRUE(m_server->getUsersService()->getUsers().empty());
    // The unreadable file was copied aside; the missing groups file was made.
    EXPECT_TRUE(fs::exists(dataFolder() / "users_8.0.xml.1.backup"));
    EXPECT_TRUE(m_server->isDataFileLoaded(CServer::DataFile::Groups));
    EXPECT_TRUE(fs::exists(groupsFile));

    // Neither a whole-store save nor the server's stop writes over it.
    CProfiles users;
    CUserAccount someone;
    someone.name = L"someone";
    users.addUser(someone, false);
    CGroups groups;
    EXPECT_FALSE(m_server->saveProfiles(users, groups));
    m_server->terminate();
    m_server.reset();
    std::ifstream in(usersFile, std::ios::binary);
    const std::string after((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(after, corrupt);
}

TEST_F(AppliedSettingsTest, UsersAndGroupsRoundTripThroughTheirFiles)
{
    m_server->loadAccountsAndBlockList(); // no files yet: both are created
    ASSERT_TRUE(m_server->isDataFileLoaded(CServer::DataFile::Users));
    CProfiles users;
    CUserAccount someone;
    someone.name = L"someone";
    someone.email = L"someone@example.com";
    ASSERT_TRUE(users.addUser(someone, false));
    CGroups groups;
    ASSERT_TRUE(m_server->saveProfiles(users, groups));

    CServer other;
    const auto [initialized, ignored] = other.initialize(appFolder().wstring(), dataFolder().wstring(), nullptr);
    ASSERT_TRUE(initialized);
    other.loadAccountsAndBlockList();
    CUserAccount read;
    ASSERT_TRUE(other.getUsersService()->getUser(L"someone", read));
    EXPECT_EQ(read.email, L"someone@example.com");
    other.terminate();
}

} // namespace
