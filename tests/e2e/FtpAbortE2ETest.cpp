// ABOR during a running transfer, through the real program: a download
// the client has stopped reading (plain FTP, which sends through the
// kernel, and explicit FTPS, which sends through the buffered sender) and
// an upload the client has stopped sending, each aborted with ABOR as a
// plain line, behind the Telnet interrupt and synch (in the stream and as
// urgent data), as urgent data itself, and with Python ftplib's abort().
// The server must drop the data connection, answer 426 then 226 within a
// second (the bound here is generous for a loaded machine), and go on
// serving the session; lines sent during the transfer wait their turn.

#include "tests/e2e/FtpServerFixture.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace e2e {
namespace {

// A file far larger than what the socket buffers of a stalled download hold.
constexpr std::uintmax_t kStalledFileSize = 64ull * 1024 * 1024;
// How long an answered ABOR may take here; the server's aim is a second.
constexpr double kAnswerLimitSeconds = 3.0;

// Starts a transfer, stalls it, sends ABOR in the form asked for and prints
// what followed as "key=value" lines.
constexpr char kAbortScript[] = R"PY(
import ftplib, socket, ssl, sys, time

HOST, PORT, USER, PASSWORD, CHANNEL, FORM, DIRECTION = sys.argv[1:8]
QUEUED = sys.argv[8:]

class ReusingTLS(ftplib.FTP_TLS):
    """Explicit TLS whose data connections resume the control session."""
    def ntransfercmd(self, cmd, rest=None):
        conn, size = ftplib.FTP.ntransfercmd(self, cmd, rest)
        if self._prot_p:
            conn = self.context.wrap_socket(conn, server_hostname=self.host, session=self.sock.session)
        return conn, size

def connect():
    if CHANNEL == "plain":
        ftp = ftplib.FTP()
        ftp.connect(HOST, int(PORT), timeout=30)
        ftp.login(USER, PASSWORD)
    else:
        ctx = ssl.create_default_context()
        ctx.check_hostname = False
        ctx.verify_mode = ssl.CERT_NONE
        ftp = ReusingTLS(context=ctx)
        ftp.connect(HOST, int(PORT), timeout=30)
        ftp.auth()
        ftp.login(USER, PASSWORD)
        ftp.prot_p()
    ftp.voidcmd("TYPE I")
    return ftp

def send_abort(ftp):
    """Sends ABOR in the form asked for; the first reply when the form reads it."""
    if FORM == "line":
        ftp.sock.sendall(b"ABOR\r\n")
    elif FORM == "telnet":
        ftp.sock.sendall(b"\xff\xf4\xff\xf2ABOR\r\n")
    elif FORM == "telnet-urgent":
        # RFC 959: IP, then the Synch with its IAC as urgent data.
        ftp.sock.sendall(b"\xff\xf4\xff", socket.MSG_OOB)
        ftp.sock.sendall(b"\xf2ABOR\r\n")
    elif FORM == "urgent":
        ftp.sock.sendall(b"ABOR\r\n", socket.MSG_OOB)
    elif FORM == "ftplib":
        return ftp.abort()
    return None

def data_closed(conn):
    """Whether the server dropped the data connection (end or reset)."""
    conn.settimeout(10)
    try:
        while conn.recv(65536):
            pass
        return "closed"
    except socket.timeout:
        return "open"
    except OSError:
        return "closed"

ftp = connect()
if DIRECTION == "download":
    conn = ftp.transfercmd("RETR big.bin")
    got = 0
    while got < 1 << 20:
        block = conn.recv(65536)
        if not block:
            break
        got += len(block)
    # From here on nothing is read: the server's sends stall.
else:
    conn = ftp.transfercmd("STOR up.bin")
    conn.sendall(b"u" * (1 << 20))
    # From here on nothing is sent: the server waits for more.
for line in QUEUED:
    ftp.sock.sendall(line.encode() + b"\r\n")

start = time.monotonic()
first = send_abort(ftp) or ftp.getmultiline()
second = ftp.getmultiline()
elapsed = time.monotonic() - start
print("first=" + first)
print("second=" + second)
print("elapsed=%.3f" % elapsed)
print("data=" + data_closed(conn))
conn.close()
for index in range(len(QUEUED)):
    print("queued%d=%s" % (index, ftp.getmultiline()))
print("noop=" + ftp.sendcmd("NOOP"))
chunks = []
ftp.retrbinary("RETR small.txt", chunks.append)
print("next=" + b"".join(chunks).decode())
ftp.quit()
)PY";

