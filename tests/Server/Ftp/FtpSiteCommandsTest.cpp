// The FTP information and SITE commands over a real FTP listener with the
// real login pipeline: SYST, NOOP, STAT, FEAT (by the settings and the
// server's TLS context), HELP, SITE with its sub-commands, SITE ZONE in
// several time zones, SITE PSWD end to end (the new password logs in, the
// old one no longer does; refusals carry the server's reason; passwords
// stay out of the logs) and SITE UTIME on real files.

#include "Server/Ftp/FtpClientCommand.h"
#include "Server/PasswordChange.h"
#include "tests/Server/Ftp/FtpTestSupport.h"
#include "tests/Server/ServerTlsIdentity.h"
#include "tests/shared/Common/LogTestAppender.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace {

using namespace ftptest;

// The server side of a password change: the real change over the
// fixture's stores.
class PasswordNetServices : public FtpNetServices {
public:
	bool changePassword(const std::wstring& userName, const std::wstring& oldPassword,
		const std::wstring& newPassword, bool administratorReset, bool sendNotification, bool requireChange,
		std::wstring& message) override {
		std::uint16_t options = 0;
		options |= administratorReset ? PasswordChangeOption::adminPasswordReset : 0;
		options |= sendNotification ? PasswordChangeOption::sendEmailNotification : 0;
		options |= requireChange ? PasswordChangeOption::requireUserChangePassword : 0;
		lastOptions.store(options);
		auto [changed, text] = change->changePassword(userName, L"", oldPassword, newPassword, options);
		message = text;
		return changed;
	}
	std::optional<CPasswordChange> change;
	std::atomic<std::uint16_t> lastOptions{0};
};

class FtpSiteCommandsTest : public FtpSessionFixture {
protected:
	static void SetUpTestSuite() { ServerTlsIdentity::install(); }
	static void TearDownTestSuite() { ServerTlsIdentity::remove(); }

	void SetUp() override {
		FtpSessionFixture::SetUp();
		CPasswordChange::Services services;
		services.authentication = &service;
		services.users = &users;
		services.groups = &groups;
		services.policy = [] { return CPasswordPolicy{}; };
		services.saveUsers = [] { return true; };
		passwordNet.change.emplace(std::move(services));
		policy.setServices(nullptr, &passwordNet, &authentication);
		std::filesystem::create_directories(homeDir());
	}

	std::filesystem::path homeDir() const { return std::filesystem::path(testsupport::StateDirTest::stateDir()) / "home"; }

	PasswordNetServices passwordNet;
};

