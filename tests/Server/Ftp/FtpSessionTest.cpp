// The FTP control session end to end over loopback: welcome, gates,
// login, pipelined commands, password masking, character sets, session
// reset, QUIT and the end of a session.

#include "tests/Server/Ftp/FtpTestSupport.h"

#include "Server/Ftp/FtpClientCommand.h"
#include "shared/Net/GlobalSslContexts.h"
#include "tests/shared/Common/LogTestAppender.h"

#include <fcntl.h>

#include <algorithm>

namespace {

using namespace ftptest;

class FtpSessionTest : public FtpSessionFixture
{
};

TEST_F(FtpSessionTest, TheTableHoldsEveryVerbOnce)
{
	// 54 commands, P@SV, the five X-forms and the three Telnet-prefixed
	// ABOR forms; registering twice adds nothing.
	CClientCommand::registerCommands();
	CClientCommand::registerCommands();
	EXPECT_EQ(CClientCommand::size(), 63u);
}

TEST_F(FtpSessionTest, GatesBeforeLoginAndUnknownVerbsAfterIt)
{
	startFtp();
	auto client = connectClient();
	EXPECT_EQ(client->command("NOOP"), "530 Not logged in\r\n");
	EXPECT_EQ(client->command(""), "530 Not logged in\r\n");
	EXPECT_EQ(client->command("ADAT"), "530 Not logged in\r\n");
	// Allowed before login.
	const std::string features = client->command("FEAT");
	EXPECT_EQ(features.rfind("211- Additional features supported include:\r\n", 0), 0u) << features;
	EXPECT_NE(features.find("\r\n MLST Type*;"), std::string::npos) << features;
	EXPECT_EQ(features.substr(features.size() - 9), "211 End\r\n");
	EXPECT_EQ(client->command("HELP RETR"), "214 No help available for that command\r\n");
	EXPECT_EQ(client->command("HOST example.com"), "502 This server does not support the HOST command\r\n");
	EXPECT_EQ(client->command("opts utf8 on"), "200 UTF8 support on\r\n");

	// A lower-case verb reaches its handler.
	EXPECT_EQ(client->command("user alice"), "331 User alice, password please\r\n");
	EXPECT_EQ(client->command("PASS " + convert::WideToUtf8(kPassword)), "230 Password Ok, User logged in\r\n");
	EXPECT_EQ(client->command(""), "502 Unrecognized or unsupported command\r\n");
	EXPECT_EQ(client->command("XYZZY now"), "502 Unrecognized or unsupported command\r\n");
	EXPECT_EQ(client->command("\xEF\xBF\xBD" "ABOR"), "502 Unrecognized or unsupported command\r\n");
	EXPECT_EQ(client->command("ACCT x"), "526 Account command unsupported\r\n");
	EXPECT_EQ(client->command("ADAT x"), "503 AUTH command not received\r\n");
}

TEST_F(FtpSessionTest, LoginRepliesAndSessionEvents)
{
	startFtp();
	auto client = connectClient();
	// An unknown name gets the same reply as a known one.
	EXPECT_EQ(client->command("USER nobody"), "331 User nobody, password please\r\n");
	const auto before = std::chrono::steady_clock::now();
	EXPECT_EQ(client->command("PASS wrong"),
		"530 Not logged in. Username/password incorrect, user disabled, or user logged in too many times\r\n");
	EXPECT_GE(std::chrono::steady_clock::now() - before, 2900ms);

	EXPECT_EQ(client->command("USER alice"), "331 User alice, password please\r\n");
	EXPECT_EQ(client->command("PASS wrong"),
		"530 Not logged in. Username/password incorrect, user disabled, or user logged in too many times\r\n");
	// The refused name is forgotten: a PASS alone logs nobody in.
	EXPECT_EQ(client->command("PASS " + convert::WideToUtf8(kPassword)).substr(0, 4), "530 ");

	EXPECT_EQ(client->command("USER alice"), "331 User alice, password please\r\n");
	EXPECT_EQ(client->command("PASS " + convert::WideToUtf8(kPassword)), "230 Password Ok, User logged in\r\n");
	EXPECT_EQ(client->command("QUIT"), kGoodbye);
	EXPECT_TRUE(client->closedWithin(5s));

	// Failed logins (1) are reported as well; the logged-in user leaves (2).
	EXPECT_TRUE(eventually([&] { return net.sessionEvents().size() == 5; }));
	const std::vector<std::pair<std::int32_t, std::wstring>> expected{
		{1, L""}, {1, L""}, {1, L""}, {0, kUser}, {2, kUser}};
	EXPECT_EQ(net.sessionEvents(), expected);
	// A session that tried to log in is no denial-of-service suspect.
	EXPECT_TRUE(net.dosReasons().empty());
}

TEST_F(FtpSessionTest, CommandsSentTogetherAreAllAnsweredInOrder)
{
	startFtp();
	auto client = connectClient();
	client->send("USER alice\r\nPASS " + convert::WideToUtf8(kPassword)
		+ "\r\nOPTS HASH sha-512\r\nOPTS HASH\r\nLANG en-US\r\nLANG fr\r\nOPTS MODE Z LEVEL 5\r\nCSID Name=Probe; "
		  "Version=2.1\r\nBOGUS\r\nCLNT filezilla 3\r\n");
	EXPECT_EQ(client->reply(), "331 User alice, password please\r\n");
	EXPECT_EQ(client->reply(), "230 Password Ok, User logged in\r\n");
	EXPECT_EQ(client->reply(), "200 SHA-512\r\n");
	EXPECT_EQ(client->reply(), "200 SHA-512\r\n");
	EXPECT_EQ(client->reply(), "200 EN\r\n");
	EXPECT_EQ(client->reply(), "501 Unsupported feature\r\n");
	EXPECT_EQ(client->reply(), "200 MODE Z LEVEL set to 5.\r\n");
	EXPECT_EQ(client->reply().rfind("200 Name=Quillmar FTP Server; Version=", 0), 0u);
	EXPECT_EQ(client->reply(), "502 Unrecognized or unsupported command\r\n");
	EXPECT_EQ(client->reply(), "200 Command okay\r\n");
	// A line split over two writes is joined.
	client->send("OPTS HA");
	std::this_thread::sleep_for(200ms);
	client->send("SH\r");
	std::this_thread::sleep_for(200ms);
	client->send("\n");
	EXPECT_EQ(client->reply(), "200 SHA-512\r\n");
}

TEST_F(FtpSessionTest, OptsLangAndCsidCases)
{
	startFtp();
	auto client = loggedInClient();
	struct Case
	{
		const char* command;
		const char* reply;
	};
	const Case cases[] = {
		{"OPTS", "501 Unsupported feature\r\n"},
		{"OPTS UTF8", "501 Unsupported feature\r\n"},
		{"OPTS HASH", "200 SHA-1\r\n"},
		{"OPTS HASH md5", "200 MD5\r\n"},
		{"OPTS HASH CRC", "501 Unknown algorithm, current selection not changed\r\n"},
		{"OPTS HASH", "200 MD5\r\n"},
		{"OPTS MODE Z LEVEL", "501 Unsupported feature\r\n"},
		{"OPTS MODE Z LEVEL 9", "200 MODE Z LEVEL set to 9.\r\n"},
		{"OPTS MODE Z LEVEL 99", "501 Unsupported feature\r\n"},
		{"OPTS MODE Z BLOCKSIZE 1024", "501 MODE Z BLOCKSIZE is not available.\r\n"},
		{"OPTS MLST size", "200 MLST OPTS Size;\r\n"},
		{"LANG", "501 Unsupported feature\r\n"},
		{"LANG en", "200 EN\r\n"},
		{"LANG FR", "501 Unsupported feature\r\n"},
		{"REIN", "220 User information flushed\r\n"},
		{"OPTS HASH", "530 Not logged in\r\n"},
	};
	for (const Case& c : cases)
		EXPECT_EQ(client->command(c.command), c.reply) << c.command;
}

// The examples of RFC 3659 section 7.9 with this server's facts: OPTS MLST
// selects the facts it knows, ignores the others, answers with the facts
// now selected, refuses a list with a blank in it without changing the
// selection, and FEAT marks the selected facts.
TEST_F(FtpSessionTest, OptsMlstSelectsFactsAndFeatMarksThem)
{
	startFtp();
	auto client = loggedInClient();
	const auto mlstFeature = [&] {
		const std::string features = client->command("FEAT");
		const std::size_t start = features.find("\r\n MLST ");
		return start == std::string::npos ? features
										  : features.substr(start + 2, features.find("\r\n", start + 2) - start - 2);
	};
	EXPECT_EQ(mlstFeature(), " MLST Type*;Size*;Modify*;Create*;Perm*;");
	struct Case
	{
		const char* command;
		const char* reply;
		const char* feature;
	};
	const Case cases[] = {
		{"OptS Mlst Type;UNIX.mode;Perm;", "200 MLST OPTS Type;Perm;\r\n", " MLST Type*;Size;Modify;Create;Perm*;"},
		{"opts MLst lang;type;charset;create;", "200 MLST OPTS Type;Create;\r\n",
			" MLST Type*;Size;Modify;Create*;Perm;"},
		{"OPTS mlst size;frogs;", "200 MLST OPTS Size;\r\n", " MLST Type;Size*;Modify;Create;Perm;"},
		{"opts MLst unique type;", "501 Invalid MLST options\r\n", " MLST Type;Size*;Modify;Create;Perm;"},
		{"Opts MLST", "200 MLST OPTS\r\n", " MLST Type;Size;Modify;Create;Perm;"},
		{"OPTS mlst unique;size;", "200 MLST OPTS Size;\r\n", " MLST Type;Size*;Modify;Create;Perm;"},
		{"OPTS mlst fish;cakes;", "200 MLST OPTS\r\n", " MLST Type;Size;Modify;Create;Perm;"},
		{"OPTS MLST modify;perm;TYPE", "200 MLST OPTS Type;Modify;Perm;\r\n", " MLST Type*;Size;Modify*;Create;Perm*;"},
		// Owner facts are not offered while the server does not look owners up.
		{"OPTS MLST UNIX.owner;UNIX.group;size;", "200 MLST OPTS Size;\r\n", " MLST Type;Size*;Modify;Create;Perm;"},
	};
	for (const Case& c : cases) {
		SCOPED_TRACE(c.command);
		EXPECT_EQ(client->command(c.command), c.reply);
		EXPECT_EQ(mlstFeature(), c.feature);
	}
	// A new login keeps the client's choice; REIN restores every fact.
	EXPECT_EQ(client->command("USER alice"), "331 User alice, password please\r\n");
	EXPECT_EQ(client->command("PASS " + convert::WideToUtf8(kPassword)), "230 Password Ok, User logged in\r\n");
	EXPECT_EQ(mlstFeature(), " MLST Type;Size*;Modify;Create;Perm;");
	EXPECT_EQ(client->command("REIN"), "220 User information flushed\r\n");
	EXPECT_EQ(mlstFeature(), " MLST Type*;Size*;Modify*;Create*;Perm*;");
}

TEST_F(FtpSessionTest, ReinLogsTheUserOutAndReportsIt)
{
	startFtp();
	auto client = loggedInClient();
	EXPECT_EQ(client->command("REIN"), "220 User information flushed\r\n");
	EXPECT_EQ(client->command("OPTS HASH"), "530 Not logged in\r\n");
	EXPECT_TRUE(eventually([&] { return net.sessionEvents().size() == 2; }));
	EXPECT_EQ(net.sessionEvents().back(), std::make_pair(std::int32_t{2}, std::wstring(kUser)));
	// USER while logged in ends that login first.
	EXPECT_EQ(client->command("USER alice"), "331 User alice, password please\r\n");
	EXPECT_EQ(client->command("PASS " + convert::WideToUtf8(kPassword)), "230 Password Ok, User logged in\r\n");
	EXPECT_EQ(client->command("USER bob"), "331 User bob, password please\r\n");
	EXPECT_TRUE(eventually([&] { return net.sessionEvents().size() == 4; }));
	EXPECT_EQ(net.sessionEvents().back(), std::make_pair(std::int32_t{2}, std::wstring(kUser)));
}

TEST_F(FtpSessionTest, PasswordsNeverReachTheLog)
{
	logtest::LogCapture capture(L"server.user.ftp", log4cxx::Level::getAll());
	startFtp();
	auto client = connectClient();
	client->send("USER alice\r\nPASS " + convert::WideToUtf8(kPassword) + "\r\nSITE PSWD Old-S3cret New-S3cret\r\n");
	EXPECT_EQ(client->reply(), "331 User alice, password please\r\n");
	EXPECT_EQ(client->reply(), "230 Password Ok, User logged in\r\n");
	client->reply();
	EXPECT_EQ(client->command("PASS WrongPa55word"),
		"530 Not logged in. Username/password incorrect, user disabled, or user logged in too many times\r\n");
	EXPECT_EQ(client->command("QUIT"), kGoodbye);
	EXPECT_TRUE(client->closedWithin(5s));
	EXPECT_TRUE(eventually([&] { return capture.contains(L"Connection terminated"); }));

	for (const std::wstring& text : capture.texts()) {
		EXPECT_EQ(text.find(kPassword), std::wstring::npos) << text;
		EXPECT_EQ(text.find(L"S3cret"), std::wstring::npos) << text;
		EXPECT_EQ(text.find(L"WrongPa55word"), std::wstring::npos) << text;
	}
	const std::vector<std::wstring> texts = capture.texts();
	const auto count = [&texts](const wchar_t* line) { return std::count(texts.begin(), texts.end(), line); };
	EXPECT_EQ(count(L"PASS ***********"), 2);
	EXPECT_EQ(count(L"SITE PSWD ***********"), 1);
	EXPECT_EQ(count(L"USER alice"), 1);
	EXPECT_EQ(count(L"230 Password Ok, User logged in"), 1);
}

TEST_F(FtpSessionTest, WithUtf8OffNamesTravelInWindows1252)
{
	startFtp();
	auto client = connectClient();
	EXPECT_EQ(client->command("USER j\xC3\xA9r\xC3\xB4me"), "331 User j\xC3\xA9r\xC3\xB4me, password please\r\n");
	EXPECT_EQ(client->command("OPTS UTF8 OFF"), "200 UTF8 support off\r\n");
	EXPECT_EQ(client->command("USER j\xE9r\xF4me \x80"), "331 User j\xE9r\xF4me \x80, password please\r\n");
	EXPECT_EQ(client->command("OPTS UTF8 ON"), "200 UTF8 support on\r\n");
	EXPECT_EQ(client->command("USER \xE2\x82\xAC"), "331 User \xE2\x82\xAC, password please\r\n");
}

TEST_F(FtpSessionTest, ASecureControlListenerAnswersOnlyTheTlsVerbsBeforeAuth)
{
	// The default listener records of FTP ask for a secure control channel.
	CInterfaceOpts options;
	readListenerDefaults(options, CQuillmarConfig(), LISTENER_FTP);
	ASSERT_TRUE(options.hasFlag(InterfaceOptionFlag::requiresSecureControl));
	ASSERT_TRUE(options.hasFlag(InterfaceOptionFlag::requiresSecureData));
	ASSERT_TRUE(options.hasFlag(InterfaceOptionFlag::requiresSessionReuse));
	clearGlobalSslContexts();
	startFtp(options);
	auto client = connectClient();
	EXPECT_EQ(client->command("USER alice"), "521 Not logged in - Secure authentication required\r\n");
	EXPECT_EQ(client->command("PASS x"), "521 Not logged in - Secure authentication required\r\n");
	EXPECT_EQ(client->command("NOOP"), "521 Not logged in - Secure authentication required\r\n");
	EXPECT_EQ(client->command("OPTS UTF8 ON"), "200 UTF8 support on\r\n");
	// FEAT tells the client what it may ask for, AUTH TLS when the server
	// has a TLS context (none here).
	const std::string features = client->command("FEAT");
	EXPECT_EQ(features.rfind("211- Additional features supported include:\r\n", 0), 0u) << features;
	EXPECT_EQ(features.find("AUTH TLS"), std::string::npos) << features;
	EXPECT_EQ(client->command("PBSZ 0"), "200 PBSZ=0\r\n");
	// No TLS context in this test: AUTH is refused and the session stays.
	EXPECT_EQ(client->command("AUTH TLS"), "421 The server is currently not accepting secure connections\r\n");
	EXPECT_EQ(client->command("QUIT"), kGoodbye);
}

TEST_F(FtpSessionTest, AnAccountThatRequiresSecureControlIsRefusedInTheClear)
{
	CUserAccount secure = makeUser(L"carol", L"An0ther-Passw0rd");
	secure.requireSecureControl.value = true;
	addUser(secure);
	CUserAccount sftpOnly = makeUser(L"dave", L"An0ther-Passw0rd");
	sftpOnly.protocols.value = PROTOCOL_SFTP;
	addUser(sftpOnly);
	startFtp();
	auto client = connectClient();
	EXPECT_EQ(client->command("USER carol"), "530 Secure connection required\r\n");
	EXPECT_EQ(client->command("PASS An0ther-Passw0rd").substr(0, 4), "530 ");
	EXPECT_EQ(client->command("USER dave"), "530 Secure connection required\r\n");
	EXPECT_EQ(client->command("PASS An0ther-Passw0rd").substr(0, 4), "530 ");
}

TEST_F(FtpSessionTest, AConnectionWithoutALoginAttemptCountsTowardDenialOfService)
{
	startFtp();
	{
		auto client = connectClient();
		EXPECT_EQ(client->command("NOOP"), "530 Not logged in\r\n");
	}
	EXPECT_TRUE(eventually([&] { return net.dosReasons().size() == 1; }));
	EXPECT_EQ(net.dosReasons().front(), L"Denial of Service (DoS) rules have triggered");
}

TEST_F(FtpSessionTest, BareLineFeedsEndLinesAndALoneCarriageReturnIsPartOfTheLine)
{
	startFtp();
	auto client = connectClient();
	// A carriage return inside a line keeps the line one command.
	EXPECT_EQ(client->command("NO\rOP"), "530 Not logged in\r\n");
	client->send("USER alice\nPASS " + convert::WideToUtf8(kPassword) + "\nOPTS HASH sha-256\n");
	EXPECT_EQ(client->reply(), "331 User alice, password please\r\n");
	EXPECT_EQ(client->reply(), "230 Password Ok, User logged in\r\n");
	EXPECT_EQ(client->reply(), "200 SHA-256\r\n");
	// The verb ends at the first space: a CR stays in it.
	EXPECT_EQ(client->command("NO\rOP"), "502 Unrecognized or unsupported command\r\n");
	EXPECT_EQ(client->command("NOOP"), "200 NOOP command received\r\n");
}

TEST_F(FtpSessionTest, AnOverlongLineEndsTheSessionWithoutAReply)
{
	startFtp();
	auto client = connectClient();
	EXPECT_EQ(client->command("NO\rOP"), "530 Not logged in\r\n");
	client->send(std::string(CFtpLineBuffer::kMaxPending, '\r') + "x");
	bool closed = false;
	EXPECT_EQ(loopback::readUntilQuiet(client->fd(), 3s, &closed), "");
	EXPECT_TRUE(closed);
}

TEST_F(FtpSessionTest, ATerminationEndsASessionWhoseClientDoesNotReadWithinSeconds)
{
	startFtp();
	auto client = connectClient();
	// Shrink the client's receive window so that the replies pile up.
	const int small = 4096;
	::setsockopt(client->fd(), SOL_SOCKET, SO_RCVBUF, &small, sizeof small);
	::fcntl(client->fd(), F_SETFL, ::fcntl(client->fd(), F_GETFL) | O_NONBLOCK);
	const std::string burst = [] {
		std::string lines;
		for (int i = 0; i < 2000; ++i)
			lines += "NOOP\r\n";
		return lines;
	}();
	// Write until the server stops reading (it is stuck sending replies).
	const auto writeEnd = std::chrono::steady_clock::now() + 20s;
	int stalls = 0;
	while (stalls < 20 && std::chrono::steady_clock::now() < writeEnd) {
		const ssize_t written = ::send(client->fd(), burst.data(), burst.size(), MSG_NOSIGNAL);
		if (written < 0) {
			++stalls;
			std::this_thread::sleep_for(50ms);
		} else {
			stalls = 0;
		}
	}
	ASSERT_EQ(stalls, 20) << "the server kept reading";

	std::vector<CConnectedUser> sessions;
	rig.services.manager.getConnectionList(sessions);
	ASSERT_EQ(sessions.size(), 1u);
	const auto started = std::chrono::steady_clock::now();
	ASSERT_TRUE(rig.services.manager.shutdownConnection(sessions.front().id));
	EXPECT_TRUE(eventually([&] { return net.dosReasons().size() == 1; }, 10s));
	EXPECT_LT(std::chrono::steady_clock::now() - started, 5s);
}

} // namespace
