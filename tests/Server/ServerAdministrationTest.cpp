// The server's administrative operations on a server run in process, driven
// only through IServer and IServerClient, with Python's ftplib and curl as
// the FTP clients: listeners changed, stopped, started and deleted with
// immediate effect; users, groups and virtual directories added, renamed and
// deleted; addresses blocked and IP ranges added and deleted.

#include "Server/Server.h"

#include "ServerAPI/FilePermissions.h"
#include "shared/Common/CharConvert.h"
#include "shared/Net/IpAccessEntry.h"
#include "shared/Net/ListenerTypes.h"
#include "tests/e2e/ProgramProcess.h"
#include "tests/Server/InProcessServerFixture.h"
#include "tests/shared/Common/LogTestAppender.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

// Its own namespace: names here meet other test units in one unity batch.
namespace admintest {

namespace fs = std::filesystem;

constexpr char kPassword[] = "Tr0ub4dor&3-horse";

// What a finished command printed and how it ended.
struct Outcome {
    int status = -1;
    std::string output;
};

inline std::string quoted(const std::string& text)
{
    std::string result = "'";
    for (const char c : text)
        result += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return result + "'";
}

inline bool contains(const std::string& text, const std::string& part)
{
    return text.find(part) != std::string::npos;
}

// Python's ftplib against one port: each script prints one word per step.
constexpr char kFtplibPeer[] = R"PY(
import ftplib, socket, ssl, sys
mode, port = sys.argv[1], int(sys.argv[2])
source = (sys.argv[3], 0) if len(sys.argv) > 3 else None

def connect(cls=ftplib.FTP, **kw):
    ftp = cls(timeout=20, source_address=source, **kw)
    ftp.connect('127.0.0.1', port)
    return ftp

try:
    if mode == 'welcome':
        print('welcome', connect().getwelcome().splitlines()[0])
    elif mode == 'plainuser':
        ftp = connect()
        try:
            print('user', ftp.sendcmd('USER alice'))
        except ftplib.error_perm as e:
            print('refused', str(e))
    elif mode == 'tlslogin':
        ftp = connect(ftplib.FTP_TLS, context=ssl._create_unverified_context())
        ftp.login('alice', sys.argv[4] if len(sys.argv) > 4 else '')
        print('loggedin', ftp.pwd())
        ftp.quit()
except ConnectionRefusedError:
    print('connect refused')
except (EOFError, ConnectionResetError) as e:
    print('closed', type(e).__name__)
)PY";

// Which listener entries of the listeners file are on that port.
constexpr char kListenersFilePeer[] = R"PY(
import sys, xml.etree.ElementTree as ET
port = sys.argv[2]
found = 0
for element in ET.parse(sys.argv[1]).getroot().iter():
    values = list(element.attrib.values()) + [(element.text or '').strip()]
    if port in values:
        found += 1
print('entries', found)
)PY";

class ServerAdministrationTest : public testsupport::InProcessServerTest {
protected:
    void SetUp() override
    {
        testsupport::InProcessServerTest::SetUp();
        ASSERT_TRUE(m_ports.valid());
        const auto [first, last] = m_ports.passiveRange();
        m_server->getRuntimeData().setPassivePortRange(first, last);
    }

    std::uint16_t port() const { return m_ports.listenerPort(0); }

    Outcome run(const std::string& command)
    {
        const fs::path output = fs::path(stateDir()) / ("command-" + std::to_string(++m_commands) + ".out");
        const std::string line =
            "timeout -s KILL 60 /bin/sh -c " + quoted(command) + " > " + quoted(output.string()) + " 2>&1";
        const int raw = std::system(line.c_str());
        return {WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, e2e::readFile(output)};
    }

    Outcome python(const char* script, const std::vector<std::string>& arguments)
    {
        const fs::path file = fs::path(stateDir()) / ("peer-" + std::to_string(++m_commands) + ".py");
        e2e::writeFile(file, script);
        std::string command = "/usr/bin/python3 " + quoted(file.string());
        for (const std::string& argument : arguments)
            command += " " + quoted(argument);
        return run(command);
    }

