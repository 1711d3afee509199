// The login deadline and the idle clock of FTP sessions over loopback, on a
// clock the test moves: a session that does not log in in time is cut,
// bytes that never make a line extend nothing, a logged-in session is left
// to the idle time-out, which only complete lines put off.

#include "tests/Server/Ftp/FtpTestSupport.h"

#include "tests/shared/Common/LogTestAppender.h"

#include <algorithm>
#include <atomic>

namespace {

using namespace ftptest;

constexpr std::int64_t kStart = 1'700'000'000;
constexpr std::uint32_t kLoginTimeout = 60;
constexpr char kLoginTimeoutReply[] = "421 Login time-out, closing control connection\r\n";

class FtpLoginDeadlineTest : public FtpSessionFixture
{
protected:
	// A listener whose sessions read the test's clock, with the login
	// time-out given.
	void startWithDeadline(std::uint32_t seconds)
	{
		auto handler = std::make_shared<CFtpHandler>(kListenerId, CIPAddress(L"127.0.0.1"), 0, false, rig.services,
			&policy);
		handler->setSessionClock([this] { return clock.load(); });
		CQuillmarConfig settings;
		settings.setUInt(L"general.ftp.loginTimeout", seconds);
		handler->updateSettings(settings);
		handler->updateListenerOptions(CInterfaceOpts{});
		port = rig.listen(handler, kListenerId);
	}

	void at(std::int64_t secondsAfterStart) { clock.store(kStart + secondsAfterStart); }

	// Waits until the session has taken bytes that made no line.
	static bool cached(const logtest::LogCapture& log, std::size_t times)
	{
		return eventually([&] {
			const auto texts = log.texts();
			return static_cast<std::size_t>(std::count(texts.begin(), texts.end(), L"Caching FTP data")) >= times;
		});
	}

	static constexpr std::int32_t kListenerId = 9;
	std::atomic<std::int64_t> clock{kStart};
};

TEST_F(FtpLoginDeadlineTest, ASessionWithoutALoginIsCutAtTheDeadlineWhateverBytesItSends)
{
	startWithDeadline(kLoginTimeout);
	logtest::LogCapture log(L"server.user.ftp", log4cxx::Level::getAll());
	auto client = connectClient();
	at(30);
	// A complete line is answered but moves no deadline.
	EXPECT_EQ(client->command("USER alice"), "331 User alice, password please\r\n");
	at(59);
	client->send("PA");
	ASSERT_TRUE(cached(log, 1));
	at(60);
	client->send("SS ");
	EXPECT_EQ(client->reply(), kLoginTimeoutReply);
	EXPECT_TRUE(client->closedWithin(5s));

	const auto connects = log.texts(log4cxx::XLevel::CONNECT_INT);
	EXPECT_NE(std::find(connects.begin(), connects.end(), L"No login within 60 seconds - Closing connection"),
		connects.end());
	// It never tried a password: a denial-of-service suspect, with the reason.
	EXPECT_TRUE(eventually([&] { return net.dosReasons().size() == 1; }));
	EXPECT_EQ(net.dosReasons().front(),
		L"No login within the login time-out; Denial of Service (DoS) rules have triggered");
}

TEST_F(FtpLoginDeadlineTest, ASilentSessionIsCutWhenItsWaitEnds)
{
	startWithDeadline(kLoginTimeout);
	auto client = connectClient();
	at(61);
	// Nothing is sent: the next wait of the receive loop ends it.
	EXPECT_EQ(client->reply(), kLoginTimeoutReply);
	EXPECT_TRUE(client->closedWithin(5s));
}

TEST_F(FtpLoginDeadlineTest, ALoggedInSessionIsNotCutAndLeavingTheLoginStartsANewDeadline)
{
	startWithDeadline(kLoginTimeout);
	auto client = connectClient();
	at(10);
	EXPECT_EQ(client->command("USER alice"), "331 User alice, password please\r\n");
	EXPECT_EQ(client->command("PASS " + convert::WideToUtf8(kPassword)), "230 Password Ok, User logged in\r\n");
	at(100000);
	EXPECT_EQ(client->command("NOOP"), "200 NOOP command received\r\n");
	EXPECT_EQ(client->command("REIN"), "220 User information flushed\r\n");
	at(100059);
	EXPECT_EQ(client->command("NOOP"), "530 Not logged in\r\n");
	at(100060);
	EXPECT_EQ(client->command("NOOP"), kLoginTimeoutReply);
	EXPECT_TRUE(client->closedWithin(5s));
}

TEST_F(FtpLoginDeadlineTest, ZeroSetsNoDeadline)
{
	startWithDeadline(0);
	auto client = connectClient();
	at(1000000);
	EXPECT_EQ(client->command("NOOP"), "530 Not logged in\r\n");
	EXPECT_EQ(client->command("USER alice"), "331 User alice, password please\r\n");
}

TEST_F(FtpLoginDeadlineTest, OnlyCompleteLinesPutOffTheIdleTimeOut)
{
	constexpr std::uint32_t kIdleTimeoutMs = 60000;
	startWithDeadline(0);
	logtest::LogCapture log(L"server.user.ftp", log4cxx::Level::getAll());
	auto quiet = connectClient();
	auto talking = connectClient();
	at(100);
	// Bytes without a line end on the one, a command on the other.
	quiet->send("NOO");
	ASSERT_TRUE(cached(log, 1));
	EXPECT_EQ(talking->command("NOOP"), "530 Not logged in\r\n");

	rig.services.manager.checkForIdle(kIdleTimeoutMs, kStart + 100);
	EXPECT_TRUE(quiet->closedWithin(5s));
	EXPECT_EQ(talking->command("NOOP"), "530 Not logged in\r\n");
}

} // namespace
