#pragma once
// The real server ("QuillmarGUI -Service") on a fresh data folder, with FTP
// listeners on free high ports and native users, for end-to-end tests with
// real FTP clients (curl, lftp, Python's ftplib).
//
// Use:
//   class MyTest : public e2e::FtpServerFixture {};
//   TEST_F(MyTest, Something) {
//       ASSERT_NO_FATAL_FAILURE(startServer()); // or startServer(options)
//       writeHomeFile("a.txt", "hello");     // alice's files live in home()
//       auto r = runShell("curl -s ftp://alice:...@127.0.0.1:" + std::to_string(plainPort()) + "/a.txt");
//       EXPECT_EQ(r.output, "hello");
//   }
//
// What the server is given (written before it starts):
// - settings.xml: the defaults with the listed changes (the IPv6 loopback
//   as a manual address, MODE Z allowed for local clients) plus
//   FtpServerOptions::settings;
// - listeners_7.0.xml: on 127.0.0.1, ::1 and every other address the server
//   discovers, three FTP listeners:
//     plainPort()    FTP that requires nothing: clear control and data;
//     explicitPort() FTP with explicit TLS, requiring a secure control
//                    channel, secure data and (by default) TLS session reuse
//                    on passive data connections, as new FTP listeners do;
//     implicitPort() implicit FTPS, with session reuse as explicitPort();
// - users_8.0.xml: "alice" (kUser/kPassword) in simple directory mode with
//   every permission on home(); "quota" (kQuotaUser/kPassword) with the same
//   rights on quotaHome() and FtpServerOptions::quotaBytes as its maximum
//   upload file size.
// - certificates/server.pem: a fresh self-signed RSA certificate with its
//   key (made with the openssl tool), which the settings name as the
//   server's TLS identity.
//
// startServer() waits until every listener accepts; TearDown stops the
// program with SIGTERM (stopServer() does it earlier when a test needs to).
// serverLog() is log/server.log of the data folder, where the account
// policy records each finished transfer ("Successfully sent file ...").
//
// runShell() runs one shell command under a time limit with its output
// (stdout and stderr) captured; runPython() runs a script with
// /usr/bin/python3 (the interpreter with the TLS modules the tests use);
// lftp() runs an lftp command list against one of the listeners.

#include "tests/e2e/ProgramProcess.h"

#include "XmlSerializers/Listeners/XMLInterfaceSerializer2.h"
#include "XmlSerializers/XmlSerializers/XMLConfigSerializer.h"
#include "shared/Common/CharConvert.h"
#include "shared/Common/QuillmarConfig.h"
#include "shared/Net/BaseSocket.h"
#include "shared/Net/InterfaceOpts.h"
#include "shared/Net/ListenerTypes.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cstdint>
#include <cstdlib>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace e2e {

inline constexpr char kUser[] = "alice";
inline constexpr char kQuotaUser[] = "quota";
inline constexpr char kPassword[] = "Tr4nsfer-Secret-9";

// Which of the fixture's listeners a client talks to.
enum class FtpListener { plain, explicitTls, implicitTls };

struct FtpServerOptions {
    // The explicit and implicit TLS listeners hold passive data connections
    // to TLS session reuse.
    bool sessionReuse = true;
    // Maximum upload file size of the "quota" user; 0 is no limit.
    std::uint64_t quotaBytes = 0;
    // Further settings (key, value), applied after the fixture's own.
    std::vector<std::pair<std::wstring, std::wstring>> settings;
};

// What a finished command printed and how it ended.
struct ShellResult {
    int status = -1; // exit status; -1 when it did not end normally
    std::string output;
};

// Single quotes around a text for the shell.
inline std::string shellQuote(const std::string& text) {
    std::string quoted = "'";
    for (const char c : text) {
        if (c == '\'')
            quoted += "'\\''";
        else
            quoted += c;
    }
    return quoted + "'";
}

