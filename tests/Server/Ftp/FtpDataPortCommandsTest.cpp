// PASV, EPSV, PORT and EPRT over a real session: passive listeners on
// ports of the configured range, the announced address, and the FXP and
// reserved-port checks of active endpoints.

#include "tests/Server/Ftp/FtpTestSupport.h"

#include "tests/Server/Ftp/FtpDataConnectionTestSupport.h"

#include <netinet/in.h>

#include <cstdio>

namespace {

using namespace ftptest;

// A socket listening on 127.0.0.1 at the port; invalid when it is taken.
platform::UniqueFd listenOn(unsigned port)
{
	platform::UniqueFd fd(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
	sockaddr_in address{};
	address.sin_family = AF_INET;
	address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
	address.sin_port = htons(static_cast<std::uint16_t>(port));
	if (::bind(fd.get(), reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || ::listen(fd.get(), 4) != 0)
		return platform::UniqueFd();
	return fd;
}

// Holds `count` consecutive ports; the first of them.
unsigned holdConsecutivePorts(std::vector<platform::UniqueFd>& held, unsigned count)
{
	for (int attempt = 0; attempt < 100; ++attempt) {
		held.clear();
		held.push_back(listenOn(0));
		const unsigned first = dataconntest::localPort(held.front().get());
		if (first + count > 65535)
			continue;
		for (unsigned next = first + 1; next < first + count; ++next) {
			held.push_back(listenOn(next));
			if (!held.back().valid())
				break;
		}
		if (held.size() == count && held.back().valid())
			return first;
	}
	ADD_FAILURE() << "no run of free ports";
	return 0;
}

// A free port with room above it for a passive range.
unsigned freePortBase()
{
	platform::UniqueFd probe = listenOn(0);
	const unsigned port = dataconntest::localPort(probe.get());
	return port + 50 > 65535 ? port - 100 : port;
}

struct PassiveReply
{
	std::string address;
	unsigned port = 0;
};

PassiveReply parsePasv(const std::string& reply)
{
	unsigned parts[6] = {};
	char end[4] = {};
	if (std::sscanf(reply.c_str(), "227 Entering Passive Mode (%u,%u,%u,%u,%u,%u%3s", &parts[0], &parts[1], &parts[2],
			&parts[3], &parts[4], &parts[5], end)
			!= 7
		|| std::string(end) != ")")
		return {};
	return {std::to_string(parts[0]) + "." + std::to_string(parts[1]) + "." + std::to_string(parts[2]) + "."
			+ std::to_string(parts[3]),
		parts[4] * 256 + parts[5]};
}

unsigned parseEpsv(const std::string& reply)
{
	unsigned port = 0;
	char end[4] = {};
	if (std::sscanf(reply.c_str(), "229 Entering Extended Passive Mode (|||%u%3s", &port, end) != 2
		|| std::string(end) != "|)")
		return 0;
	return port;
}

class FtpDataPortCommandsTest : public FtpSessionFixture
{
};

TEST_F(FtpDataPortCommandsTest, PassiveListenersUsePortsOfTheConfiguredRange)
{
	const unsigned first = freePortBase();
	const unsigned last = first + 30;
	net.setPassiveRange(static_cast<std::int32_t>(first), static_cast<std::int32_t>(last));
	startFtp();
	auto client = loggedInClient();

	std::vector<unsigned> ports;
	for (const char* verb : {"PASV", "P@SV", "EPSV", "EPSV 2", "EPSV 1"}) {
		const std::string reply = client->command(verb);
		const bool extended = std::string(verb).rfind("EPSV", 0) == 0;
		const unsigned port = extended ? parseEpsv(reply) : parsePasv(reply).port;
		if (!extended) {
			EXPECT_EQ(parsePasv(reply).address, "127.0.0.1") << reply;
		}
		EXPECT_GE(port, first) << verb << ": " << reply;
		EXPECT_LE(port, last) << verb << ": " << reply;
		// The announced port accepts a connection.
		platform::UniqueFd data(loopback::connectClient(port));
		EXPECT_TRUE(data.valid()) << verb;
		ports.push_back(port);
	}
	// Each command takes the next port and closes the listener before it.
	for (std::size_t i = 1; i < ports.size(); ++i)
		EXPECT_NE(ports[i], ports[i - 1]);
	EXPECT_FALSE(platform::UniqueFd(loopback::connectClient(ports.front())).valid());
	// Passive mode keeps PORT and EPRT usable.
	EXPECT_EQ(client->command("PORT 127,0,0,1,4,1"), "200 Port command received\r\n");
}

TEST_F(FtpDataPortCommandsTest, PasvAndEpsvSkipTakenPortsAndGiveUpAfterFive)
{
	std::vector<platform::UniqueFd> held;
	const unsigned first = holdConsecutivePorts(held, 5);
	ASSERT_NE(first, 0u);
	net.setPassiveRange(static_cast<std::int32_t>(first), static_cast<std::int32_t>(first + 4));
	startFtp();
	auto client = loggedInClient();
	EXPECT_EQ(client->command("PASV"), "421 PASV command failed\r\n");
	EXPECT_EQ(client->command("EPSV"), "421 EPSV command failed\r\n");
	// Once a port is free again, PASV finds it.
	held.pop_back();
	const PassiveReply reply = parsePasv(client->command("PASV"));
	EXPECT_EQ(reply.port, first + 4);
}

// RFC 2428: EPSV with a network protocol the server does not offer
// answers 522 naming those it does; after EPSV ALL the client may set up
// data connections only with EPSV.
TEST_F(FtpDataPortCommandsTest, EpsvProtocolsAndEpsvAll)
{
	const unsigned first = freePortBase();
	net.setPassiveRange(static_cast<std::int32_t>(first), static_cast<std::int32_t>(first + 30));
	startFtp();
	auto client = loggedInClient();
	EXPECT_EQ(client->command("EPSV 3"), "522 Network protocol not supported, use (1,2)\r\n");
	EXPECT_EQ(client->command("EPSV 12"), "522 Network protocol not supported, use (1,2)\r\n");
	EXPECT_EQ(client->command("EPSV ipv4"), "501 Syntax error in parameters or arguments\r\n");
	// Before EPSV ALL every data-port command works.
	EXPECT_EQ(client->command("PORT 127,0,0,1,4,1"), "200 Port command received\r\n");
	EXPECT_NE(parsePasv(client->command("PASV")).port, 0u);

	EXPECT_NE(parseEpsv(client->command("epsv all")), 0u);
	struct Case
	{
		const char* command;
		const char* reply;
	};
	const Case refused[] = {
		{"PORT 127,0,0,1,4,1", "503 PORT not allowed after EPSV ALL\r\n"},
		{"EPRT |1|127.0.0.1|5000|", "503 EPRT not allowed after EPSV ALL\r\n"},
		{"PASV", "503 PASV not allowed after EPSV ALL\r\n"},
		{"P@SV", "503 P@SV not allowed after EPSV ALL\r\n"},
	};
	for (const Case& c : refused)
		EXPECT_EQ(client->command(c.command), c.reply) << c.command;
	// EPSV itself goes on working, and a data connection still opens.
	for (const char* command : {"EPSV", "EPSV 1", "EPSV ALL"}) {
		const unsigned port = parseEpsv(client->command(command));
		EXPECT_GE(port, first) << command;
		EXPECT_TRUE(platform::UniqueFd(loopback::connectClient(port)).valid()) << command;
	}
	// A new login does not lift it: it holds for the connection.
	EXPECT_EQ(client->command("USER alice"), "331 User alice, password please\r\n");
	EXPECT_EQ(client->command("PASS " + convert::WideToUtf8(kPassword)), "230 Password Ok, User logged in\r\n");
	EXPECT_EQ(client->command("PASV"), "503 PASV not allowed after EPSV ALL\r\n");
}

TEST_F(FtpDataPortCommandsTest, TheAnnouncedAddressFollowsTheListenersPassiveRules)
{
	const unsigned first = freePortBase();
	net.setPassiveRange(static_cast<std::int32_t>(first), static_cast<std::int32_t>(first + 30));
	struct Case
	{
		bool dontUseExternalForLocal;
		bool useLocalForPlain;
		const char* passiveAddress;
		const char* announced;
	};
	const Case cases[] = {
		{true, false, "203.0.113.5", "127.0.0.1"},  // a local client gets the local address
		{false, false, "203.0.113.5", "203.0.113.5"},
		{false, true, "203.0.113.5", "127.0.0.1"},  // plain FTP gets the local address
		{false, false, "", "127.0.0.1"},            // no passive address
		{false, false, "0.0.0.0", "127.0.0.1"},     // the stored form of no address
	};
	for (const Case& c : cases) {
		CInterfaceOpts options;
		options.setFlag(InterfaceOptionFlag::passiveDontUseExternalIPForLocal, c.dontUseExternalForLocal);
		options.setFlag(InterfaceOptionFlag::passiveUseLocalIPForPlainFTP, c.useLocalForPlain);
		options.passiveAddress = convert::Utf8ToWide(c.passiveAddress);
		startFtp(options);
		auto client = loggedInClient();
		const std::string reply = client->command("PASV");
		const PassiveReply parsed = parsePasv(reply);
		EXPECT_EQ(parsed.address, c.announced) << c.passiveAddress << " " << reply;
		char expected[64];
		std::snprintf(expected, sizeof expected, ",%u,%u)", parsed.port / 256, parsed.port % 256);
		EXPECT_NE(reply.find(expected), std::string::npos) << reply;
	}
}

struct EndpointCase
{
	const char* command;
	const char* whenDenied;  // the server's defaults: FXP and reserved ports denied
	const char* whenAllowed; // both allowed
};

const EndpointCase kEndpointCases[] = {
	{"PORT 127,0,0,1,4,1", "200 Port command received\r\n", "200 Port command received\r\n"},
	{"PORT 383,0,0,1,4,1", "200 Port command received\r\n", "200 Port command received\r\n"},
	{"PORT 127,0,0,1,4,0", "500 Port command invalid\r\n", "200 Port command received\r\n"},
	{"PORT 127,0,0,1,0,21", "500 Port command invalid\r\n", "200 Port command received\r\n"},
	{"PORT 10,0,0,1,4,1", "500 Port command invalid\r\n", "200 Port command received\r\n"},
	{"PORT 127,0,0,1,4", "500 Port command invalid\r\n", "500 Port command invalid\r\n"},
	{"EPRT |1|127.0.0.1|5000|", "200 EPRT command okay\r\n", "200 EPRT command okay\r\n"},
	{"EPRT |1|127.0.0.1|21|", "501 Requested endpoint failed security check\r\n", "200 EPRT command okay\r\n"},
	{"EPRT |2|::1|5000|", "501 Requested endpoint failed security check\r\n", "200 EPRT command okay\r\n"},
	{"EPRT |1|192.0.2.9%eth0|5000|", "501 Requested endpoint failed security check\r\n", "200 EPRT command okay\r\n"},
	{"EPRT |3|10.0.0.1|5000|", "522 Network protocol is unsupported (1,2)\r\n",
		"522 Network protocol is unsupported (1,2)\r\n"},
	{"EPRT |1|10.0.0.1|", "501 Syntax error in parameters or arguments\r\n",
		"501 Syntax error in parameters or arguments\r\n"},
	// A port beyond the TCP range would wrap past the reserved-port check.
	{"EPRT |1|127.0.0.1|65557|", "501 Syntax error in parameters or arguments\r\n",
		"501 Syntax error in parameters or arguments\r\n"},
	{"EPRT |1|not-an-address|5000|", "501 Syntax error in parameters or arguments\r\n",
		"501 Syntax error in parameters or arguments\r\n"},
};

TEST_F(FtpDataPortCommandsTest, ActiveEndpointsPassTheFxpAndReservedPortChecks)
{
	startFtp();
	auto denied = loggedInClient();
	for (const EndpointCase& c : kEndpointCases)
		EXPECT_EQ(denied->command(c.command), c.whenDenied) << c.command;

	startFtp(CInterfaceOpts{}, false, [](CQuillmarConfig& settings) {
		settings.setBool(L"general.denyFXP", false);
		settings.setBool(L"general.denyReservedPorts", false);
	});
	auto allowed = loggedInClient();
	for (const EndpointCase& c : kEndpointCases)
		EXPECT_EQ(allowed->command(c.command), c.whenAllowed) << c.command;
}

TEST_F(FtpDataPortCommandsTest, DataPortCommandsNeedALogin)
{
	startFtp();
	auto client = connectClient();
	for (const char* command : {"PASV", "EPSV", "PORT 127,0,0,1,4,1", "EPRT |1|127.0.0.1|5000|"})
		EXPECT_EQ(client->command(command), "530 Not logged in\r\n") << command;
}

} // namespace
