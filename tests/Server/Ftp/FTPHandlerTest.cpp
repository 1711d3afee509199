#include "Server/Ftp/FTPHandler.h"
#include "Server/Ftp/FtpUser.h"

#include "platform/ProcessSpawn.h"
#include "platform/UniqueFd.h"
#include "shared/Common/CharConvert.h"
#include "shared/Common/QuillmarConfig.h"
#include "shared/Net/GlobalSslContexts.h"
#include "shared/Security/SSLUtils.h"
#include "shared/Security/SslSettings.h"
#include "tests/Server/ListenerRig.h"
#include "tests/Server/ServerTlsIdentity.h"
#include "tests/shared/Net/TlsPeer.h"

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <string>
#include <vector>

namespace {

using namespace std::chrono_literals;

const std::string kGreeting = "220-Welcome to Quillmar FTP Server\r\n220 Created by Tamberly Software\r\n";
const std::string kLimitReply = "421 Max connections reached. Try again later.\r\n";
const std::string kLoginsReply = "421 Not currently accepting logins at this address. Try back later.\r\n";

class FTPHandlerTest : public ::testing::Test
{
protected:
	std::shared_ptr<CFtpHandler> startFtp(const CInterfaceOpts& options, bool implicitTls = false, unsigned id = 1) {
		auto handler = std::make_shared<CFtpHandler>(static_cast<std::int32_t>(id), CIPAddress(L"127.0.0.1"), 0,
			implicitTls, rig.services, nullptr);
		handler->updateListenerOptions(options);
		port = rig.listen(handler, id);
		return handler;
	}

	platform::UniqueFd connect(const char* from = nullptr) {
		return platform::UniqueFd(loopback::connectClient(port, from));
	}

