// FTP and FTPS transfers through the real program with real clients: curl
// and lftp for whole-file uploads and downloads over plain FTP, explicit and
// implicit TLS in every data-port mode, Python's ftplib where a test needs
// the exact replies (APPE, STOU, CCC, PROT, MODE Z, the upload quota, TLS
// session reuse), and a raw control connection for stops during a stalled
// data connection. The account policy's record of each finished transfer is
// read back from the server log.

#include "tests/e2e/FtpServerFixture.h"
#include "tests/e2e/RawFtpControl.h"

#include <gtest/gtest.h>

#include <netdb.h>
#include <poll.h>

#include <cstring>
#include <fstream>
#include <functional>
#include <map>
#include <cstdio>
#include <random>

namespace e2e {
namespace {

constexpr std::uint64_t kMiB = 1024 * 1024;
constexpr std::uint64_t kBigFileSize = 100 * kMiB;

// Writes a file of the size: a random 1 MiB block repeated, each copy
// marked with its own index so that no two MiB of the file are alike.
void writePatternFile(const fs::path& path, std::uint64_t size, std::uint32_t seed = 20261217) {
    std::mt19937_64 random(seed);
    std::string block(kMiB, '\0');
    for (std::size_t i = 0; i < block.size(); i += 8) {
        const std::uint64_t value = random();
        std::memcpy(block.data() + i, &value, 8);
    }
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    for (std::uint64_t written = 0, index = 0; written < size; ++index) {
        std::memcpy(block.data(), &index, sizeof index);
        const std::uint64_t length = std::min<std::uint64_t>(block.size(), size - written);
        out.write(block.data(), static_cast<std::streamsize>(length));
        written += length;
    }
}

// Whether two files hold the same bytes, by the system's cmp.
::testing::AssertionResult sameFile(const fs::path& expected, const fs::path& actual) {
    const std::string command = "cmp " + shellQuote(expected.string()) + " " + shellQuote(actual.string()) +
                                " > /dev/null 2>&1";
    if (std::system(command.c_str()) == 0)
        return ::testing::AssertionSuccess();
    std::error_code ignored;
    return ::testing::AssertionFailure() << actual << " differs from " << expected << " (sizes "
                                         << fs::file_size(expected, ignored) << " and "
                                         << fs::file_size(actual, ignored) << ")";
}

std::size_t countOf(const std::string& text, const std::string& piece) {
    std::size_t count = 0;
    for (std::size_t at = text.find(piece); at != std::string::npos; at = text.find(piece, at + 1))
        ++count;
    return count;
}

// The port of a "227 Entering Passive Mode (h,h,h,h,p,p)" reply; 0 when the
// reply is not one.
std::uint16_t passivePort(const std::string& reply) {
    const std::size_t open = reply.find('(');
    if (reply.rfind("227 ", 0) != 0 || open == std::string::npos)
        return 0;
    unsigned h1 = 0, h2 = 0, h3 = 0, h4 = 0, p1 = 0, p2 = 0;
    if (std::sscanf(reply.c_str() + open, "(%u,%u,%u,%u,%u,%u)", &h1, &h2, &h3, &h4, &p1, &p2) != 6 || p1 > 255 ||
        p2 > 255)
        return 0;
    return static_cast<std::uint16_t>(p1 * 256 + p2);
}

// A TCP connection to 127.0.0.1:port; -1 when refused.
int connectLoopback(std::uint16_t port, int receiveBuffer = 0) {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    if (receiveBuffer > 0)
        ::setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &receiveBuffer, sizeof receiveBuffer);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// The Python side shared by the ftplib scripts: connecting to one of the
// listeners, logging in, and a data connection that reuses the control
// connection's TLS session (or deliberately does not).
constexpr char kPythonPrelude[] = R"PY(
import ftplib, socket, ssl, sys, zlib, io, os

HOST = sys.argv[1]
PORT = int(sys.argv[2])
USER = sys.argv[3]
PASSWORD = sys.argv[4]
HOME = sys.argv[5]
ARGS = sys.argv[6:]

def context(version=None):
    ctx = ssl.create_default_context()
    ctx.check_hostname = False
    ctx.verify_mode = ssl.CERT_NONE
    if version == "1.2":
        ctx.minimum_version = ctx.maximum_version = ssl.TLSVersion.TLSv1_2
    elif version == "1.3":
        ctx.minimum_version = ctx.maximum_version = ssl.TLSVersion.TLSv1_3
    return ctx

class ReusingTLS(ftplib.FTP_TLS):
    """Explicit TLS whose data connections resume the control session."""
    reuse = True
    def ntransfercmd(self, cmd, rest=None):
        conn, size = ftplib.FTP.ntransfercmd(self, cmd, rest)
        if self._prot_p:
            session = self.sock.session if self.reuse else None
            conn = self.context.wrap_socket(conn, server_hostname=self.host, session=session)
            self.data_session_reused = conn.session_reused
        return conn, size

class ImplicitTLS(ReusingTLS):
    """Implicit TLS: the control connection is secured before the welcome."""
    def connect(self, host='', port=0, timeout=-999, source_address=None):
        self.host, self.port = host, port
        sock = socket.create_connection((host, port), 30)
        self.af = sock.family
        self.sock = self.context.wrap_socket(sock, server_hostname=host)
        self.file = self.sock.makefile('r', encoding=self.encoding)
        self.welcome = self.getresp()
        return self.welcome

def plain():
    ftp = ftplib.FTP()
    ftp.connect(HOST, PORT, timeout=30)
    ftp.login(USER, PASSWORD)
    return ftp

def explicit(version=None, reuse=True):
    ftp = ReusingTLS(context=context(version))
    ftp.reuse = reuse
    ftp.connect(HOST, PORT, timeout=30)
    ftp.auth()
    ftp.login(USER, PASSWORD)
    ftp.prot_p()
    return ftp

def implicit(version=None, reuse=True):
    ftp = ImplicitTLS(context=context(version))
    ftp.reuse = reuse
    ftp.connect(HOST, PORT)
    ftp.login(USER, PASSWORD)
    ftp.prot_p()
    return ftp

def reply_of(call):
    """The reply text of a call that fails with an FTP error, or OK:<result>."""
    try:
        return "OK:" + str(call())
    except ftplib.all_errors as e:
        return str(e)

def retr(ftp, name):
    chunks = []
    ftp.retrbinary("RETR " + name, chunks.append)
    return b"".join(chunks)

def retr_reply(ftp, name):
    """The final reply of a RETR whose data is read and dropped."""
    try:
        conn = ftp.transfercmd("RETR " + name)
    except ftplib.all_errors as e:
        return str(e)
    try:
        while conn.recv(65536):
            pass
    except OSError:
        pass
    conn.close()
    return reply_of(ftp.voidresp)

def home(name):
    return os.path.join(HOME, name)
)PY";

class FtpTransferE2E : public FtpServerFixture {
protected:
    // The URL of a file on one listener, logged in as alice; host is
    // 127.0.0.1 unless given ("[::1]" for the IPv6 loopback).
    std::string url(FtpListener listener, const std::string& name, const std::string& host = "127.0.0.1") const {
        const std::string scheme = listener == FtpListener::implicitTls ? "ftps" : "ftp";
        return scheme + "://" + kUser + ":" + kPassword + "@" + host + ":" + std::to_string(port(listener)) + "/" +
               name;
    }

