// The server's life through the real program: "-Service" on a fresh data
// folder creates its files and folders and a self-signed certificate, opens
// the configured listeners of the protocols it serves (the others, and the
// local administration listener, stay closed and say so), refuses a
// second instance, stops on SIGTERM saving its data files, and reads them
// back unchanged on the next start. A users file that does not read is
// copied aside and never written over. The service verbs drive the program
// through the built-in service manager.

#include "tests/e2e/ProgramProcess.h"

#include "XmlSerializers/Listeners/XMLInterfaceSerializer2.h"
#include "shared/Net/BaseSocket.h"
#include "shared/Net/ListenerTypes.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>

namespace e2e {
namespace {

// The data files the server saves at every stop.
const char* const kSavedFiles[] = {"settings.xml", "users_8.0.xml", "groups_7.0.xml", "listeners_7.0.xml",
                                   "authentication_5.0.xml"};

// Settings keys whose values change on every start by design, compared as
// the element names of settings.xml: interface.ftp.passive.nextPort, where
// the sequential passive-port selector saves how far it got so that the next
// run goes on from there, and general.autoupdate.lastCheck, the time of the
// update check a start runs when it gets to it.
const char* const kSettingsChangingEveryStart[] = {"nextPort", "lastCheck"};

// The test's ports: its listeners' and the local administration
// listener's, which the program takes from the environment.
struct TestPorts {
    PortBlock block;
    std::uint16_t ftp = block.listenerPort(0);
    std::uint16_t ftps = block.listenerPort(1);
    std::uint16_t sftp = block.listenerPort(2);
    std::uint16_t https = block.listenerPort(3);
    std::uint16_t admin = block.listenerPort(4);
};

class ServerLife : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(m_ports.block.valid()) << "no free block of ports";
        ASSERT_FALSE(m_root.path().empty());
        m_dataFolder = m_root.path() / "Quillmar LLC" / "Quillmar FTP Server";
        fs::create_directories(m_dataFolder);
    }

    fs::path data(const std::string& name) const { return m_dataFolder / name; }
    fs::path output(const std::string& name) const { return m_root.path() / (name + ".out"); }
    std::string serverLog() const { return readFile(data("log/server.log")); }

    // The listeners of this machine's addresses (those the server
    // discovers: IPv4 and loopback) on the test's ports, so that no
    // listener takes a well-known port.
    void writeListenersFile() {
        std::set<CIPAddress> addresses;
        CBaseSocket::DiscoverInterfaces(addresses, L"", false, true, {});
        CXMLInterfaceSerializer2::Listeners listeners;
        for (const auto& address : addresses) {
            for (const auto& [type, port] : {std::pair{LISTENER_FTP, m_ports.ftp}, {LISTENER_FTPS, m_ports.ftps},
                                             {LISTENER_SFTP, m_ports.sftp}, {LISTENER_HTTPS, m_ports.https}}) {
                CInterface listener;
                listener.listenerType = type;
                listener.ipAddress = address.toString();
                listener.options.port = port;
                listeners.push_back(listener);
            }
        }
        CXMLInterfaceSerializer2 serializer(listeners);
        std::wstring error;
        ASSERT_TRUE(serializer.save(data("listeners_7.0.xml").wstring(), error)) << std::string(error.begin(), error.end());
    }

    bool configuredListenersAccept() const { return canConnect(m_ports.ftp) && canConnect(m_ports.ftps); }

    // The listeners of protocols the server does not serve yet.
    bool unservedListenerAccepts() const {
        return canConnect(m_ports.sftp) || canConnect(m_ports.https) || canConnect(m_ports.admin);
    }

    // The program's environment: the test's administration port, and more.
    std::map<std::string, std::string> environment(std::map<std::string, std::string> more = {}) const {
        more[kAdminListenerPortVariable] = std::to_string(m_ports.admin);
        return more;
    }