	listenerrig::Rig rig;
	unsigned port = 0;
};

TEST_F(FTPHandlerTest, SessionsOptionsComeFromTheListenerAndTheSettings) {
	CFtpHandler handler(1, CIPAddress(L"0.0.0.0"), 21, false, rig.services, nullptr);
	CQuillmarConfig configuration;
	configuration.setBool(L"general.ftp.modez.enable", true);
	configuration.setBool(L"general.ftp.modez.disableForLocal", true);
	configuration.setBool(L"general.denyFXP", true);
	configuration.setUInt(L"general.sendBuffers", 8192);
	handler.updateSettings(configuration);
	CInterfaceOpts options;
	options.port = 21;
	options.passiveAddress = L"203.0.113.1";
	options.setFlag(InterfaceOptionFlag::requiresSessionReuse, true);

	CFtpSessionOptions local;
	handler.applySessionOptions(local, options, CIPAddress(L"192.168.1.10"));
	EXPECT_EQ(local.activeDataPort, 20);
	EXPECT_EQ(local.passiveAddress, L"203.0.113.1");
	EXPECT_TRUE(local.requireSessionReuse);
	EXPECT_EQ(local.tlsSessionLifetime, 7200);
	EXPECT_FALSE(local.modeZ);
	EXPECT_TRUE(local.denyFxp);
	EXPECT_EQ(local.sendBufferSize, 8192u);
	EXPECT_FALSE(local.implicitTls);

	CFtpSessionOptions remote;
	handler.applySessionOptions(remote, options, CIPAddress(L"8.8.8.8"));
	EXPECT_TRUE(remote.modeZ);

	configuration.setBool(L"general.ftp.modez.disableForLocal", false);
	handler.updateSettings(configuration);
	handler.applySessionOptions(local, options, CIPAddress(L"192.168.1.10"));
	EXPECT_TRUE(local.modeZ);
	// A running session keeps what it was given.
	EXPECT_TRUE(remote.denyFxp);

	CFtpHandler implicit(2, CIPAddress(L"0.0.0.0"), 990, true, rig.services, nullptr);
	CFtpSessionOptions secured;
	implicit.applySessionOptions(secured, CInterfaceOpts{}, CIPAddress(L"8.8.8.8"));
	EXPECT_TRUE(secured.implicitTls);
	EXPECT_TRUE(secured.controlSecured);
	EXPECT_TRUE(secured.dataProtection);
	EXPECT_TRUE(secured.requireSecureControl);
	EXPECT_TRUE(secured.requireSecureData);
}

TEST_F(FTPHandlerTest, TheConnectionLimitPlusOneGetsTheConfiguredReply) {
	CInterfaceOpts options;
	options.connectionLimit = 2;
	startFtp(options);
	platform::UniqueFd first = connect();
	platform::UniqueFd second = connect();
	EXPECT_EQ(loopback::readAtLeast(first.get(), kGreeting.size(), 5s), kGreeting);
	EXPECT_EQ(loopback::readAtLeast(second.get(), kGreeting.size(), 5s), kGreeting);

	// Python's ftplib as the third client: it reads the refusal as the
	// server's greeting.
	const std::string script =
		"import ftplib, sys\n"
		"try:\n"
		"    ftplib.FTP().connect('127.0.0.1', int(sys.argv[1]), timeout=10)\n"
		"    print('CONNECTED')\n"
		"except ftplib.error_temp as e:\n"
		"    print('REFUSED ' + str(e))\n";
	int exitCode = -1;
	std::string output;
	platform::runProgram({"/usr/bin/python3", "-c", script, std::to_string(port)}, exitCode, &output);
	EXPECT_EQ(output, "REFUSED 421 Max connections reached. Try again later.\n");

	platform::UniqueFd fourth = connect();
	bool closed = false;
	EXPECT_EQ(loopback::readUntilQuiet(fourth.get(), 4s, &closed), kLimitReply);
	EXPECT_TRUE(closed);
	EXPECT_EQ(rig.services.getCurrentConnectionCount(1), 2u);
}

TEST_F(FTPHandlerTest, DisabledLoginsGetTheirReply) {
	CInterfaceOpts options;
	options.setFlag(InterfaceOptionFlag::allowLogin, false);
	startFtp(options);
	platform::UniqueFd client = connect();
	bool closed = false;
	EXPECT_EQ(loopback::readUntilQuiet(client.get(), 4s, &closed), kLoginsReply);
	EXPECT_TRUE(closed);
}

TEST_F(FTPHandlerTest, ADenyListedAddressIsClosedWithoutAReply) {
	rig.services.accessManager.addAddress(CIPAddress(L"127.0.0.2"), false);
	startFtp(CInterfaceOpts{});
	platform::UniqueFd blocked = connect("127.0.0.2");
	ASSERT_TRUE(blocked.valid());
	bool closed = false;
	EXPECT_EQ(loopback::readUntilQuiet(blocked.get(), 4s, &closed), "");
	EXPECT_TRUE(closed);
	platform::UniqueFd allowed = connect("127.0.0.1");
	EXPECT_EQ(loopback::readAtLeast(allowed.get(), kGreeting.size(), 5s), kGreeting);
}

TEST_F(FTPHandlerTest, RepeatedLoginFailuresBlockTheAddress) {
	rig.services.abuseMonitor.setEnabled(true);
	rig.services.abuseMonitor.setMaxFailedLogins(3);
	rig.services.abuseMonitor.setResetMinutes(10);
	rig.services.abuseMonitor.setBlockTime(30);
	startFtp(CInterfaceOpts{});
	platform::UniqueFd before = connect("127.0.0.2");
	EXPECT_EQ(loopback::readAtLeast(before.get(), kGreeting.size(), 5s), kGreeting);

	bool blocked = false;
	for (int attempt = 0; attempt < 5 && !blocked; ++attempt)
		blocked = rig.services.isAutoBlocked(CIPAddress(L"127.0.0.2"), L"mallory", false, L"Invalid password");
	ASSERT_TRUE(blocked);

	platform::UniqueFd after = connect("127.0.0.2");
	bool closed = false;
	EXPECT_EQ(loopback::readUntilQuiet(after.get(), 4s, &closed), "");
	EXPECT_TRUE(closed);
	platform::UniqueFd other = connect("127.0.0.3");
	EXPECT_EQ(loopback::readAtLeast(other.get(), kGreeting.size(), 5s), kGreeting);
}

TEST_F(FTPHandlerTest, AStopEndsEverySessionWithinSeconds) {
	startFtp(CInterfaceOpts{});
	std::vector<platform::UniqueFd> clients;
	for (int i = 0; i < 40; ++i) {
		clients.push_back(connect());
		ASSERT_EQ(loopback::readAtLeast(clients.back().get(), kGreeting.size(), 5s), kGreeting) << i;
	}
	EXPECT_EQ(rig.services.manager.size(), 40u);
	const auto started = std::chrono::steady_clock::now();
	rig.stop();
	EXPECT_LT(std::chrono::steady_clock::now() - started, 5s);
	for (const auto& client : clients)
		EXPECT_TRUE(loopback::waitForClose(client.get(), 1s));
	EXPECT_EQ(rig.services.manager.size(), 0u);
}

class ImplicitFtpsTest : public FTPHandlerTest
{
protected:
	static void SetUpTestSuite() { ServerTlsIdentity::install(); }
	static void TearDownTestSuite() { ServerTlsIdentity::remove(); }
};


TEST_F(ImplicitFtpsTest, AClientThatSpeaksTlsIsGreetedOverTls) {
	startFtp(CInterfaceOpts{}, true);
	tlspeer::Peer client({"s_client", "-connect", "127.0.0.1:" + std::to_string(port), "-quiet"},
		ServerTlsIdentity::folder() / "client.txt");
	EXPECT_TRUE(client.waitForOutput("220 Created by Tamberly Software", 10s)) << client.output();
}

TEST_F(ImplicitFtpsTest, AClientThatDoesNotSpeakTlsIsRefused) {
	startFtp(CInterfaceOpts{}, true);
	platform::UniqueFd client = connect();
	const std::string command = "USER anonymous\r\n";
	ASSERT_EQ(::send(client.get(), command.data(), command.size(), MSG_NOSIGNAL), static_cast<ssize_t>(command.size()));
	bool closed = false;
	const std::string received = loopback::readUntilQuiet(client.get(), 4s, &closed);
	EXPECT_TRUE(closed);
	EXPECT_EQ(received.find("220"), std::string::npos);
}

TEST_F(ImplicitFtpsTest, ARefusalOnAnImplicitListenerSendsNoReply) {
	CInterfaceOpts options;
	options.connectionLimit = 0;
	startFtp(options, true);
	platform::UniqueFd client = connect();
	bool closed = false;
	EXPECT_EQ(loopback::readUntilQuiet(client.get(), 4s, &closed), "");
	EXPECT_TRUE(closed);
}

} // namespace