    // curl with the options of the listener (TLS required and the server's
    // own certificate accepted on the TLS listeners) and the extra options.
    ShellResult curl(FtpListener listener, const std::string& options) const {
        std::string command = "curl -sS --show-error --fail --connect-timeout 20 --max-time 240 ";
        if (listener == FtpListener::explicitTls)
            command += "--ssl-reqd -k ";
        else if (listener == FtpListener::implicitTls)
            command += "-k ";
        return runShell(command + options, 250s);
    }

    // Runs the shared prelude and the script against a listener.
    ShellResult python(FtpListener listener, const std::string& script, const std::string& user = kUser,
                       const std::vector<std::string>& extra = {}) const {
        std::vector<std::string> args{"127.0.0.1", std::to_string(port(listener)), user, kPassword,
                                      (user == kQuotaUser ? quotaHome() : home()).string()};
        args.insert(args.end(), extra.begin(), extra.end());
        return runPython(std::string(kPythonPrelude) + script, args);
    }

    // The big test file, made once per test that needs it.
    fs::path bigFile() {
        const fs::path path = scratch("big.bin");
        if (!fs::exists(path))
            writePatternFile(path, kBigFileSize);
        return path;
    }

    // Lines of the server log that record finished transfers of the name.
    std::size_t storedRecords(const std::string& name, std::uint64_t bytes) const {
        return countOf(serverLog(), "Successfully stored file at '" + (home() / name).string() + "' (" +
                                        std::to_string(bytes) + " B received)");
    }
    std::size_t sentRecords(const std::string& name, std::uint64_t bytes) const {
        return countOf(serverLog(), "Successfully sent file '" + (home() / name).string() + "' (" +
                                        std::to_string(bytes) + " B sent)");
    }