class FtpServerFixture : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_FALSE(m_root.path().empty());
        m_dataFolder = m_root.path() / "Quillmar LLC" / "Quillmar FTP Server";
        m_home = m_root.path() / "home" / "alice";
        m_quotaHome = m_root.path() / "home" / "quota";
        m_scratch = m_root.path() / "scratch";
        for (const auto& folder : {m_dataFolder, m_home, m_quotaHome, m_scratch})
            fs::create_directories(folder);
        ASSERT_TRUE(m_ports.valid()) << "no free block of ports";
        m_plainPort = m_ports.listenerPort(0);
        m_explicitPort = m_ports.listenerPort(1);
        m_implicitPort = m_ports.listenerPort(2);
    }

    void TearDown() override {
        if (m_server && m_server->running())
            stopServer();
    }

    // Writes the data files and starts the program; fails the test unless
    // every listener accepts within a minute.
    void startServer(const FtpServerOptions& options = {}) {
        writeSettings(options);
        writeListeners(options);
        writeUsers(options);
        m_server = std::make_unique<ProgramProcess>(
            m_root.path(),
            std::map<std::string, std::string>{{kAdminListenerPortVariable, std::to_string(m_ports.listenerPort(3))}});
        ASSERT_TRUE(m_server->start({"-Service"}, m_root.path() / "program.out"));
        // The log says when each listener is open; probing them with
        // connections instead would count as connections that never log in,
        // which the server's abuse rules may answer by blocking 127.0.0.1.
        const bool up = waitFor([&] { return listenersOpen() || !m_server->running(); }, 60s);
        ASSERT_TRUE(up && m_server->running()) << "listeners did not open\n" << serverLog() << programOutput();
        // The server opens its listeners before it reads the account files;
        // the groups file (which the fixture never writes) is read right
        // after the users file, and its absence is logged.
        const bool accountsRead =
            waitFor([&] { return serverLog().find("The group accounts file does not exist") != std::string::npos; }, 30s);
        ASSERT_TRUE(accountsRead) << "account files not read\n" << serverLog() << programOutput();
    }

    // SIGTERM and the exit status, or nothing when the program still runs
    // after the limit.
    std::optional<int> stopServer(std::chrono::milliseconds limit = 30s) {
        if (!m_server || !m_server->running())
            return std::nullopt;
        m_server->signal(SIGTERM);
        return m_server->waitExit(limit);
    }

    bool serverRunning() const { return m_server && m_server->running(); }

    std::uint16_t plainPort() const { return m_plainPort; }
    std::uint16_t explicitPort() const { return m_explicitPort; }
    std::uint16_t implicitPort() const { return m_implicitPort; }
    std::uint16_t port(FtpListener listener) const {
        switch (listener) {
        case FtpListener::plain:
            return m_plainPort;
        case FtpListener::explicitTls:
            return m_explicitPort;
        case FtpListener::implicitTls:
            return m_implicitPort;
        }
        return 0;
    }

    // The real folders behind "/" of alice and of the quota user.
    const fs::path& home() const { return m_home; }
    const fs::path& quotaHome() const { return m_quotaHome; }
    // A folder of the test's own, outside every user's files.
    fs::path scratch(const std::string& name) const { return m_scratch / name; }
    const fs::path& dataFolder() const { return m_dataFolder; }

    void writeHomeFile(const std::string& name, const std::string& bytes) const { writeFile(m_home / name, bytes); }
    std::string readHomeFile(const std::string& name) const { return readFile(m_home / name); }

    std::string serverLog() const { return readFile(m_dataFolder / "log" / "server.log"); }
    std::string programOutput() const { return readFile(m_root.path() / "program.out"); }

    // Runs the command through /bin/sh, killed after the limit.
    ShellResult runShell(const std::string& command, std::chrono::seconds limit = 120s) const {
        const fs::path output = m_scratch / ("shell-" + std::to_string(++m_commandCount) + ".out");
        const std::string line = "timeout -s KILL " + std::to_string(limit.count()) + " /bin/sh -c " +
                                 shellQuote(command) + " > " + shellQuote(output.string()) + " 2>&1";
        const int raw = std::system(line.c_str());
        ShellResult result;
        result.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
        result.output = readFile(output);
        return result;
    }

    // Runs the script with /usr/bin/python3; the arguments follow it.
    ShellResult runPython(const std::string& script, const std::vector<std::string>& args = {},
                          std::chrono::seconds limit = 120s) const {
        const fs::path file = m_scratch / ("script-" + std::to_string(++m_commandCount) + ".py");
        writeFile(file, script);
        std::string command = "/usr/bin/python3 " + shellQuote(file.string());
        for (const auto& arg : args)
            command += " " + shellQuote(arg);
        return runShell(command, limit);
    }

    // The lftp settings for a listener: TLS without certificate checks,
    // protected data on the TLS listeners, none on the plain one.
    static std::string lftpSettings(FtpListener listener) {
        std::string settings = "set cmd:fail-exit yes; set net:max-retries 1; set net:timeout 20; "
                               "set ssl:verify-certificate no; ";
        if (listener == FtpListener::plain)
            settings += "set ftp:ssl-allow no; ";
        else
            settings += "set ftp:ssl-force yes; set ftp:ssl-protect-data yes; set ftp:ssl-protect-list yes; ";
        return settings;
    }

    // Runs lftp with the commands (separated by ";") logged in as the user.
    ShellResult lftp(FtpListener listener, const std::string& commands, const std::string& user = kUser,
                     std::chrono::seconds limit = 120s) const {
        const std::string scheme = listener == FtpListener::implicitTls ? "ftps" : "ftp";
        const std::string script = lftpSettings(listener) + "open -u " + user + "," + kPassword + " " + scheme +
                                   "://127.0.0.1:" + std::to_string(port(listener)) + "; " + commands;
        return runShell("lftp -c " + shellQuote(script), limit);
    }