    // Starts the service role and waits until the configured listeners
    // accept connections.
    void startServer(ProgramProcess& server, const std::string& label) {
        ASSERT_TRUE(server.start({"-Service"}, output(label)));
        const bool up = waitFor([&] { return configuredListenersAccept() || !server.running(); }, 60s);
        ASSERT_TRUE(up && server.running()) << label << ": listeners did not open\n" << serverLog();
    }

    // SIGTERM and the end of the process within a few seconds.
    void stopServer(ProgramProcess& server, const std::string& label) {
        ASSERT_TRUE(server.signal(SIGTERM));
        const auto status = server.waitExit(20s);
        ASSERT_TRUE(status.has_value()) << label << ": still running 20 s after SIGTERM\n" << serverLog();
        EXPECT_EQ(*status, 0) << label;
    }

    // settings.xml without the values that change on every start.
    static std::string stableSettings(std::string text) {
        for (const char* key : kSettingsChangingEveryStart) {
            const std::string open = std::string("<") + key + ">";
            const std::string close = std::string("</") + key + ">";
            for (std::size_t at = text.find(open); at != std::string::npos; at = text.find(open, at + 1)) {
                const std::size_t end = text.find(close, at);
                if (end == std::string::npos)
                    break;
                text.replace(at, end + close.size() - at, std::string("<") + key + "/>");
            }
        }
        return text;
    }

    TempRoot m_root;
    fs::path m_dataFolder;
    TestPorts m_ports;
};

TEST_F(ServerLife, FirstRunCreatesItsDataServesStopsAndReadsItBack) {
    writeListenersFile();
    ProgramProcess server(m_root.path(), environment());
    startServer(server, "first");
    EXPECT_FALSE(unservedListenerAccepts());
    const std::string adminClosed = "The local administration listener at 127.0.0.1 on port " +
                                    std::to_string(m_ports.admin) +
                                    " is not opened: the web administration is not available yet";
    for (const std::string& why : {std::string("is not opened: SFTP is not available yet"),
                                   std::string("is not opened: HTTPS is not available yet"), adminClosed})
        EXPECT_TRUE(waitFor([&] { return serverLog().find(why) != std::string::npos; }, 10s)) << why << "\n"
                                                                                               << serverLog();

    // Folders and installed files of a first run.
    for (const char* folder : {"stats", "tempFiles", "companylogos", "installers", "data/securityQuestions",
                               "certificates", "log"})
        EXPECT_TRUE(fs::is_directory(data(folder))) << folder;
    EXPECT_TRUE(fs::is_regular_file(data("data/securityQuestions/security_questions.csv")));
    EXPECT_TRUE(fs::is_regular_file(data("stats/style.css")));
    EXPECT_TRUE(fs::is_regular_file(data("stats/bg_header.jpg")));

    // The self-signed certificate, readable by the TLS library's own tool;
    // its key is readable by the owner only.
    const fs::path certificate = data("certificates/server.pem");
    ASSERT_TRUE(fs::is_regular_file(certificate)) << serverLog();
    const std::string check = "openssl x509 -in '" + certificate.string() + "' -noout -subject > '" +
                              output("x509").string() + "' 2>&1";
    EXPECT_EQ(std::system(check.c_str()), 0) << readFile(output("x509"));
    EXPECT_NE(readFile(output("x509")).find("O = Quillmar FTP Server"), std::string::npos) << readFile(output("x509"));
    EXPECT_EQ(fs::status(certificate).permissions() & (fs::perms::group_all | fs::perms::others_all), fs::perms::none);

    // One server per machine: a second instance ends by itself and says it
    // did not run.
    ProgramProcess second(m_root.path(), environment());
    EXPECT_EQ(second.run({"-Service"}, output("second"), 60s), 2);
    EXPECT_NE(serverLog().find("another Quillmar process is already running"), std::string::npos) << serverLog();
    EXPECT_TRUE(configuredListenersAccept());

    stopServer(server, "first");
    const std::string log = serverLog();
    EXPECT_NE(log.find("Shutting down the server"), std::string::npos) << log;
    EXPECT_NE(log.find("The server has shutdown"), std::string::npos) << log;
    EXPECT_FALSE(configuredListenersAccept());

    std::map<std::string, std::string> saved;
    for (const char* name : kSavedFiles) {
        EXPECT_TRUE(fs::is_regular_file(data(name))) << name;
        saved[name] = readFile(data(name));
    }

    // A restart reads them back; the next stop writes the same again.
    ProgramProcess again(m_root.path(), environment());
    startServer(again, "again");
    stopServer(again, "again");
    for (const char* name : kSavedFiles) {
        const std::string now = readFile(data(name));
        if (std::string(name) == "settings.xml")
            EXPECT_EQ(stableSettings(now), stableSettings(saved[name])) << name;
        else
            EXPECT_EQ(now, saved[name]) << name;
    }
}