class FtpAbortE2E : public FtpServerFixture {
protected:
    void SetUp() override {
        FtpServerFixture::SetUp();
        ASSERT_NO_FATAL_FAILURE(startServer());
        writeHomeFile("small.txt", "hello");
        writeHomeFile("big.bin", "");
        // Sparse: the size matters, not the bytes.
        std::filesystem::resize_file(home() / "big.bin", kStalledFileSize);
    }

    // Runs the script against a listener; its "key=value" lines.
    std::map<std::string, std::string> abortTransfer(FtpListener listener, const std::string& form,
                                                     const std::string& direction,
                                                     const std::vector<std::string>& queued = {}) {
        std::vector<std::string> args{"127.0.0.1", std::to_string(port(listener)), kUser, kPassword,
                                      listener == FtpListener::plain ? "plain" : "explicit", form, direction};
        args.insert(args.end(), queued.begin(), queued.end());
        const ShellResult result = runPython(kAbortScript, args, std::chrono::seconds(120));
        EXPECT_EQ(result.status, 0) << result.output;
        std::map<std::string, std::string> values;
        std::istringstream lines(result.output);
        for (std::string line; std::getline(lines, line);) {
            const std::size_t equals = line.find('=');
            if (equals != std::string::npos)
                values[line.substr(0, equals)] = line.substr(equals + 1);
        }
        return values;
    }

    // The session answered the ABOR in order and in time, and goes on.
    void expectAnsweredAndServing(const std::map<std::string, std::string>& values) {
        ASSERT_TRUE(values.count("first")) << serverLog();
        EXPECT_EQ(values.at("first").substr(0, 4), "426 ");
        EXPECT_EQ(values.at("second"), "226 Abort command received");
        EXPECT_LT(std::stod(values.at("elapsed")), kAnswerLimitSeconds);
        EXPECT_EQ(values.at("data"), "closed");
        EXPECT_EQ(values.at("noop").substr(0, 4), "200 ");
        EXPECT_EQ(values.at("next"), "hello");
    }
};

TEST_F(FtpAbortE2E, EveryFormOfAborStopsAStalledDownload) {
    struct Case {
        FtpListener listener;
        const char* form;
    };
    // Urgent data has no meaning inside TLS: there only the in-band forms.
    const Case cases[] = {
        {FtpListener::plain, "line"},        {FtpListener::plain, "telnet"},
        {FtpListener::plain, "telnet-urgent"}, {FtpListener::plain, "urgent"},
        {FtpListener::plain, "ftplib"},      {FtpListener::explicitTls, "line"},
        {FtpListener::explicitTls, "telnet"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.listener == FtpListener::plain ? "FTP " : "FTPS ") + c.form);
        expectAnsweredAndServing(abortTransfer(c.listener, c.form, "download"));
    }
    EXPECT_NE(serverLog().find("Closing any listening or open data connections in response to ABORT command"),
              std::string::npos);
}

TEST_F(FtpAbortE2E, AborStopsAnUploadTheClientNoLongerFeeds) {
    for (const FtpListener listener : {FtpListener::plain, FtpListener::explicitTls}) {
        SCOPED_TRACE(listener == FtpListener::plain ? "FTP" : "FTPS");
        expectAnsweredAndServing(abortTransfer(listener, "line", "upload"));
        // What arrived before the ABOR stays, as for any broken upload.
        EXPECT_TRUE(std::filesystem::exists(home() / "up.bin"));
    }
}

TEST_F(FtpAbortE2E, LinesSentDuringATransferAreAnsweredAfterItInOrder) {
    const auto values = abortTransfer(FtpListener::plain, "line", "download", {"NOOP", "SYST"});
    expectAnsweredAndServing(values);
    ASSERT_TRUE(values.count("queued1"));
    EXPECT_EQ(values.at("queued0").substr(0, 4), "200 ");
    EXPECT_EQ(values.at("queued1"), "215 UNIX Type: L8");
}

} // namespace
} // namespace e2e