    // Waits for the record lines: the account policy logs them on the
    // session's thread after the final reply may already have gone out.
    bool eventuallyRecorded(const std::function<bool()>& predicate) const { return waitFor(predicate, 10s); }
};

// ---------------------------------------------------------------------------
// Logins and paths
// ---------------------------------------------------------------------------

TEST_F(FtpTransferE2E, WrongPasswordAndPathsOutsideTheRootGetTheirReplies) {
    ASSERT_NO_FATAL_FAILURE(startServer());
    writeHomeFile("inside.txt", "inside");
    const ShellResult result = python(FtpListener::plain, R"PY(
ftp = ftplib.FTP()
ftp.connect(HOST, PORT, timeout=30)
print("wrong:", reply_of(lambda: ftp.login(USER, PASSWORD + "x")))
print("right:", reply_of(lambda: ftp.login(USER, PASSWORD)))
for path in ["../../../etc/passwd", "/../etc/passwd", "../" + os.path.basename(HOME) + "/inside.txt"]:
    print("retr", path, "->", reply_of(lambda: retr(ftp, path)))
print("stor ->", reply_of(lambda: ftp.storbinary("STOR ../escaped.txt", io.BytesIO(b"x"))))
print("inside ->", reply_of(lambda: retr(ftp, "inside.txt")))
ftp.quit()
)PY");
    ASSERT_EQ(result.status, 0) << result.output << serverLog() << programOutput();
    const std::string& out = result.output;
    EXPECT_NE(out.find("wrong: 530 Not logged in. Username/password incorrect, user disabled, or user logged in too "
                       "many times\n"),
              std::string::npos)
        << out;
    EXPECT_NE(out.find("right: OK:230 Password Ok, User logged in\n"), std::string::npos) << out;
    EXPECT_NE(out.find("retr ../../../etc/passwd -> 500 Invalid Path\n"), std::string::npos) << out;
    EXPECT_NE(out.find("retr /../etc/passwd -> 500 Invalid Path\n"), std::string::npos) << out;
    EXPECT_NE(out.find("inside.txt -> 500 Invalid Path\n"), std::string::npos) << out;
    EXPECT_NE(out.find("stor -> 500 Invalid Path\n"), std::string::npos) << out;
    EXPECT_NE(out.find("inside -> OK:b'inside'\n"), std::string::npos) << out;
    EXPECT_FALSE(fs::exists(home().parent_path() / "escaped.txt"));

    // The clear-text passwords the test wrote into the users file were
    // hashed when the server read it, while it runs.
    const std::string users = readFile(dataFolder() / "users_8.0.xml");
    EXPECT_EQ(users.find(kPassword), std::string::npos) << users;
    EXPECT_EQ(users.find("type=\"plain\""), std::string::npos) << users;
    EXPECT_NE(users.find("type=\"pbkdf2HmacSha256\""), std::string::npos) << users;
}

// ---------------------------------------------------------------------------
// Whole files over each kind of listener
// ---------------------------------------------------------------------------

struct BigFileCase {
    const char* label;
    FtpListener listener;
};

void PrintTo(const BigFileCase& c, std::ostream* out) { *out << c.label; }

class FtpBigFileE2E : public FtpTransferE2E, public ::testing::WithParamInterface<BigFileCase> {};

// curl -T then curl -o of 100 MiB, byte for byte, with one record of each
// finished transfer in the server log.
TEST_P(FtpBigFileE2E, UploadsAndDownloadsA100MiBFileByteForByte) {
    const FtpListener listener = GetParam().listener;
    ASSERT_NO_FATAL_FAILURE(startServer());
    const fs::path source = bigFile();

    const ShellResult upload = curl(listener, "-T " + shellQuote(source.string()) + " " + url(listener, "big.bin"));
    ASSERT_EQ(upload.status, 0) << upload.output << serverLog();
    EXPECT_TRUE(sameFile(source, home() / "big.bin"));

    const fs::path copy = scratch("copy.bin");
    const ShellResult download = curl(listener, "-o " + shellQuote(copy.string()) + " " + url(listener, "big.bin"));
    ASSERT_EQ(download.status, 0) << download.output << serverLog();
    EXPECT_TRUE(sameFile(source, copy));

    EXPECT_TRUE(eventuallyRecorded([&] {
        return storedRecords("big.bin", kBigFileSize) == 1 && sentRecords("big.bin", kBigFileSize) == 1;
    })) << serverLog();
}

INSTANTIATE_TEST_SUITE_P(Listeners, FtpBigFileE2E,
                         ::testing::Values(BigFileCase{"PlainFtp", FtpListener::plain},
                                           BigFileCase{"ExplicitTls", FtpListener::explicitTls},
                                           BigFileCase{"ImplicitTls", FtpListener::implicitTls}),
                         [](const ::testing::TestParamInfo<BigFileCase>& info) { return info.param.label; });

// ---------------------------------------------------------------------------
// Data-port modes
// ---------------------------------------------------------------------------

struct DataPortCase {
    const char* label;
    FtpListener listener;
    const char* host;        // the control connection's address
    const char* curlOptions; // how curl opens data connections
    const char* command;     // the data-port command the server must have seen
};

void PrintTo(const DataPortCase& c, std::ostream* out) { *out << c.label; }

class FtpDataPortE2E : public FtpTransferE2E, public ::testing::WithParamInterface<DataPortCase> {};

TEST_P(FtpDataPortE2E, UploadAndDownloadWork) {
    const DataPortCase& c = GetParam();
    ASSERT_NO_FATAL_FAILURE(startServer());
    const fs::path source = scratch("four.bin");
    writePatternFile(source, 4 * kMiB + 321, 4);
    const std::string options = std::string(c.curlOptions) + " -v ";

    const ShellResult upload = curl(c.listener, options + "-T " + shellQuote(source.string()) + " " +
                                                    url(c.listener, "four.bin", c.host));
    ASSERT_EQ(upload.status, 0) << upload.output << serverLog();
    EXPECT_NE(upload.output.find(std::string("> ") + c.command), std::string::npos) << upload.output;
    EXPECT_TRUE(sameFile(source, home() / "four.bin"));

    const fs::path copy = scratch("four.copy");
    const ShellResult download = curl(c.listener, options + "-o " + shellQuote(copy.string()) + " " +
                                                      url(c.listener, "four.bin", c.host));
    ASSERT_EQ(download.status, 0) << download.output << serverLog();
    EXPECT_NE(download.output.find(std::string("> ") + c.command), std::string::npos) << download.output;
    EXPECT_TRUE(sameFile(source, copy));

    const std::uint64_t size = 4 * kMiB + 321;
    EXPECT_TRUE(eventuallyRecorded(
        [&] { return storedRecords("four.bin", size) == 1 && sentRecords("four.bin", size) == 1; }))
        << serverLog();
}

INSTANTIATE_TEST_SUITE_P(
    Modes, FtpDataPortE2E,
    ::testing::Values(DataPortCase{"PassivePlain", FtpListener::plain, "127.0.0.1", "--disable-epsv", "PASV"},
                      DataPortCase{"ExtendedPassiveIPv6Plain", FtpListener::plain, "[::1]", "", "EPSV"},
                      DataPortCase{"ActivePlain", FtpListener::plain, "127.0.0.1", "-P 127.0.0.1 --disable-eprt",
                                   "PORT"},
                      DataPortCase{"ExtendedActivePlain", FtpListener::plain, "127.0.0.1", "-P 127.0.0.1", "EPRT"},
                      DataPortCase{"PassiveTls", FtpListener::explicitTls, "127.0.0.1", "--disable-epsv", "PASV"},
                      DataPortCase{"ExtendedPassiveIPv6Tls", FtpListener::explicitTls, "[::1]", "", "EPSV"}),
    [](const ::testing::TestParamInfo<DataPortCase>& info) { return info.param.label; });

// Active mode under TLS, with lftp (curl 7.88 cannot read back the address
// of a data connection it accepted under TLS): the server connects, then
// secures the data channel as TLS server.
TEST_F(FtpTransferE2E, ActiveModeWorksUnderTls) {
    ASSERT_NO_FATAL_FAILURE(startServer());
    const fs::path source = scratch("active.bin");
    writePatternFile(source, 2 * kMiB + 5, 11);
    const fs::path copy = scratch("active.copy");
    const ShellResult result =
        lftp(FtpListener::explicitTls, "set ftp:passive-mode off; put " + shellQuote(source.string()) +
                                           " -o active.bin; get active.bin -o " + shellQuote(copy.string()));
    ASSERT_EQ(result.status, 0) << result.output << serverLog();
    EXPECT_TRUE(sameFile(source, home() / "active.bin"));
    EXPECT_TRUE(sameFile(source, copy));
    const std::string log = serverLog();
    EXPECT_GE(countOf(log, "- PORT 127,0,0,1,") + countOf(log, "- EPRT |1|127.0.0.1|"), 2U) << log;
    EXPECT_EQ(countOf(log, "- PASV"), 0U) << log;
    EXPECT_GE(countOf(log, "SSL data connection established"), 2U) << log;
}

// ---------------------------------------------------------------------------
// Restart and append
// ---------------------------------------------------------------------------

// A download cut off half-way is finished by curl -C -: the server sends
// only the rest (REST), and the pieces make the whole file.
TEST_F(FtpTransferE2E, CurlResumesABrokenDownload) {
    ASSERT_NO_FATAL_FAILURE(startServer());
    const fs::path source = bigFile();
    fs::copy_file(source, home() / "big.bin");
    const fs::path copy = scratch("partial.bin");

    // Slowed down and stopped after two seconds: part of the file arrives.
    const ShellResult broken = curl(FtpListener::plain, "--limit-rate 8M --max-time 2 -o " + shellQuote(copy.string()) +
                                                            " " + url(FtpListener::plain, "big.bin"));
    ASSERT_NE(broken.status, 0) << broken.output;
    ASSERT_TRUE(fs::exists(copy)) << broken.output;
    const std::uint64_t partial = fs::file_size(copy);
    ASSERT_GT(partial, 0U);
    ASSERT_LT(partial, kBigFileSize);

    const ShellResult resumed = curl(FtpListener::plain, "-v -C - -o " + shellQuote(copy.string()) + " " +
                                                             url(FtpListener::plain, "big.bin"));
    ASSERT_EQ(resumed.status, 0) << resumed.output << serverLog();
    EXPECT_NE(resumed.output.find("> REST " + std::to_string(partial)), std::string::npos) << resumed.output;
    EXPECT_NE(resumed.output.find("< 350 Restarting at byte offset " + std::to_string(partial)), std::string::npos)
        << resumed.output;
    EXPECT_TRUE(sameFile(source, copy));
    // Only the missing bytes went over the wire the second time.
    EXPECT_TRUE(eventuallyRecorded([&] { return sentRecords("big.bin", kBigFileSize - partial) == 1; }))
        << serverLog();
}

// APPE continues an existing file at its end whatever REST said, and makes
// a missing file like STOR; curl's --append uses it too.
TEST_F(FtpTransferE2E, AppendContinuesAtTheEndOfTheFile) {
    ASSERT_NO_FATAL_FAILURE(startServer());
    writeHomeFile("ten.txt", "0123456789");
    const ShellResult result = python(FtpListener::plain, R"PY(
ftp = plain()
# REST before APPE has no effect: the bytes go after the existing ten.
print("appe1:", reply_of(lambda: ftp.storbinary("APPE ten.txt", io.BytesIO(b"abcdef"), rest=3)))
print("appe2:", reply_of(lambda: ftp.storbinary("APPE new.txt", io.BytesIO(b"fresh"))))
# The REST offset was cleared by APPE: this RETR starts at 0.
print("retr:", reply_of(lambda: retr(ftp, "ten.txt")))
ftp.quit()
)PY");
    ASSERT_EQ(result.status, 0) << result.output << serverLog() << programOutput();
    EXPECT_NE(result.output.find("appe1: OK:226 Transfer complete\n"), std::string::npos) << result.output;
    EXPECT_NE(result.output.find("appe2: OK:226 Transfer complete\n"), std::string::npos) << result.output;
    EXPECT_NE(result.output.find("retr: OK:b'0123456789abcdef'\n"), std::string::npos) << result.output;
    EXPECT_EQ(readHomeFile("ten.txt"), "0123456789abcdef");
    EXPECT_EQ(readHomeFile("new.txt"), "fresh");

    // curl --append over TLS: the same through the client's own APPE.
    writeFile(scratch("tail.txt"), "-tail");
    const ShellResult appended = curl(FtpListener::explicitTls, "-v --append -T " + shellQuote(scratch("tail.txt").string()) +
                                                                    " " + url(FtpListener::explicitTls, "new.txt"));
    ASSERT_EQ(appended.status, 0) << appended.output << serverLog();
    EXPECT_NE(appended.output.find("> APPE new.txt"), std::string::npos) << appended.output;
    EXPECT_EQ(readHomeFile("new.txt"), "fresh-tail");
}

// STOU stores under the client's name when that name is free, and under a
// new name of its own making otherwise; the 150 reply names the file.
TEST_F(FtpTransferE2E, StoreUniqueNamesTheFileItStores) {
    ASSERT_NO_FATAL_FAILURE(startServer());
    writeHomeFile("taken.txt", "original");
    const ShellResult result = python(FtpListener::plain, R"PY(
ftp = plain()
replies = []
send = ftp.sendcmd
def recording(cmd):
    r = send(cmd)
    replies.append(r)
    return r
ftp.sendcmd = recording
for label, cmd, data in [("free", "STOU wanted.txt", b"wanted bytes"),
                         ("taken", "STOU taken.txt", b"second bytes"),
                         ("none", "STOU", b"no name bytes")]:
    replies.clear()
    final = reply_of(lambda: ftp.storbinary(cmd, io.BytesIO(data)))
    print(label + ":", [r for r in replies if r.startswith("150")], final)
ftp.quit()
)PY");
    ASSERT_EQ(result.status, 0) << result.output << serverLog() << programOutput();
    const std::string& out = result.output;
    EXPECT_NE(out.find("free: ['150 File: wanted.txt'] OK:226 Transfer complete\n"), std::string::npos) << out;
    EXPECT_EQ(readHomeFile("wanted.txt"), "wanted bytes");
    EXPECT_EQ(readHomeFile("taken.txt"), "original");

    // The two generated names: in the user's folder, beginning with "ftp"
    // and ending with ".tmp", each holding its upload.
    std::map<std::string, std::string> names;
    for (const std::string label : {"taken", "none"}) {
        const std::string head = label + ": ['150 File: ";
        const std::size_t at = out.find(head);
        if (at == std::string::npos)
            continue;
        const std::size_t start = at + head.size();
        const std::size_t end = out.find("'] OK:226 Transfer complete\n", start);
        if (end == std::string::npos)
            continue;
        const std::string name = out.substr(start, end - start);
        EXPECT_EQ(name.rfind("ftp", 0), 0U) << name;
        EXPECT_TRUE(name.size() > 7 && name.compare(name.size() - 4, 4, ".tmp") == 0) << name;
        EXPECT_EQ(name.find('/'), std::string::npos) << name;
        names[label] = name;
    }
    ASSERT_EQ(names.size(), 2U) << out;
    EXPECT_NE(names["taken"], names["none"]);
    EXPECT_EQ(readHomeFile(names["taken"]), "second bytes");
    EXPECT_EQ(readHomeFile(names["none"]), "no name bytes");
}

// ---------------------------------------------------------------------------
// Channel protection
// ---------------------------------------------------------------------------

// On a listener that requires nothing: PROT C makes the next data connection
// clear, CCC leaves the control connection in clear while PROT P still
// secures the data, and after CCC the protection level is fixed.
TEST_F(FtpTransferE2E, ProtCAndCccClearTheChannelsTheyName) {
    ASSERT_NO_FATAL_FAILURE(startServer());
    writeHomeFile("data.txt", "some data bytes");
    const ShellResult result = python(FtpListener::plain, R"PY(
ftp = explicit()
print("protected:", retr(ftp, "data.txt"), ftp.data_session_reused)
print("protc:", ftp.prot_c())
# ftplib now opens the data connection without TLS; a server that still
# secured it would not send the bytes in clear.
print("clear data:", retr(ftp, "data.txt"))
print("protp:", ftp.prot_p())
print("ccc:", ftp.ccc())
# No TLS on the control socket any more (no protocol version), and the
# server answers on it in clear.
print("control:", ftp.sock.version(), ftp.voidcmd("NOOP"))
print("data after ccc:", retr(ftp, "data.txt"))
print("prot after ccc:", reply_of(lambda: ftp.voidcmd("PROT C")))
ftp.quit()
)PY");
    ASSERT_EQ(result.status, 0) << result.output << serverLog() << programOutput();
    const std::string& out = result.output;
    EXPECT_NE(out.find("protected: b'some data bytes' True\n"), std::string::npos) << out;
    EXPECT_NE(out.find("protc: 200 Clearing data channel\n"), std::string::npos) << out;
    EXPECT_NE(out.find("clear data: b'some data bytes'\n"), std::string::npos) << out;
    EXPECT_NE(out.find("protp: 200 PROT P OK, data channel will be secured\n"), std::string::npos) << out;
    EXPECT_NE(out.find("ccc: 200 Control channel cleared\n"), std::string::npos) << out;
    EXPECT_NE(out.find("control: None 200"), std::string::npos) << out;
    EXPECT_NE(out.find("data after ccc: b'some data bytes'\n"), std::string::npos) << out;
    EXPECT_NE(out.find("prot after ccc: 533 Cannot change PROT level after a CCC command\n"), std::string::npos) << out;
}

// A listener that requires secure control and data refuses both requests
// and keeps transferring under TLS.
TEST_F(FtpTransferE2E, ASecureListenerRefusesCccAndProtC) {
    ASSERT_NO_FATAL_FAILURE(startServer());
    writeHomeFile("data.txt", "secure bytes");
    const ShellResult result = python(FtpListener::explicitTls, R"PY(
ftp = explicit()
print("ccc:", reply_of(lambda: ftp.voidcmd("CCC")))
print("protc:", reply_of(lambda: ftp.voidcmd("PROT C")))
print("data:", retr(ftp, "data.txt"))
ftp.quit()
)PY");
    ASSERT_EQ(result.status, 0) << result.output << serverLog() << programOutput();
    EXPECT_NE(result.output.find("ccc: 534 CCC denied for policy reasons\n"), std::string::npos) << result.output;
    EXPECT_NE(result.output.find("protc: 534 Clear data channel request denied for policy reasons\n"),
              std::string::npos)
        << result.output;
    EXPECT_NE(result.output.find("data: b'secure bytes'\n"), std::string::npos) << result.output;
}

// A client that secures its passive data connection before it sends the
// transfer command (curl does) finds the server handshaking at once, and
// the transfer then runs over that connection. Clients that wait for the
// preliminary reply first (ftplib) keep working as before.
TEST_F(FtpTransferE2E, ADataHandshakeStartedBeforeTheTransferCommandCompletesAtOnce) {
    ASSERT_NO_FATAL_FAILURE(startServer());
    writeHomeFile("early.txt", "secured before RETR");
    const ShellResult result = python(FtpListener::explicitTls, R"PY(
import threading
ftp = explicit()
ftp.voidcmd("TYPE I")
for round in range(2):
    port = int(ftp.sendcmd("EPSV").split("|||")[1].split("|")[0])
    raw = socket.create_connection((HOST, port), 30)
    done = threading.Event()
    outcome = {}
    def handshake():
        try:
            outcome["conn"] = ftp.context.wrap_socket(raw, server_hostname=HOST, session=ftp.sock.session)
        except Exception as e:
            outcome["error"] = repr(e)
        done.set()
    threading.Thread(target=handshake, daemon=True).start()
    # No transfer command yet: the handshake must finish on its own.
    print("handshake before RETR:", done.wait(20), outcome.get("error", "no error"))
    ftp.putcmd("RETR early.txt")
    print("reply:", ftp.getresp()[:3])
    data = b""
    conn = outcome.get("conn")
    while conn is not None:
        chunk = conn.recv(65536)
        if not chunk:
            break
        data += chunk
    if conn is not None:
        conn.close()
    print("final:", ftp.voidresp()[:3], data)
print("after:", retr(ftp, "early.txt"))
ftp.quit()
)PY");
    ASSERT_EQ(result.status, 0) << result.output << serverLog() << programOutput();
    const std::string& out = result.output;
    EXPECT_EQ(countOf(out, "handshake before RETR: True no error\n"), 2u) << out;
    EXPECT_EQ(countOf(out, "reply: 150\n"), 2u) << out;
    EXPECT_EQ(countOf(out, "final: 226 b'secured before RETR'\n"), 2u) << out;
    EXPECT_NE(out.find("after: b'secured before RETR'\n"), std::string::npos) << out;
}

// ---------------------------------------------------------------------------
// MODE Z
// ---------------------------------------------------------------------------

// Downloads deflate and uploads inflate with Python's zlib; an upload whose
// compressed stream lacks its final block fails, keeping what was written.
TEST_F(FtpTransferE2E, ModeZCompressesBothWaysAndRefusesAnUnfinishedStream) {
    ASSERT_NO_FATAL_FAILURE(startServer());
    // Text that deflates well: numbered lines.
    std::string text;
    for (int line = 0; text.size() < 3 * kMiB; ++line)
        text += "line " + std::to_string(line) + " of the MODE Z test file\r\n";
    writeHomeFile("source.bin", text);
    const ShellResult result = python(FtpListener::plain, R"PY(
ftp = plain()
ftp.voidcmd("TYPE I")
print("mode:", ftp.sendcmd("MODE Z"))
original = open(home("source.bin"), "rb").read()

# Download: the raw bytes on the wire are a deflate stream without final block.
wire = []
ftp.retrbinary("RETR source.bin", wire.append)
wire = b"".join(wire)
inflater = zlib.decompressobj()
print("download equal:", inflater.decompress(wire) == original, "compressed:", len(wire) < len(original),
      "finished:", inflater.eof)

def store(name, stream):
    conn = ftp.transfercmd("STOR " + name)
    conn.sendall(stream)
    conn.close()
    return reply_of(ftp.voidresp)

deflater = zlib.compressobj()
print("complete upload:", store("complete.bin", deflater.compress(original) + deflater.flush()))
print("complete equal:", open(home("complete.bin"), "rb").read() == original)

deflater = zlib.compressobj()
unfinished = deflater.compress(original) + deflater.flush(zlib.Z_SYNC_FLUSH)
print("unfinished upload:", store("unfinished.bin", unfinished))
print("unfinished kept:", open(home("unfinished.bin"), "rb").read() == original)

# Nothing at all on the wire: an empty file, stored.
print("empty upload:", store("empty.bin", b""))
print("back to stream:", ftp.sendcmd("MODE S"))
ftp.quit()
)PY");
    ASSERT_EQ(result.status, 0) << result.output << serverLog() << programOutput();
    const std::string& out = result.output;
    EXPECT_NE(out.find("mode: 200 MODE Z ok\n"), std::string::npos) << out;
    EXPECT_NE(out.find("download equal: True compressed: True finished: False\n"), std::string::npos) << out;
    EXPECT_NE(out.find("complete upload: OK:226 Transfer complete\n"), std::string::npos) << out;
    EXPECT_NE(out.find("complete equal: True\n"), std::string::npos) << out;
    EXPECT_NE(out.find("unfinished upload: 426 File transfer failed\n"), std::string::npos) << out;
    EXPECT_NE(out.find("unfinished kept: True\n"), std::string::npos) << out;
    EXPECT_NE(out.find("empty upload: OK:226 Transfer complete\n"), std::string::npos) << out;
    EXPECT_EQ(fs::file_size(home() / "empty.bin"), 0U);
    EXPECT_NE(out.find("back to stream: 200 Mode is Stream\n"), std::string::npos) << out;
}

// ---------------------------------------------------------------------------
// Upload quota
// ---------------------------------------------------------------------------

TEST_F(FtpTransferE2E, TheUploadQuotaTakes1000BytesAndRefuses1001) {
    FtpServerOptions options;
    options.quotaBytes = 1000;
    ASSERT_NO_FATAL_FAILURE(startServer(options));
    const ShellResult result = python(FtpListener::plain, R"PY(
ftp = plain()
print("exact:", reply_of(lambda: ftp.storbinary("STOR exact.bin", io.BytesIO(b"e" * 1000))))
print("over:", reply_of(lambda: ftp.storbinary("STOR over.bin", io.BytesIO(b"o" * 1001))))
ftp.quit()
)PY",
                                      kQuotaUser);
    ASSERT_EQ(result.status, 0) << result.output << serverLog() << programOutput();
    EXPECT_NE(result.output.find("exact: OK:226 Transfer complete\n"), std::string::npos) << result.output;
    EXPECT_NE(result.output.find("over: 426 File transfer failed\n"), std::string::npos) << result.output;
    EXPECT_EQ(fs::file_size(quotaHome() / "exact.bin"), 1000U);
    // An upload refused for its size leaves no partial file behind.
    EXPECT_FALSE(fs::exists(quotaHome() / "over.bin"));
    EXPECT_TRUE(eventuallyRecorded([&] {
        return serverLog().find("Exception: Maximum upload file size quota exceeded for user") != std::string::npos;
    })) << serverLog();
    // Only the upload that succeeded is recorded as stored.
    const std::string log = serverLog();
    EXPECT_EQ(countOf(log, "Successfully stored file at '" + (quotaHome() / "exact.bin").string() + "' (1000 B received)"), 1U)
        << log;
    EXPECT_EQ(countOf(log, (quotaHome() / "over.bin").string() + "' ("), 0U) << log;
}

