// TLS on the FTP control connection with real clients: explicit TLS
// through AUTH (Python's ftplib and openssl s_client), implicit FTPS, TLS
// 1.2 and 1.3, PBSZ, PROT, CCC, and the rule that clear text sent together
// with AUTH never becomes a command.

#include "tests/Server/Ftp/FtpTestSupport.h"

#include "shared/Net/GlobalSslContexts.h"
#include "shared/Security/SSLUtils.h"
#include "shared/Security/SslSettings.h"
#include "tests/Server/ServerTlsIdentity.h"
#include "tests/shared/Net/TlsPeer.h"

namespace {

using namespace ftptest;

// An ftplib session over explicit TLS; prints each reply, or "ERR" and the
// refusal.
constexpr char kExplicitScript[] = R"(
import ftplib, ssl, sys
port, user, password, version = int(sys.argv[1]), sys.argv[2], sys.argv[3], sys.argv[4]
context = ssl.SSLContext(ssl.PROTOCOL_TLS_CLIENT)
context.check_hostname = False
context.verify_mode = ssl.CERT_NONE
context.minimum_version = context.maximum_version = getattr(ssl.TLSVersion, version)
ftp = ftplib.FTP_TLS(context=context)
ftp.connect('127.0.0.1', port, timeout=20)
def run(step):
    try:
        print(step())
    except ftplib.Error as error:
        print('ERR ' + str(error))
run(ftp.auth)
print(ftp.sock.version())
run(lambda: ftp.login(user, password))
for command in sys.argv[5:]:
    if command == 'CCC' and isinstance(ftp.sock, ssl.SSLSocket):
        run(ftp.ccc)
    else:
        run(lambda: ftp.sendcmd(command))
run(ftp.quit)
)";

// An ftplib session over implicit TLS.
constexpr char kImplicitScript[] = R"(
import ftplib, socket, ssl, sys
port, user, password, version = int(sys.argv[1]), sys.argv[2], sys.argv[3], sys.argv[4]
context = ssl.SSLContext(ssl.PROTOCOL_TLS_CLIENT)
context.check_hostname = False
context.verify_mode = ssl.CERT_NONE
context.minimum_version = context.maximum_version = getattr(ssl.TLSVersion, version)
ftp = ftplib.FTP_TLS(context=context)
ftp.sock = context.wrap_socket(socket.create_connection(('127.0.0.1', port), timeout=20))
ftp.af = ftp.sock.family
ftp.file = ftp.sock.makefile('r', encoding='utf-8')
print(ftp.getresp())
print(ftp.sock.version())
print(ftp.login(user, password))
print(ftp.sendcmd('PBSZ 0'))
for command in sys.argv[5:]:
    try:
        print(ftp.sendcmd(command))
    except ftplib.Error as error:
        print('ERR ' + str(error))
print(ftp.quit())
)";

// AUTH with a USER line in the same packet, then the handshake: the USER
// must not count, so the PASS that follows finds no user name.
constexpr char kDiscardScript[] = R"(
import socket, ssl, sys
port, password = int(sys.argv[1]), sys.argv[2]
context = ssl.SSLContext(ssl.PROTOCOL_TLS_CLIENT)
context.check_hostname = False
context.verify_mode = ssl.CERT_NONE
plain = socket.create_connection(('127.0.0.1', port), timeout=20)
pending = [b'']
def reply(sock):
    # One whole reply; what follows it stays for the next call.
    while True:
        lines = pending[0].split(b'\r\n')
        taken = []
        for line in lines[:-1]:
            taken.append(line)
            if len(line) > 3 and line[3:4] == b' ':
                pending[0] = b'\r\n'.join(lines[len(taken):])
                return b'\n'.join(taken).decode()
        pending[0] += sock.recv(4096)
print(reply(plain).splitlines()[-1])
plain.sendall(b'AUTH TLS\r\nUSER alice\r\n')
print(reply(plain))
secure = context.wrap_socket(plain)
secure.sendall(('PASS ' + password + '\r\n').encode())
print(reply(secure))
secure.sendall(('USER alice\r\nPASS ' + password + '\r\n').encode())
print(reply(secure))
print(reply(secure))
)";

class FtpSecurityCommandsTest : public FtpSessionFixture
{
protected:
	static void SetUpTestSuite() { ServerTlsIdentity::install(); }
	static void TearDownTestSuite() { ServerTlsIdentity::remove(); }

	std::string password() const { return convert::WideToUtf8(kPassword); }
};


TEST_F(FtpSecurityCommandsTest, ExplicitTlsLoginProtAndCccWithTls12And13)
{
	startFtp();
	for (const std::string version : {"TLSv1_2", "TLSv1_3"}) {
		const std::string output = runPython(kExplicitScript,
			{std::to_string(port), "alice", password(), version, "PBSZ 0", "PROT P", "PROT C", "PROT S", "CCC",
				"PBSZ 0", "PROT P", "AUTH TLS", "CCC"});
		const std::string shown = version == "TLSv1_2" ? "TLSv1.2" : "TLSv1.3";
		EXPECT_EQ(output,
			"234 Authentication method accepted\n" + shown
				+ "\n"
				  "230 Password Ok, User logged in\n"
				  "200 PBSZ=0\n"
				  "200 PROT P OK, data channel will be secured\n"
				  "200 Clearing data channel\n"
				  "ERR 504 PROT setting not recognized\n"
				  "200 Control channel cleared\n"
				  "ERR 533 Cannot accept PBSZ after a CCC command\n"
				  "ERR 533 Cannot change PROT level after a CCC command\n"
				  "ERR 421 The server is currently not accepting secure connections\n"
				  "ERR 533 Control connection not secured\n"
				  "221 See you\n")
			<< version;
	}
}