    Outcome ftplib(const std::string& mode, const std::string& source = "127.0.0.1")
    {
        return python(kFtplibPeer, {mode, std::to_string(port()), source, kPassword});
    }

    // curl's listing of a folder as alice, from the source address.
    Outcome curlList(const std::string& folder, const std::string& source = "127.0.0.1")
    {
        return run("curl -sS --max-time 30 --interface " + source + " --list-only 'ftp://alice:" +
                   std::string(kPassword) + "@127.0.0.1:" + std::to_string(port()) + folder + "'");
    }

    std::int32_t addFtpListener()
    {
        CInterface listener;
        listener.listenerType = LISTENER_FTP;
        listener.ipAddress = L"127.0.0.1";
        listener.options.port = port();
        std::int32_t id = -1;
        std::wstring error;
        EXPECT_TRUE(server().addInterface(listener, true, id, error)) << convert::WideToUtf8(error);
        return id;
    }

    // A native user with a password in clear and one folder of its own.
    CUserAccount makeUser(const std::wstring& name, const std::wstring& group = L"")
    {
        CUserAccount user;
        user.name = name;
        CPassword password;
        password.setPlainText(convert::Utf8ToWide(kPassword));
        user.setPassword(password, false, false);
        if (!group.empty())
            user.setGroup(group, true, std::nullopt);
        const fs::path home = fs::path(stateDir()) / "homes" / convert::WideToUtf8(name);
        fs::create_directories(home);
        user.addVirtualDirectory(CRootDir(L"home", home.wstring(), kAllRights), DirectoryAddMode::keepExisting);
        return user;
    }

    static constexpr std::int32_t kAllRights = FilePermission::Download | FilePermission::Upload |
                                               FilePermission::ListDir | FilePermission::ListFiles |
                                               FilePermission::CreateDir;

    e2e::PortBlock m_ports;
    int m_commands = 0;
};