// ---------------------------------------------------------------------------
// TLS session reuse on passive data connections
// ---------------------------------------------------------------------------

// curl and lftp resume the control connection's session on the data
// connection and are served.
TEST_F(FtpTransferE2E, SessionReuseListenerServesCurlAndLftp) {
    ASSERT_NO_FATAL_FAILURE(startServer());
    writeHomeFile("reuse.txt", "reused session bytes");
    for (const FtpListener listener : {FtpListener::explicitTls, FtpListener::implicitTls}) {
        const fs::path copy = scratch("curl-copy.txt");
        const ShellResult download = curl(listener, "-o " + shellQuote(copy.string()) + " " + url(listener, "reuse.txt"));
        ASSERT_EQ(download.status, 0) << download.output << serverLog();
        EXPECT_EQ(readFile(copy), "reused session bytes");

        const fs::path lftpCopy = scratch("lftp-copy.txt");
        fs::remove(lftpCopy);
        const ShellResult got = lftp(listener, "get reuse.txt -o " + shellQuote(lftpCopy.string()) + "; put " +
                                                   shellQuote(lftpCopy.string()) + " -o lftp-up.txt");
        ASSERT_EQ(got.status, 0) << got.output << serverLog();
        EXPECT_EQ(readFile(lftpCopy), "reused session bytes");
        EXPECT_EQ(readHomeFile("lftp-up.txt"), "reused session bytes");
        fs::remove(home() / "lftp-up.txt");
    }
    EXPECT_EQ(countOf(serverLog(), "Data connection did not reuse control connection session as required"), 0U);
}