TEST_F(FtpSecurityCommandsTest, TheDefaultListenerRecordsHoldTlsToItsPolicy)
{
	CInterfaceOpts options;
	readListenerDefaults(options, CQuillmarConfig(), LISTENER_FTP);
	startFtp(options);
	const std::string output =
		runPython(kExplicitScript, {std::to_string(port), "alice", password(), "TLSv1_3", "PROT C", "CCC", "PROT P"});
	EXPECT_EQ(output,
		"234 Authentication method accepted\n"
		"TLSv1.3\n"
		"230 Password Ok, User logged in\n"
		"ERR 534 Clear data channel request denied for policy reasons\n"
		"ERR 534 CCC denied for policy reasons\n"
		"200 PROT P OK, data channel will be secured\n"
		"221 See you\n");
}

TEST_F(FtpSecurityCommandsTest, ImplicitFtpsLoginWithTls12And13)
{
	startFtp(CInterfaceOpts{}, true);
	for (const std::string version : {"TLSv1_2", "TLSv1_3"}) {
		const std::string output =
			runPython(kImplicitScript, {std::to_string(port), "alice", password(), version, "PROT C", "CCC", "AUTH TLS"});
		const std::string shown = version == "TLSv1_2" ? "TLSv1.2" : "TLSv1.3";
		EXPECT_EQ(output,
			"220-Quillmar test server\n220 Ready\n" + shown
				+ "\n"
				  "230 Password Ok, User logged in\n"
				  "200 PBSZ=0\n"
				  "ERR 534 Clear data channel request denied for policy reasons\n"
				  "ERR 534 CCC denied for policy reasons\n"
				  "ERR 503 Control connection already secured\n"
				  "221 See you\n")
			<< version;
	}
}

TEST_F(FtpSecurityCommandsTest, ClearTextSentWithAuthIsDiscardedWhenTlsStarts)
{
	startFtp();
	const std::string output = runPython(kDiscardScript, {std::to_string(port), password()});
	EXPECT_EQ(output,
		"220 Ready\n"
		"234 Authentication method accepted\n"
		"530 Not logged in. Username/password incorrect, user disabled, or user logged in too many times\n"
		"331 User alice, password please\n"
		"230 Password Ok, User logged in\n");
}

TEST_F(FtpSecurityCommandsTest, OpensslStartTlsFtpLogsIn)
{
	startFtp();
	tlspeer::Peer client({"s_client", "-connect", "127.0.0.1:" + std::to_string(port), "-starttls", "ftp", "-tls1_3",
							 "-quiet"},
		ServerTlsIdentity::folder() / "starttls.txt");
	client.write("USER alice\r\n");
	ASSERT_TRUE(client.waitForOutput("331 User alice, password please", 20s)) << client.output();
	client.write("PASS " + password() + "\r\n");
	EXPECT_TRUE(client.waitForOutput("230 Password Ok, User logged in", 20s)) << client.output();
	client.write("QUIT\r\n");
	EXPECT_TRUE(client.waitForOutput("221 See you", 20s)) << client.output();
}

TEST_F(FtpSecurityCommandsTest, AuthRefusals)
{
	startFtp(CInterfaceOpts{}, false, [](CQuillmarConfig& settings) {
		settings.setBool(L"general.ftp.allowUpgradeToTLS", false);
	});
	auto refused = connectClient();
	EXPECT_EQ(refused->command("AUTH TLS"),
		"534 The server is not currently allowing FTP connections to be upgraded to TLS\r\n");
	EXPECT_EQ(refused->command("USER alice"), "331 User alice, password please\r\n");

	startFtp();
	auto client = connectClient();
	EXPECT_EQ(client->command("AUTH GSSAPI"), "532 Authentication protocol unsupported\r\n");
	EXPECT_EQ(client->command("AUTH"), "532 Authentication protocol unsupported\r\n");
	EXPECT_EQ(client->command("CCC"), "530 Not logged in\r\n");
	EXPECT_EQ(client->command("USER alice"), "331 User alice, password please\r\n");
	EXPECT_EQ(client->command("PASS " + password()), "230 Password Ok, User logged in\r\n");
	EXPECT_EQ(client->command("CCC"), "533 Control connection not secured\r\n");
	// PROT P is accepted on a clear control connection.
	EXPECT_EQ(client->command("PROT p"), "200 PROT P OK, data channel will be secured\r\n");
}

TEST_F(FtpSecurityCommandsTest, AFailedHandshakeAfterAuthEndsTheSession)
{
	startFtp();
	auto client = connectClient();
	EXPECT_EQ(client->command("AUTH tls-c"), "234 Authentication method accepted\r\n");
	client->send("this is no TLS hello\r\n");
	bool closed = false;
	const std::string rest = loopback::readUntilQuiet(client->fd(), 5s, &closed);
	EXPECT_TRUE(rest.empty() || rest == "421 Unable to negotiate secure connection\r\n") << rest;
	EXPECT_TRUE(closed);
}

TEST_F(FtpSecurityCommandsTest, AnImplicitListenerSendsNothingInTheClearAndCountsTheFailure)
{
	startFtp(CInterfaceOpts{}, true);
	FtpClient client(port);
	client.send("USER alice\r\n");
	bool closed = false;
	EXPECT_EQ(loopback::readUntilQuiet(client.fd(), 5s, &closed).find("220"), std::string::npos);
	EXPECT_TRUE(closed);
	EXPECT_TRUE(eventually([&] { return net.dosReasons().size() == 1; }));
	EXPECT_EQ(net.dosReasons().front(),
		L"Unable to establish secure FTPS connection; Denial of Service (DoS) rules have triggered");
}

} // namespace