private:
    static constexpr std::uint32_t kSecureFlags =
        InterfaceOptionFlag::requiresSecureControl | InterfaceOptionFlag::requiresSecureData;

    // Whether the log says a listener accepts on 127.0.0.1 at the port.
    bool logSaysListening(std::uint16_t port) const {
        const std::string log = serverLog();
        const std::string line = "connections at 127.0.0.1 on port " + std::to_string(port);
        for (std::size_t at = log.find(line); at != std::string::npos; at = log.find(line, at + 1)) {
            const std::size_t end = at + line.size();
            if (end == log.size() || !std::isdigit(static_cast<unsigned char>(log[end])))
                return true;
        }
        return false;
    }

    bool listenersOpen() const {
        return logSaysListening(m_plainPort) && logSaysListening(m_explicitPort) && logSaysListening(m_implicitPort);
    }

    // A self-signed certificate and its key in one file, as the server's own
    // first-run certificate is kept.
    fs::path writeCertificate() const {
        const fs::path file = m_dataFolder / "certificates" / "server.pem";
        fs::create_directories(file.parent_path());
        const fs::path key = m_scratch / "server.key";
        const fs::path certificate = m_scratch / "server.crt";
        const std::string command = "openssl req -x509 -newkey rsa:2048 -nodes -days 2 -subj /CN=localhost -keyout " +
                                    shellQuote(key.string()) + " -out " + shellQuote(certificate.string()) +
                                    " > /dev/null 2>&1";
        EXPECT_EQ(std::system(command.c_str()), 0) << "openssl could not make a certificate";
        writeFile(file, readFile(certificate) + readFile(key));
        fs::permissions(file, fs::perms::owner_read | fs::perms::owner_write);
        return file;
    }

    void writeSettings(const FtpServerOptions& options) const {
        CQuillmarConfig configuration;
        const std::wstring certificate = writeCertificate().wstring();
        configuration.setString(L"secure.enableSSL", L"true");
        configuration.setString(L"secure.certificateFile", certificate);
        configuration.setString(L"secure.privateKeyFile", certificate);
        // The IPv6 loopback joins the addresses the server listens on,
        // without the machine's other IPv6 addresses.
        configuration.setString(L"interface.manualInterfaces", L"::1");
        configuration.setBool(L"interface.autoDetectIPv6", false);
        configuration.setBool(L"interface.detectLocal", true);
        // Every client of these tests is local.
        configuration.setBool(L"general.ftp.modez.disableForLocal", false);
        // Passive data connections take ports of the test's own block.
        const auto [firstPassive, lastPassive] = m_ports.passiveRange();
        configuration.setUInt(L"interface.ftp.passive.startPort", firstPassive);
        configuration.setUInt(L"interface.ftp.passive.nextPort", firstPassive);
        configuration.setUInt(L"interface.ftp.passive.endPort", lastPassive);
        for (const auto& [key, value] : options.settings)
            configuration.setString(key, value);
        std::wstring error;
        ASSERT_TRUE(CXMLConfigSerializer().save((m_dataFolder / "settings.xml").wstring(), &configuration, error))
            << convert::WideToUtf8(error);
    }

    // The addresses the server will listen on: those it discovers itself
    // (IPv4 and loopback) and the manual ::1.
    static std::set<CIPAddress> serverAddresses() {
        std::set<CIPAddress> addresses;
        CBaseSocket::DiscoverInterfaces(addresses, L"", false, true, {CIPAddress(L"::1")});
        return addresses;
    }

    void writeListeners(const FtpServerOptions& options) const {
        const std::uint32_t reuse = options.sessionReuse ? InterfaceOptionFlag::requiresSessionReuse : 0;
        CXMLInterfaceSerializer2::Listeners listeners;
        for (const auto& address : serverAddresses()) {
            const std::pair<std::uint32_t, std::pair<std::uint16_t, std::uint32_t>> kinds[] = {
                {LISTENER_FTP, {m_plainPort, 0}},
                {LISTENER_FTP, {m_explicitPort, kSecureFlags | reuse}},
                {LISTENER_FTPS, {m_implicitPort, kSecureFlags | reuse}},
            };
            for (const auto& [type, portAndFlags] : kinds) {
                CInterface listener;
                listener.listenerType = type;
                listener.ipAddress = address.toString();
                listener.options.port = portAndFlags.first;
                listener.options.flags = InterfaceOptionFlag::defaults | portAndFlags.second;
                listeners.push_back(listener);
            }
        }
        CXMLInterfaceSerializer2 serializer(listeners);
        std::wstring error;
        ASSERT_TRUE(serializer.save((m_dataFolder / "listeners_7.0.xml").wstring(), error))
            << convert::WideToUtf8(error);
    }

    static std::string xmlEscape(const std::string& text) {
        std::string escaped;
        for (const char c : text) {
            switch (c) {
            case '&':
                escaped += "&amp;";
                break;
            case '<':
                escaped += "&lt;";
                break;
            case '>':
                escaped += "&gt;";
                break;
            case '"':
                escaped += "&quot;";
                break;
            default:
                escaped += c;
            }
        }
        return escaped;
    }

    // One native account in simple directory mode with every permission on
    // its folder. The password is given in clear; the server stores it
    // hashed at its next save.
    static std::string userElement(const std::string& name, const fs::path& folder, std::uint64_t maxUpload) {
        return "<user name=\"" + name + "\"><password type=\"plain\" value=\"" + xmlEscape(kPassword) +
               "\" noExpire=\"true\"/><oldPasswords/>"
               "<isSimpleDirectoryMode value=\"true\" priority=\"user\"/>"
               "<maxUploadFilesize value=\"" +
               std::to_string(maxUpload) +
               "\" priority=\"user\"/>"
               "<rootList><root><name>home</name><path>" +
               xmlEscape(folder.string()) +
               "</path><permissions listFiles=\"true\" listDirs=\"true\" download=\"true\" upload=\"true\""
               " renameFiles=\"true\" renameDirs=\"true\" deleteFiles=\"true\" deleteDirs=\"true\""
               " createDirectory=\"true\" displayHidden=\"true\" zip=\"true\" unzip=\"true\"/></root></rootList>"
               "</user>";
    }

    void writeUsers(const FtpServerOptions& options) const {
        writeFile(m_dataFolder / "users_8.0.xml",
                  "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                  "<quillmar xmlns=\"http://schemas.quillmar.net/common\"><profiles version=\"2\">" +
                      userElement(kUser, m_home, 0) + userElement(kQuotaUser, m_quotaHome, options.quotaBytes) +
                      "</profiles></quillmar>\n");
    }

    TempRoot m_root;
    fs::path m_dataFolder;
    fs::path m_home;
    fs::path m_quotaHome;
    fs::path m_scratch;
    PortBlock m_ports;
    std::uint16_t m_plainPort = 0;
    std::uint16_t m_explicitPort = 0;
    std::uint16_t m_implicitPort = 0;
    std::unique_ptr<ProgramProcess> m_server;
    mutable int m_commandCount = 0;
};

} // namespace e2e