// ftplib with and without session reuse, over TLS 1.2 and 1.3, on both TLS
// listeners: a resumed session is served; a fresh one gets 522 and then the
// server sends nothing more on that control connection.
TEST_F(FtpTransferE2E, SessionReuseListenerRefusesAFreshDataSession) {
    ASSERT_NO_FATAL_FAILURE(startServer());
    writeHomeFile("reuse.txt", "reused session bytes");
    const std::string script = R"PY(
make = explicit if ARGS[0] == "explicit" else implicit
for version in ["1.2", "1.3"]:
    ftp = make(version, reuse=True)
    print(version, "reusing:", retr(ftp, "reuse.txt"), ftp.data_session_reused, ftp.sock.version())
    ftp.quit()
    ftp = make(version, reuse=False)
    print(version, "fresh:", retr_reply(ftp, "reuse.txt"))
    # The server shut its sending side: no reply to anything further.
    print(version, "after:", reply_of(lambda: ftp.voidcmd("NOOP")).split(":")[0])
    ftp.close()
)PY";
    for (const char* listener : {"explicit", "implicit"}) {
        const FtpListener which = std::string(listener) == "explicit" ? FtpListener::explicitTls : FtpListener::implicitTls;
        const ShellResult result = python(which, script, kUser, {listener});
        ASSERT_EQ(result.status, 0) << listener << "\n" << result.output << serverLog();
        const std::string& out = result.output;
        EXPECT_NE(out.find("1.2 reusing: b'reused session bytes' True TLSv1.2\n"), std::string::npos) << listener << out;
        EXPECT_NE(out.find("1.3 reusing: b'reused session bytes' True TLSv1.3\n"), std::string::npos) << listener << out;
        EXPECT_NE(out.find("1.2 fresh: 522 Unable to secure data connection\n"), std::string::npos) << listener << out;
        EXPECT_NE(out.find("1.3 fresh: 522 Unable to secure data connection\n"), std::string::npos) << listener << out;
        EXPECT_EQ(out.find("after: OK"), std::string::npos) << listener << out;
    }
    EXPECT_GE(countOf(serverLog(), "Data connection did not reuse control connection session as required"), 4U)
        << serverLog();
}