// A plain TCP session on the port that has read the welcome; its end is
// seen by a read with a time limit.
class HeldSession {
public:
    explicit HeldSession(std::uint16_t port) : m_fd(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0))
    {
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(port);
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        timeval limit{30, 0};
        ::setsockopt(m_fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
        m_connected = ::connect(m_fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
        char buffer[512];
        m_connected = m_connected && ::recv(m_fd, buffer, sizeof buffer, 0) > 0;
    }
    ~HeldSession() { ::close(m_fd); }
    HeldSession(const HeldSession&) = delete;
    HeldSession& operator=(const HeldSession&) = delete;

    bool connected() const { return m_connected; }
    // Reads until the server closes the session (true) or the limit passes.
    bool endedByServer()
    {
        char buffer[512];
        for (;;) {
            const ssize_t count = ::recv(m_fd, buffer, sizeof buffer, 0);
            if (count == 0)
                return true;
            if (count < 0)
                return errno == ECONNRESET;
        }
    }

private:
    int m_fd;
    bool m_connected = false;
};

// ---------------------------------------------------------------------------
// Listeners

TEST_F(ServerAdministrationTest, ListenersChangeStopStartAndGoAtOnce)
{
    std::wstring message;
    ASSERT_TRUE(server().addUser(makeUser(L"alice"), message, false, true, false)) << convert::WideToUtf8(message);
    const std::int32_t id = addFtpListener();
    ASSERT_GE(id, 0);
    EXPECT_TRUE(contains(ftplib("welcome").output, "welcome 220")) << ftplib("welcome").output;
    CInterface found;
    ASSERT_TRUE(server().getInterfaceByAddress(L"127.0.0.1", port(), found));
    EXPECT_EQ(found.id, id);

    // Stopped with its sessions: the open one ends, a new one is refused.
    HeldSession open(port());
    ASSERT_TRUE(open.connected());
    std::wstring error;
    EXPECT_TRUE(server().stopListening(id, true, error));
    EXPECT_TRUE(open.endedByServer());
    EXPECT_EQ(ftplib("welcome").output, "connect refused\n");

    ASSERT_TRUE(client().InitializeInterface(id, error)) << convert::WideToUtf8(error);
    EXPECT_TRUE(contains(ftplib("welcome").output, "welcome 220"));

    // A secure control connection required from now on, without a restart.
    CInterfaceOpts secure = found.options;
    secure.setFlag(InterfaceOptionFlag::requiresSecureControl, true);
    ASSERT_TRUE(client().ModifyInterface(id, secure, message));
    const Outcome plain = ftplib("plainuser");
    EXPECT_TRUE(contains(plain.output, "refused 5")) << plain.output;
    const Outcome tls = ftplib("tlslogin");
    EXPECT_TRUE(contains(tls.output, "loggedin /")) << tls.output;

    // The listeners file held it while it existed and no longer does.
    const std::vector<std::string> fileArguments = {(dataFolder() / "listeners_7.0.xml").string(),
                                                    std::to_string(port())};
    EXPECT_EQ(python(kListenersFilePeer, fileArguments).output, "entries 1\n");
    EXPECT_TRUE(client().DeleteInterface(id));
    EXPECT_EQ(ftplib("welcome").output, "connect refused\n");
    EXPECT_EQ(python(kListenersFilePeer, fileArguments).output, "entries 0\n");
    EXPECT_FALSE(server().getInterface(id, found));
    EXPECT_FALSE(server().deleteInterface(id));

    message.clear();
    EXPECT_FALSE(server().modifyInterface(7, secure, message));
    EXPECT_EQ(message, L"Unable to find listener 7");
}

// ---------------------------------------------------------------------------
// Accounts

TEST_F(ServerAdministrationTest, AccountsAreAddedChangedAndDeletedAsTheToolsAsk)
{
    ASSERT_GE(addFtpListener(), 0);
    std::wstring message;
    ASSERT_TRUE(client().AddUser(makeUser(L"alice"), message, false, true, false)) << convert::WideToUtf8(message);
    EXPECT_EQ(curlList("/").status, 0);
    EXPECT_FALSE(contains(e2e::readFile(usersFile()), kPassword));
    EXPECT_TRUE(contains(e2e::readFile(usersFile()), "alice"));

    // A member of a group that does not exist is not stored.
    message.clear();
    EXPECT_FALSE(server().addUser(makeUser(L"bob", L"staff"), message, false, true, false));
    EXPECT_EQ(message, L"Cannot add 'bob' to missing groups : [ 'staff' ]");
    std::vector<std::wstring> names;
    ASSERT_TRUE(server().getUserList(names));
    EXPECT_EQ(names, std::vector<std::wstring>{L"alice"});
    EXPECT_FALSE(contains(e2e::readFile(usersFile()), "bob"));

    // A new virtual directory, its folder made, listed by curl.
    const fs::path extra = fs::path(stateDir()) / "extra";
    message.clear();
    ASSERT_TRUE(client().AddDirectoryToUser(L"alice", CRootDir(L"extra", extra.wstring(), kAllRights), true, message,
                                            true))
        << convert::WideToUtf8(message);
    EXPECT_TRUE(fs::is_directory(extra));
    const Outcome listing = curlList("/");
    EXPECT_EQ(listing.status, 0) << listing.output;
    EXPECT_TRUE(contains(listing.output, "extra")) << listing.output;
    EXPECT_FALSE(server().addDirectoryToUser(L"alice", CRootDir(L"a:b", extra.wstring(), kAllRights), false, message,
                                             true));
    EXPECT_EQ(message, L"A directory name cannot contain : / \\ < > ? * |");

    // Deleted: the login fails and the file no longer holds the account.
    ASSERT_TRUE(client().DeleteUser(L"alice"));
    const Outcome refused = run("curl -sS -v --max-time 30 --list-only 'ftp://alice:" + std::string(kPassword) +
                                "@127.0.0.1:" + std::to_string(port()) + "/'");
    EXPECT_NE(refused.status, 0);
    EXPECT_TRUE(contains(refused.output, "< 530")) << refused.output;
    EXPECT_FALSE(contains(e2e::readFile(usersFile()), "alice"));

    // A group with members is not deleted; every member is named.
    CGroupAccount staff;
    staff.name = L"staff";
    ASSERT_TRUE(client().AddGroup(staff, message, true));
    ASSERT_TRUE(server().addUser(makeUser(L"carol", L"staff"), message, false, true, false));
    ASSERT_TRUE(server().addUser(makeUser(L"dave", L"staff"), message, false, true, false));
    message.clear();
    EXPECT_FALSE(client().DeleteGroup(L"staff", message));
    EXPECT_EQ(message, L"The following accounts are still members of this group: carol, dave");
    ASSERT_TRUE(server().getGroupList(names));
    EXPECT_EQ(names, std::vector<std::wstring>{L"staff"});

    // A renamed group is renamed in memory only.
    ASSERT_TRUE(client().RenameGroup(L"staff", L"crew", message));
    CUserAccount carol;
    ASSERT_TRUE(std::get<0>(server().getUserInformation(L"carol", L"")));
    carol = std::get<1>(server().getUserInformation(L"carol", L""));
    EXPECT_EQ(carol.getGroupName(), L"crew");
    EXPECT_TRUE(contains(e2e::readFile(usersFile()), "staff"));
    EXPECT_FALSE(contains(e2e::readFile(usersFile()), "crew"));
    EXPECT_TRUE(contains(e2e::readFile(groupsFile()), "staff"));
    EXPECT_FALSE(contains(e2e::readFile(groupsFile()), "crew"));
}

// ---------------------------------------------------------------------------
// Access lists

TEST_F(ServerAdministrationTest, BlockedAddressesAndRangesAreRefusedAtOnce)
{
    ASSERT_GE(addFtpListener(), 0);
    std::wstring message;
    ASSERT_TRUE(server().addUser(makeUser(L"alice"), message, false, true, false));
    ASSERT_TRUE(m_server->getIpAccessManager().isDenyListed());

    server().blockAddress(L"127.0.0.2");
    const Outcome blocked = ftplib("welcome", "127.0.0.2");
    EXPECT_TRUE(contains(blocked.output, "closed ")) << blocked.output;
    EXPECT_TRUE(contains(ftplib("welcome").output, "welcome 220"));

    const CIpAccessEntry single(IpAccessType::Range, CIPAddress(L"127.0.0.3"), CIPAddress(L"127.0.0.3"));
    logtest::LogCapture capture(L"server");
    ASSERT_TRUE(client().AddIpRangeToAccessList(single, message));
    EXPECT_NE(curlList("/", "127.0.0.3").status, 0);
    ASSERT_TRUE(client().DeleteIpRangeFromAccessList(single, message));
    EXPECT_EQ(curlList("/", "127.0.0.3").status, 0);
    EXPECT_FALSE(server().deleteIpRangeFromAccessList(single, message));

    const CIpAccessEntry reversed(IpAccessType::Range, CIPAddress(L"10.0.0.9"), CIPAddress(L"10.0.0.1"));
    message.clear();
    EXPECT_FALSE(server().addIpRangeToAccessList(reversed, message));
    EXPECT_EQ(message, L"When entering a range of IP Addresses, the 'From' address\nhas to be less than or equal "
                       L"to the 'To' address.");

    const CIpAccessEntry twice(IpAccessType::Range, CIPAddress(L"10.0.0.1"), CIPAddress(L"10.0.0.1"));
    EXPECT_TRUE(server().addIpRangeToAccessList(twice, message));
    EXPECT_TRUE(server().addIpRangeToAccessList(twice, message));
    const std::vector<std::wstring> lines = capture.formatted();
    const std::vector<std::wstring> expected = {
        L"INFO IP range 127.0.0.3 to 127.0.0.3 added to the IP access list",
        L"INFO IP address entry '127.0.0.3 to 127.0.0.3' deleted from the IP access list",
        L"INFO IP range 10.0.0.1 to 10.0.0.1 added to the IP access list",
        L"INFO Existing IP range 10.0.0.1 to 10.0.0.1 updated in the IP access list",
    };
    std::vector<std::wstring> rangeLines;
    for (const std::wstring& line : lines)
        if (line.find(L"IP range") != std::wstring::npos || line.find(L"IP address entry") != std::wstring::npos)
            rangeLines.push_back(line);
    EXPECT_EQ(rangeLines, expected);
}

} // namespace admintest