TEST_F(ServerLife, UsersFileThatDoesNotReadIsCopiedAsideAndKept) {
    writeListenersFile();
    const std::string corrupt = "<?xml version=\"1.0\"?><users><user><name>half";
    writeFile(data("users_8.0.xml"), corrupt);

    ProgramProcess server(m_root.path(), environment());
    startServer(server, "corrupt");
    stopServer(server, "corrupt");

    EXPECT_EQ(readFile(data("users_8.0.xml")), corrupt);
    bool copied = false;
    for (const auto& entry : fs::recursive_directory_iterator(m_dataFolder)) {
        if (entry.path() != data("users_8.0.xml") && entry.is_regular_file() &&
            entry.path().filename().string().find("users") != std::string::npos && readFile(entry.path()) == corrupt)
            copied = true;
    }
    EXPECT_TRUE(copied) << "no copy of the unreadable users file\n" << serverLog();
}

TEST_F(ServerLife, ServiceVerbsThroughTheBuiltInManager) {
    writeListenersFile();
    ProgramProcess tool(m_root.path(), environment({{"QUILLMAR_SERVICE_MANAGER", "builtin"}}));
    constexpr int kFailure = 255; // -1 as a process exit status

    EXPECT_EQ(tool.run({"-Stop"}, output("stop-absent")), 0);     // not installed: nothing to stop
    EXPECT_EQ(tool.run({"-Start"}, output("start-absent")), kFailure);
    EXPECT_EQ(tool.run({"-RegServer"}, output("reg")), 0);
    EXPECT_EQ(tool.run({"-RegServer"}, output("reg-again")), 0); // removed and installed anew
    EXPECT_EQ(tool.run({"/start"}, output("start")), 0);
    EXPECT_TRUE(waitFor([&] { return configuredListenersAccept(); }, 60s)) << serverLog();
    EXPECT_EQ(tool.run({"Start"}, output("start-running")), kFailure);
    EXPECT_EQ(tool.run({"-Stop", "-Start"}, output("stop")), 0); // only the first verb counts
    EXPECT_FALSE(configuredListenersAccept());
    EXPECT_NE(serverLog().find("The server has shutdown"), std::string::npos) << serverLog();
    EXPECT_EQ(tool.run({"-Stop"}, output("stop-stopped")), kFailure);
    EXPECT_EQ(tool.run({"-Configure"}, output("configure")), 0);
    EXPECT_EQ(tool.run({"-UnregServer"}, output("unreg")), 0);
    EXPECT_EQ(tool.run({"-Start"}, output("start-removed")), kFailure);
}

TEST_F(ServerLife, WithoutARoleTheProgramSaysTheConsoleIsMissing) {
    ProgramProcess program(m_root.path(), environment());
    EXPECT_EQ(program.run({}, output("console")), 255);
    EXPECT_NE(readFile(output("console")).find("console is not available"), std::string::npos);
}

} // namespace
} // namespace e2e