// Without the listener option a fresh data session is served.
TEST_F(FtpTransferE2E, WithoutTheReuseOptionAFreshDataSessionIsServed) {
    FtpServerOptions options;
    options.sessionReuse = false;
    ASSERT_NO_FATAL_FAILURE(startServer(options));
    writeHomeFile("reuse.txt", "fresh session bytes");
    const ShellResult result = python(FtpListener::explicitTls, R"PY(
ftp = explicit("1.3", reuse=False)
print("fresh:", retr(ftp, "reuse.txt"), ftp.data_session_reused)
ftp.quit()
)PY");
    ASSERT_EQ(result.status, 0) << result.output << serverLog() << programOutput();
    EXPECT_NE(result.output.find("fresh: b'fresh session bytes' False\n"), std::string::npos) << result.output;
}

// ---------------------------------------------------------------------------
// Stopping the server while a session waits on its data connection
// ---------------------------------------------------------------------------

class FtpStopE2E : public FtpTransferE2E {
protected:
    // Logs in on the plain listener and opens a passive port.
    std::uint16_t loginAndPassive(RawFtpControl& control) {
        EXPECT_TRUE(control.valid());
        EXPECT_EQ(control.reply().substr(0, 3), "220");
        EXPECT_EQ(control.command(std::string("USER ") + kUser).substr(0, 3), "331");
        EXPECT_EQ(control.command(std::string("PASS ") + kPassword).substr(0, 3), "230") << serverLog();
        EXPECT_EQ(control.command("TYPE I").substr(0, 3), "200");
        const std::string reply = control.command("PASV");
        const std::uint16_t port = passivePort(reply);
        EXPECT_NE(port, 0) << reply;
        return port;
    }