TEST_F(FtpSiteCommandsTest, FixedAndSimpleReplies)
{
	const std::filesystem::path file = homeDir() / "file.txt";
	std::ofstream(file) << "text";
	std::filesystem::permissions(file, std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
	startFtp();
	auto client = loggedInClient();
	const std::vector<std::pair<std::string, std::string>> cases{
		{"SYST", "215 UNIX Type: L8\r\n"},
		{"NOOP", "200 NOOP command received\r\n"},
		{"STAT", "211- Server status:\r\n Logged in as user 'alice'\r\n211 End of status\r\n"},
		{"STAT /docs", "211- Server status:\r\n Logged in as user 'alice'\r\n211 End of status\r\n"},
		{"HELP size", "214 SIZE <sp> pathname\r\n"},
		{"HELP Size", "214 SIZE <sp> pathname\r\n"},
		{"HELP UTIME",
			"214- UTIME <sp> YYYYMMDDhhmm[ss] <sp> path\r\n"
			" UTIME path <sp> YYYYMMDDhhmm[ss] <sp> YYYYMMDDhhmm[ss] <sp> YYYYMMDDhhmm[ss] <sp> UTC\r\n214 End\r\n"},
		{"HELP mdtm", "214- MDTM <sp> YYYYMMDDhhmm[ss] <sp> path\r\n MDTM path\r\n214 End\r\n"},
		{"HELP RETR", "214 No help available for that command\r\n"},
		{"HELP USER", "214 No help available for that command\r\n"},
		{"HELP P@SV", "214 No help available for that command\r\n"},
		{"HELP retr", "502 Unknown command retr\r\n"},
		{"HELP FROB", "502 Unknown command FROB\r\n"},
		{"SITE", "504 Command not supported for SITE\r\n"},
		{"SITE    ", "504 Command not supported for SITE\r\n"},
		{"SITE FOO bar", "504 Command not supported for SITE\r\n"},
		{"SITE PSWDX a b", "504 Command not supported for SITE\r\n"},
		{"SITE PSWD", "421 Password not changed: \r\n"},
		{"SITE PSWD old", "421 Password not changed: \r\n"},
		{"SITE CHMOD 755 /home/file.txt", "200 Permissions changed\r\n"},
		{"site chmod 0644 /home/file.txt", "200 Permissions changed\r\n"},
		{"SITE CHMOD 75 /home/file.txt", "421 Permissions not changed\r\n"},
		{"SITE CHMOD 07555 /home/file.txt", "421 Permissions not changed\r\n"},
		{"SITE CHMOD 755", "421 Permissions not changed\r\n"},
		{"SITE CHMOD 755 /nowhere/file.txt", "421 Permissions not changed\r\n"},
		{"SITE CHMOD 755 ../../etc/passwd", "421 Permissions not changed\r\n"},
	};
	for (const auto& [command, reply] : cases)
		EXPECT_EQ(client->command(command), reply) << command;
	// CHMOD changes nothing on disk.
	EXPECT_EQ(std::filesystem::status(file).permissions(),
		std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
}

TEST_F(FtpSiteCommandsTest, HelpListsEveryVerbOnce)
{
	startFtp();
	auto client = loggedInClient();
	const std::string reply = client->command("HELP");
	const std::string head = "214- The server supports the following commands:\r\n";
	const std::string end = "214 End\r\n";
	ASSERT_EQ(reply.compare(0, head.size(), head), 0) << reply;
	ASSERT_GE(reply.size(), head.size() + end.size());
	EXPECT_EQ(reply.substr(reply.size() - end.size()), end);

	std::vector<std::string> verbs;
	std::size_t start = head.size();
	while (start < reply.size() - end.size()) {
		const std::size_t lineEnd = reply.find("\r\n", start);
		ASSERT_NE(lineEnd, std::string::npos);
		ASSERT_EQ(reply[start], ' ');
		verbs.push_back(reply.substr(start + 1, lineEnd - start - 1));
		start = lineEnd + 2;
	}
	// The table's verbs and the four the session runs itself.
	EXPECT_EQ(verbs.size(), CClientCommand::size() + 4);
	std::vector<std::string> sorted = verbs;
	std::sort(sorted.begin(), sorted.end());
	EXPECT_EQ(std::adjacent_find(sorted.begin(), sorted.end()), sorted.end());
	for (const char* verb : {"USER", "PASS", "P@SV", "HELP", "SITE", "FEAT", "RETR", "STOR", "STOU", "APPE"})
		EXPECT_NE(std::find(verbs.begin(), verbs.end(), verb), verbs.end()) << verb;
	for (const std::string& verb : verbs) {
		if (verb != "RETR" && verb != "STOR" && verb != "STOU" && verb != "APPE") {
			EXPECT_TRUE(CClientCommand::hasVerb(convert::Utf8ToWide(verb))) << verb;
		}
	}
}

// FEAT as the pieces of its reply say it should be.
std::string expectedFeat(bool tls, bool modeZ, bool mlst, bool ownerGroup)
{
	std::string text = "211- Additional features supported include:\r\n MDTM\r\n MFCT\r\n MFMT\r\n SIZE\r\n REST STREAM\r\n";
	if (tls)
		text += " AUTH TLS\r\n AUTH SSL\r\n PBSZ\r\n PROT\r\n";
	text += " EPRT\r\n EPSV\r\n XCRC\r\n XSHA1\r\n";
	text += " XSHA256\r\n XSHA512\r\n XMD5\r\n HASH SHA-256;SHA-512;SHA-1*;MD5\r\n LANG EN*\r\n SITE PSWD\r\n SITE ZONE\r\n"
			" SITE UTIME\r\n";
	if (modeZ)
		text += " MODE Z ZLIB(LEVEL)\r\n";
	if (mlst)
		text += ownerGroup ? " MLST Type*;Size*;Modify*;Create*;Perm*;UNIX.owner*;UNIX.group*;\r\n"
						   : " MLST Type*;Size*;Modify*;Create*;Perm*;\r\n";
	text += " CLNT\r\n CSID\r\n RMDA\r\n UTF8\r\n211 End\r\n";
	return text;
}

TEST_F(FtpSiteCommandsTest, FeatFollowsTheSettingsAndTheServerTlsContext)
{
	struct Case {
		const char* what;
		std::vector<std::pair<std::wstring, std::wstring>> settings;
		bool tlsContext;
		std::string expected;
	};
	const std::vector<Case> cases{
		// A loopback client gets no MODE Z while it is disabled for local clients.
		{"defaults", {}, true, expectedFeat(true, false, true, false)},
		{"MODE Z for local clients", {{L"general.ftp.modez.disableForLocal", L"false"}}, true,
			expectedFeat(true, true, true, false)},
		{"MODE Z off", {{L"general.ftp.modez.enable", L"false"}, {L"general.ftp.modez.disableForLocal", L"false"}},
			true, expectedFeat(true, false, true, false)},
		{"no MLST", {{L"general.ftp.mlst.enable", L"false"}}, true, expectedFeat(true, false, false, false)},
		{"owner and group", {{L"general.getOwnerGroupInfo", L"true"}}, true, expectedFeat(true, false, true, true)},
		{"no upgrade to TLS", {{L"general.ftp.allowUpgradeToTLS", L"false"}}, true,
			expectedFeat(false, false, true, false)},
		{"no TLS context", {}, false, expectedFeat(false, false, true, false)}, // last: clears the context
	};
	for (const Case& c : cases) {
		SCOPED_TRACE(c.what);
		if (!c.tlsContext)
			clearGlobalSslContexts();
		startFtp(CInterfaceOpts{}, false, [&](CQuillmarConfig& settings) {
			for (const auto& [key, value] : c.settings)
				settings.setString(key, value);
		});
		auto client = loggedInClient();
		EXPECT_EQ(client->command("FEAT"), c.expected);
		client->command("QUIT");
	}
	// The suite's TLS context back for the tests that follow.
	ServerTlsIdentity::remove();
	ServerTlsIdentity::install();
}

// Sets TZ for the process while it lives.
class TimeZoneScope {
public:
	explicit TimeZoneScope(const char* zone) {
		const char* old = std::getenv("TZ");
		if (old != nullptr)
			m_old = old;
		::setenv("TZ", zone, 1);
		::tzset();
	}
	~TimeZoneScope() {
		if (m_old)
			::setenv("TZ", m_old->c_str(), 1);
		else
			::unsetenv("TZ");
		::tzset();
	}
	TimeZoneScope(const TimeZoneScope&) = delete;
	TimeZoneScope& operator=(const TimeZoneScope&) = delete;

private:
	std::optional<std::string> m_old;
};

TEST_F(FtpSiteCommandsTest, SiteZoneAnswersTheServersOffsetAndSwitchesToLocalTime)
{
	const std::vector<std::pair<const char*, std::string>> cases{
		{"UTC0", "210 UTC+0\r\n"},
		{"<+01>-1", "210 UTC+60\r\n"},
		{"<-05>5", "210 UTC-300\r\n"},
		{"<+0530>-5:30", "210 UTC+330\r\n"},
		{"<-0930>9:30", "210 UTC-570\r\n"},
	};
	startFtp();
	for (const auto& [zone, reply] : cases) {
		SCOPED_TRACE(zone);
		TimeZoneScope scope(zone);
		logtest::LogCapture capture(L"server.user.ftp", log4cxx::Level::getAll());
		auto client = loggedInClient();
		EXPECT_EQ(client->command("SITE ZONE"), reply);
		EXPECT_EQ(client->command("site Zone"), reply); // again, in any case
		EXPECT_EQ(client->command("QUIT"), kGoodbye);
		EXPECT_TRUE(client->closedWithin(5s));
		const std::vector<std::wstring> system = capture.texts(log4cxx::XLevel::SYSTEM_INT);
		EXPECT_EQ(std::count(system.begin(), system.end(),
					  L"Client requested server timezone - Using local time for listings"),
			2);
	}
}

TEST_F(FtpSiteCommandsTest, SitePswdChangesThePasswordForTheNextLogin)
{
	const std::string newPassword = "Brand-New-Passw0rd";
	logtest::LogCapture ftpLog(L"server.user.ftp", log4cxx::Level::getAll());
	logtest::LogCapture serverLog(L"server", log4cxx::Level::getAll());
	startFtp();
	{
		auto client = loggedInClient();
		EXPECT_EQ(client->command("SITE PSWD " + convert::WideToUtf8(kPassword) + " " + newPassword + " ignored"),
			"200 Password changed\r\n");
		EXPECT_EQ(client->command("QUIT"), kGoodbye);
	}
	// The session asks for the user's own change with the notification.
	EXPECT_EQ(passwordNet.lastOptions.load(), PasswordChangeOption::sendEmailNotification);
	EXPECT_TRUE(stored(kUser).getPassword().isEqual(convert::Utf8ToWide(newPassword)));
	{
		auto client = connectClient();
		EXPECT_EQ(client->command("USER alice"), "331 User alice, password please\r\n");
		EXPECT_EQ(client->command("PASS " + convert::WideToUtf8(kPassword)),
			"530 Not logged in. Username/password incorrect, user disabled, or user logged in too many times\r\n");
		EXPECT_EQ(client->command("USER alice"), "331 User alice, password please\r\n");
		EXPECT_EQ(client->command("PASS " + newPassword), "230 Password Ok, User logged in\r\n");
		EXPECT_EQ(client->command("QUIT"), kGoodbye);
		EXPECT_TRUE(client->closedWithin(5s));
	}
	EXPECT_TRUE(eventually([&] { return ftpLog.contains(L"Connection terminated"); }));

	// Neither password reaches a log; the command is logged masked.
	const std::wstring newWide = convert::Utf8ToWide(newPassword);
	for (const logtest::LogCapture* capture : {&ftpLog, &serverLog})
		for (const std::wstring& text : capture->texts()) {
			EXPECT_EQ(text.find(kPassword), std::wstring::npos) << text;
			EXPECT_EQ(text.find(newWide), std::wstring::npos) << text;
		}
	const std::vector<std::wstring> commands = ftpLog.texts(log4cxx::XLevel::COMMAND_INT);
	EXPECT_EQ(std::count(commands.begin(), commands.end(), L"SITE PSWD ***********"), 1);
	EXPECT_TRUE(serverLog.contains(L"Password changed for user 'alice'"));
}

TEST_F(FtpSiteCommandsTest, SitePswdRefusalsCarryTheServersReason)
{
	startFtp();
	auto client = loggedInClient();
	const std::string current = convert::WideToUtf8(kPassword);
	const std::vector<std::pair<std::string, std::string>> cases{
		{"SITE PSWD Wrong-Passw0rd-9 Brand-New-Passw0rd",
			"421 Password not changed: The original password was incorrect\r\n"},
		{"SITE PSWD " + current + " short1!",
			"421 Password not changed: " + convert::WideToUtf8(CPasswordPolicy{}.getDescription()) + "\r\n"},
		{"SITE PSWD " + current + " " + current,
			"421 Password not changed: Old password and new password for user 'alice' are the same\r\n"},
	};
	for (const auto& [command, reply] : cases)
		EXPECT_EQ(client->command(command), reply);
	EXPECT_TRUE(stored(kUser).getPassword().isEqual(std::wstring(kPassword)));
}

// Seconds since 1970 of a UTC calendar time.
std::int64_t utcSeconds(int year, int month, int day, int hour, int minute, int second)
{
	std::tm fields{};
	fields.tm_year = year - 1900;
	fields.tm_mon = month - 1;
	fields.tm_mday = day;
	fields.tm_hour = hour;
	fields.tm_min = minute;
	fields.tm_sec = second;
	return static_cast<std::int64_t>(::timegm(&fields));
}

TEST_F(FtpSiteCommandsTest, SiteUtimeSetsTheTimesOfRealFiles)
{
	const std::filesystem::path file = homeDir() / "my file.txt";
	std::ofstream(file) << "text";
	startFtp();
	auto client = loggedInClient();
	struct stat info{};

	EXPECT_EQ(client->command("SITE UTIME 20240101120000 /home/my file.txt"), "200 SITE UTIME command successful\r\n");
	ASSERT_EQ(::stat(file.c_str(), &info), 0);
	EXPECT_EQ(info.st_mtime, utcSeconds(2024, 1, 1, 12, 0, 0));
	EXPECT_EQ(info.st_atime, utcSeconds(2024, 1, 1, 12, 0, 0));

	// path atime mtime ctime UTC
	EXPECT_EQ(client->command("SITE UTIME /home/my file.txt 20230203040506 20220304050607 20210405060708 utc"),
		"200 SITE UTIME command successful\r\n");
	ASSERT_EQ(::stat(file.c_str(), &info), 0);
	EXPECT_EQ(info.st_atime, utcSeconds(2023, 2, 3, 4, 5, 6));
	EXPECT_EQ(info.st_mtime, utcSeconds(2022, 3, 4, 5, 6, 7));

	const std::vector<std::pair<std::string, std::string>> failures{
		{"SITE UTIME 20240101120000", "421 SITE UTIME failed: Invalid UTIME format\r\n"},
		{"SITE UTIME", "421 SITE UTIME failed: Invalid UTIME format\r\n"},
		{"SITE UTIME 20240101120000 /", "553 Setting the date/time on the root not allowed\r\n"},
		{"SITE UTIME 20240101120000 /nowhere/x.txt", "550 SITE UTIME failed: Invalid path\r\n"},
		{"SITE UTIME 20240101120000 ../../../etc/passwd", "550 SITE UTIME failed: Invalid path\r\n"},
	};
	for (const auto& [command, reply] : failures)
		EXPECT_EQ(client->command(command), reply) << command;
	// A missing file and an unreadable time fail with the reason of the
	// file-time operation.
	EXPECT_EQ(client->command("SITE UTIME 20240101120000 /home/missing.txt"),
		"550 SITE UTIME failed: Unable to find the file\r\n");
	EXPECT_EQ(client->command("SITE UTIME notatime /home/my file.txt"),
		"421 SITE UTIME failed: Invalid time string specified\r\n");
	ASSERT_EQ(::stat(file.c_str(), &info), 0);
	EXPECT_EQ(info.st_mtime, utcSeconds(2022, 3, 4, 5, 6, 7));
}

} // namespace