    // SIGTERM: the program ends and the session's connection closes within
    // the limit.
    void expectStopWithin(RawFtpControl& control, std::chrono::seconds limit) {
        const auto start = std::chrono::steady_clock::now();
        const auto status = stopServer(limit);
        const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
        ASSERT_TRUE(status.has_value()) << "still running " << limit.count() << " s after SIGTERM\n" << serverLog();
        EXPECT_EQ(*status, 0);
        EXPECT_TRUE(control.closedWithin(1s));
        RecordProperty("stop_ms", static_cast<int>(took.count()));
    }
};

TEST_F(FtpStopE2E, AStopDuringAStalledPassiveAcceptEndsTheSession) {
    ASSERT_NO_FATAL_FAILURE(startServer());
    writeHomeFile("wait.txt", "never sent");
    RawFtpControl control("127.0.0.1", plainPort());
    loginAndPassive(control);
    // RETR waits for a data connection that never comes.
    control.send("RETR wait.txt");
    std::this_thread::sleep_for(1s);
    expectStopWithin(control, 15s);
}

TEST_F(FtpStopE2E, AStopDuringAStalledDownloadEndsTheSession) {
    ASSERT_NO_FATAL_FAILURE(startServer());
    fs::copy_file(bigFile(), home() / "big.bin");
    RawFtpControl control("127.0.0.1", plainPort());
    const std::uint16_t dataPort = loginAndPassive(control);
    control.send("RETR big.bin");
    // A data connection that reads nothing: the server's sends stall once
    // the socket buffers are full.
    const int data = connectLoopback(dataPort, 4096);
    ASSERT_GE(data, 0);
    EXPECT_EQ(control.reply().substr(0, 3), "150");
    std::this_thread::sleep_for(2s);
    expectStopWithin(control, 15s);
    ::close(data);
}

} // namespace
} // namespace e2e
