#include "shared/Common/xlogger.h"
#include "tests/shared/Common/LogTestSupport.h"

#include <gtest/gtest.h>

#include <log4cxx/logmanager.h>
#include <log4cxx/spi/loggerrepository.h>
#include <log4cxx/xml/domconfigurator.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <limits>
#include <string>
#include <thread>
#include <vector>

using log4cxx::Level;
using log4cxx::LevelPtr;
using log4cxx::LoggerPtr;
using log4cxx::XLevel;
using log4cxx::XLogger;

namespace
{

std::wstring levelName(const LevelPtr& level)
{
	std::wstring name;
	level->toString(name);
	return name;
}

// Every case starts from log4cxx's unconfigured state and leaves it so.
class XLoggerTest : public ::testing::Test
{
protected:
	void SetUp() override
	{
		log4cxx::LogManager::resetConfiguration();
		m_appender = std::make_shared<logtest::CapturingAppender>();
		log4cxx::Logger::getRootLogger()->addAppender(m_appender);
	}

	void TearDown() override { log4cxx::LogManager::resetConfiguration(); }

	std::vector<log4cxx::spi::LoggingEventPtr> events() const { return m_appender->events(); }

	std::shared_ptr<logtest::CapturingAppender> m_appender;
};

// ------------------------------------------------------------------ levels

TEST(XLevelTest, LevelsHaveTheirNumbersNamesAndSyslogSeverity)
{
	struct Case
	{
		LevelPtr level;
		int value;
		const wchar_t* name;
	};
	const Case cases[] = {
		{XLevel::getSystem(), 20001, L"SYSTEM"},
		{XLevel::getReply(), 20002, L"REPLY"},
		{XLevel::getConnect(), 20003, L"CONNECT"},
		{XLevel::getCommand(), 20004, L"COMMAND"},
		{XLevel::getSuggest(), 20005, L"SUGGEST"},
	};
	for (const Case& c : cases)
	{
		SCOPED_TRACE(c.value);
		EXPECT_EQ(c.value, c.level->toInt());
		EXPECT_EQ(c.name, levelName(c.level));
		EXPECT_EQ(6, c.level->getSyslogEquivalent());
		// Between INFO and WARN.
		EXPECT_TRUE(c.level->isGreaterOrEqual(Level::getInfo()));
		EXPECT_FALSE(c.level->isGreaterOrEqual(Level::getWarn()));
		// One shared object per level.
		EXPECT_EQ(c.level.get(), XLevel::toLevel(c.value).get());
	}
	EXPECT_TRUE(XLevel::getSuggest()->isGreaterOrEqual(XLevel::getSystem()));
	EXPECT_FALSE(XLevel::getSystem()->isGreaterOrEqual(XLevel::getReply()));
}

TEST(XLevelTest, NameToLevel)
{
	struct Case
	{
		std::wstring name;
		LevelPtr expected;
	};
	const Case cases[] = {
		{L"system", XLevel::getSystem()},
		{L"System", XLevel::getSystem()},
		{L"SYSTEM", XLevel::getSystem()},
		{L"reply", XLevel::getReply()},
		{L"Connect", XLevel::getConnect()},
		{L"command", XLevel::getCommand()},
		{L"Suggest", XLevel::getSuggest()},
		{L"INFO", Level::getInfo()},
		{L"warn", Level::getWarn()},
		{L"Trace", Level::getTrace()},
		{L"off", Level::getOff()},
		{L"", Level::getDebug()},
		{L"SYSTEMS", Level::getDebug()},
		{L"nonsense", Level::getDebug()},
	};
	for (const Case& c : cases)
	{
		SCOPED_TRACE(std::string(c.name.begin(), c.name.end()));
		const LevelPtr level = XLevel::toLevel(c.name);
		ASSERT_TRUE(level);
		EXPECT_EQ(c.expected->toInt(), level->toInt());
		EXPECT_EQ(levelName(c.expected), levelName(level));
	}
}

TEST(XLevelTest, NameToLevelUsesTheGivenDefault)
{
	EXPECT_EQ(Level::WARN_INT, XLevel::toLevel(std::wstring(), Level::getWarn())->toInt());
	EXPECT_EQ(Level::WARN_INT, XLevel::toLevel(std::wstring(L"bogus"), Level::getWarn())->toInt());
	EXPECT_EQ(XLevel::COMMAND_INT, XLevel::toLevel(std::wstring(L"COMMAND"), Level::getWarn())->toInt());
	// The narrow (UTF-8) forms agree with the wide ones.
	EXPECT_EQ(XLevel::CONNECT_INT, XLevel::toLevel(std::string("connect"))->toInt());
	EXPECT_EQ(Level::ERROR_INT, XLevel::toLevelLS("bogus", Level::getError())->toInt());
}

TEST(XLevelTest, NumberToLevel)
{
	struct Case
	{
		int value;
		int expected;
	};
	const Case cases[] = {
		{20001, XLevel::SYSTEM_INT}, {20002, XLevel::REPLY_INT}, {20003, XLevel::CONNECT_INT},
		{20004, XLevel::COMMAND_INT}, {20005, XLevel::SUGGEST_INT}, {20006, Level::DEBUG_INT},
		{20000, Level::INFO_INT}, {30000, Level::WARN_INT}, {5000, Level::TRACE_INT},
		{12345, Level::DEBUG_INT},
	};
	for (const Case& c : cases)
	{
		SCOPED_TRACE(c.value);
		EXPECT_EQ(c.expected, XLevel::toLevel(c.value)->toInt());
	}
	EXPECT_EQ(Level::FATAL_INT, XLevel::toLevel(20006, Level::getFatal())->toInt());
}

TEST(XLevelTest, ClassObjectConvertsByName)
{
	const auto& clazz =
		static_cast<const Level::LevelClass&>(log4cxx::helpers::Class::forName(LOG4CXX_STR("XLevel")));
	EXPECT_EQ(XLevel::SUGGEST_INT, clazz.toLevel(LOG4CXX_STR("suggest"))->toInt());
	EXPECT_EQ(XLevel::REPLY_INT, clazz.toLevel(20002)->toInt());
	EXPECT_EQ(Level::DEBUG_INT, clazz.toLevel(LOG4CXX_STR("x"))->toInt());
}

TEST(XLevelTest, ProgramClassesAreRegisteredByName)
{
	for (const char* name : {"XLevel", "XLogger", "XFactory", "DailyRollingFileAppender"})
	{
		SCOPED_TRACE(name);
		EXPECT_EQ(log4cxx::LogString(name), log4cxx::helpers::Class::forName(name).getName());
	}
}

// ------------------------------------------------------------------ loggers

TEST_F(XLoggerTest, GetLoggerReturnsOneXLoggerPerName)
{
	const LoggerPtr a = XLogger::getLogger(L"server.user.ftp");
	const LoggerPtr b = XLogger::getLogger(L"server.user.ftp");
	ASSERT_TRUE(a);
	EXPECT_EQ(a.get(), b.get());
	EXPECT_TRUE(log4cxx::cast<XLogger>(a));
	EXPECT_EQ(LOG4CXX_STR("server.user.ftp"), a->getName());
	// The parents made on the way are the program's loggers as well.
	EXPECT_TRUE(log4cxx::cast<XLogger>(XLogger::getLogger(L"server.user")));
	EXPECT_NE(a.get(), XLogger::getLogger(L"server.user").get());
}

TEST_F(XLoggerTest, GetLoggerFromManyThreadsAtOnceGivesOneLogger)
{
	constexpr int kThreads = 8;
	std::vector<log4cxx::Logger*> seen(kThreads);
	std::vector<std::thread> threads;
	for (int i = 0; i < kThreads; ++i)
		threads.emplace_back([&seen, i] { seen[i] = XLogger::getLogger(L"race.logger").get(); });
	for (auto& t : threads)
		t.join();
	for (auto* logger : seen)
		EXPECT_EQ(seen[0], logger);
}

TEST_F(XLoggerTest, LevelTestsFollowTheLoggersLevel)
{
	const LoggerPtr root = log4cxx::Logger::getRootLogger();
	const LoggerPtr logger = XLogger::getLogger(L"server.levels");
	using Test = bool (*)(const LoggerPtr&);
	const Test tests[] = {&XLogger::isSystemEnabled, &XLogger::isReplyEnabled, &XLogger::isConnectEnabled,
		&XLogger::isCommandEnabled, &XLogger::isSuggestEnabled};

	root->setLevel(Level::getInfo());
	for (Test test : tests)
		EXPECT_TRUE(test(logger));

	root->setLevel(Level::getWarn());
	for (Test test : tests)
		EXPECT_FALSE(test(logger));

	// COMMAND on the logger itself lets COMMAND and SUGGEST through only.
	logger->setLevel(XLevel::getCommand());
	EXPECT_FALSE(XLogger::isSystemEnabled(logger));
	EXPECT_FALSE(XLogger::isReplyEnabled(logger));
	EXPECT_FALSE(XLogger::isConnectEnabled(logger));
	EXPECT_TRUE(XLogger::isCommandEnabled(logger));
	EXPECT_TRUE(XLogger::isSuggestEnabled(logger));
	EXPECT_FALSE(log4cxx::Logger::isInfoEnabledFor(logger));
	EXPECT_TRUE(log4cxx::Logger::isWarnEnabledFor(logger));
}

TEST_F(XLoggerTest, RepositoryThresholdDisablesTheProgramsLevels)
{
	const LoggerPtr logger = XLogger::getLogger(L"server.threshold");
	logger->setLevel(Level::getAll());
	log4cxx::LogManager::getLoggerRepository()->setThreshold(Level::getWarn());
	EXPECT_FALSE(XLogger::isConnectEnabled(logger));
	EXPECT_FALSE(XLogger::isSystemEnabled(logger));
	EXPECT_FALSE(XLogger::isSuggestEnabled(logger));

	log4cxx::LogManager::getLoggerRepository()->setThreshold(XLevel::getConnect());
	EXPECT_FALSE(XLogger::isReplyEnabled(logger));
	EXPECT_TRUE(XLogger::isConnectEnabled(logger));
	EXPECT_TRUE(XLogger::isCommandEnabled(logger));
}

TEST_F(XLoggerTest, NullLoggerIsNeverEnabled)
{
	EXPECT_FALSE(XLogger::isSystemEnabled(LoggerPtr()));
	EXPECT_FALSE(XLogger::isSuggestEnabled(LoggerPtr()));
}

// ------------------------------------------------------------------ statements

int g_built = 0;
int countBuild()
{
	return ++g_built;
}

TEST_F(XLoggerTest, StatementsLogAtTheirLevelWithTextAndLocation)
{
	const LoggerPtr logger = XLogger::getLogger(L"server.stmt");
	logger->setLevel(Level::getAll());
	const std::wstring path = L"/srv/ftp/ä.txt";

	const int line = __LINE__ + 1;
	XLOG_ERROR(logger, L"Unable to open '" << path << L"' (" << 5 << L")");
	XLOG_TRACE(logger, L"trace");
	XLOG_DEBUG(logger, 42 << L" bytes");
	XLOG_INFO(logger, L"info");
	XLOG_WARN(logger, L"warn");
	XLOG_FATAL(logger, L"fatal");
	XLOG_SYSTEM(logger, L"system");
	XLOG_REPLY(logger, L"reply");
	XLOG_CONNECT(logger, L"connect");
	XLOG_COMMAND(logger, L"command");
	XLOG_SUGGEST(logger, L"suggest");

	const auto logged = events();
	ASSERT_EQ(11u, logged.size());
	const std::pair<int, const char*> expected[] = {{Level::ERROR_INT, "Unable to open '/srv/ftp/ä.txt' (5)"},
		{Level::TRACE_INT, "trace"}, {Level::DEBUG_INT, "42 bytes"}, {Level::INFO_INT, "info"},
		{Level::WARN_INT, "warn"}, {Level::FATAL_INT, "fatal"}, {XLevel::SYSTEM_INT, "system"},
		{XLevel::REPLY_INT, "reply"}, {XLevel::CONNECT_INT, "connect"}, {XLevel::COMMAND_INT, "command"},
		{XLevel::SUGGEST_INT, "suggest"}};
	for (size_t i = 0; i < logged.size(); ++i)
	{
		SCOPED_TRACE(i);
		EXPECT_EQ(expected[i].first, logged[i]->getLevel()->toInt());
		EXPECT_EQ(expected[i].second, logged[i]->getMessage()); // log4cxx keeps UTF-8 inside
		EXPECT_EQ("server.stmt", logged[i]->getLoggerName());
	}

	const auto& location = logged[0]->getLocationInformation();
	EXPECT_EQ(line, location.getLineNumber());
	EXPECT_STREQ("XloggerTest.cpp", location.getShortFileName());
	EXPECT_NE(nullptr, std::strstr(location.getFileName(), "tests/shared/Common/XloggerTest.cpp"));
	EXPECT_NE(std::string::npos, location.getMethodName().find("TestBody"));
	EXPECT_NE(std::string::npos, location.getClassName().find("XLoggerTest_StatementsLogAtTheirLevelWithTextAndLocation"));
}

TEST_F(XLoggerTest, DisabledStatementBuildsNoText)
{
	const LoggerPtr logger = XLogger::getLogger(L"server.quiet");
	logger->setLevel(Level::getWarn());
	g_built = 0;
	XLOG_DEBUG(logger, L"n=" << countBuild());
	XLOG_INFO(logger, L"n=" << countBuild());
	XLOG_COMMAND(logger, L"n=" << countBuild());
	XLOG_SYSTEM(logger, L"n=" << countBuild());
	EXPECT_EQ(0, g_built);
	EXPECT_TRUE(events().empty());

	XLOG_WARN(logger, L"n=" << countBuild());
	EXPECT_EQ(1, g_built);
	ASSERT_EQ(1u, events().size());
	EXPECT_EQ("n=1", events()[0]->getMessage());
}

TEST_F(XLoggerTest, StatementEvaluatesTheLoggerExpressionOnce)
{
	int fetched = 0;
	auto fetch = [&fetched] {
		++fetched;
		return XLogger::getLogger(L"server.once");
	};
	XLOG_SYSTEM(fetch(), L"once");
	EXPECT_EQ(1, fetched);
	ASSERT_EQ(1u, events().size());
}

TEST_F(XLoggerTest, MemberFormsTestTheLevel)
{
	const LoggerPtr logger = XLogger::getLogger(L"server.members");
	auto* xlogger = dynamic_cast<XLogger*>(logger.get());
	ASSERT_NE(nullptr, xlogger);
	logger->setLevel(XLevel::getConnect());
	xlogger->system(L"no");
	xlogger->reply(L"no");
	xlogger->connect(L"yes connect");
	xlogger->command(L"yes command", XLOG_LOCATION_);
	xlogger->suggest(L"yes suggest");
	const auto logged = events();
	ASSERT_EQ(3u, logged.size());
	EXPECT_EQ(XLevel::CONNECT_INT, logged[0]->getLevel()->toInt());
	EXPECT_EQ(XLevel::COMMAND_INT, logged[1]->getLevel()->toInt());
	EXPECT_EQ("yes suggest", logged[2]->getMessage());
}

TEST_F(XLoggerTest, EveryFormEscapesControlCharactersSoOneStatementIsOneLine)
{
	const LoggerPtr logger = XLogger::getLogger(L"server.escape");
	logger->setLevel(Level::getAll());
	auto* xlogger = dynamic_cast<XLogger*>(logger.get());
	ASSERT_NE(nullptr, xlogger);
	const std::wstring forged = L"bob\r\n20260101 12:00:00 INFO forged\x1b[2K";
	XLOG_COMMAND(logger, L"USER " << forged);
	XLOG_WARN(logger, L"clean text");
	xlogger->connect(L"member\nform");
	const auto logged = events();
	ASSERT_EQ(3u, logged.size());
	EXPECT_EQ("USER bob\\r\\n20260101 12:00:00 INFO forged\\x1b[2K", logged[0]->getMessage());
	EXPECT_EQ("clean text", logged[1]->getMessage());
	EXPECT_EQ("member\\nform", logged[2]->getMessage());
}

// ------------------------------------------------------------------ checked narrowing

TEST_F(XLoggerTest, CheckedNarrowingThatKeepsTheValueLogsNothing)
{
	const LoggerPtr logger = XLogger::getLogger(L"server.narrow");
	EXPECT_EQ(5, log4cxx::checked_cast_logger(logger, "nBufLen").narrow<int>(5));
	EXPECT_EQ(std::numeric_limits<int>::max(),
		log4cxx::checked_cast_logger(logger, "nBufLen").narrow<int>(std::numeric_limits<int>::max()));
	EXPECT_TRUE(events().empty());
}

TEST_F(XLoggerTest, CheckedNarrowingThatLosesTheValueWarns)
{
	const LoggerPtr logger = XLogger::getLogger(L"server.narrow");
	struct Case
	{
		std::uint64_t value;
		long long converted;
		bool toLong;
	};
	const Case cases[] = {
		{4294967296ull, 0, false},
		{2147483648ull, std::numeric_limits<int>::min(), false},
		{4294967295ull, -1, false},
		{std::numeric_limits<std::uint64_t>::max(), -1, true},
	};
	for (const Case& c : cases)
	{
		SCOPED_TRACE(c.value);
		const size_t before = events().size();
		const long long result = c.toLong ? log4cxx::checked_cast_logger(logger, "nBufLen").narrow<long>(c.value)
										  : log4cxx::checked_cast_logger(logger, "nBufLen").narrow<int>(c.value);
		EXPECT_EQ(c.converted, result);
		const auto logged = events();
		ASSERT_EQ(before + 1, logged.size());
		EXPECT_EQ(Level::WARN_INT, logged.back()->getLevel()->toInt());
		EXPECT_EQ("Value was narrowed. nBufLen changed from [ " + std::to_string(c.value) + " ] to [ " +
				std::to_string(c.converted) + " ]",
			logged.back()->getMessage());
		EXPECT_STREQ("xlogger.h", logged.back()->getLocationInformation().getShortFileName());
	}
}

// The form for hot paths names its logger through a function, which runs
// (and looks the logger up) only when a value was narrowed.
int g_narrowLoggerLookups = 0;
LoggerPtr narrowLogger()
{
	++g_narrowLoggerLookups;
	return XLogger::getLogger(L"server.narrow");
}

TEST_F(XLoggerTest, CheckedNarrowingLooksItsLoggerUpOnlyWhenItWarns)
{
	g_narrowLoggerLookups = 0;
	EXPECT_EQ(65536, log4cxx::checked_cast_logger(&narrowLogger, "nBufLen").narrow<int>(65536));
	EXPECT_EQ(0, g_narrowLoggerLookups);
	EXPECT_TRUE(events().empty());

	EXPECT_EQ(0, log4cxx::checked_cast_logger(&narrowLogger, "nBufLen").narrow<int>(4294967296ull));
	EXPECT_EQ(1, g_narrowLoggerLookups);
	const auto logged = events();
	ASSERT_EQ(1u, logged.size());
	EXPECT_EQ("Value was narrowed. nBufLen changed from [ 4294967296 ] to [ 0 ]", logged.back()->getMessage());
	EXPECT_EQ("server.narrow", logged.back()->getLoggerName());
}

TEST_F(XLoggerTest, CheckedNarrowingIsSilentWhenWarnIsOff)
{
	const LoggerPtr logger = XLogger::getLogger(L"server.narrow.quiet");
	logger->setLevel(Level::getError());
	EXPECT_EQ(0, log4cxx::checked_cast_logger(logger, "n").narrow<int>(4294967296ull));
	EXPECT_TRUE(events().empty());
}

// ------------------------------------------------------------------ configuration files

using logtest::TempDir;
using logtest::writeFile;

TEST_F(XLoggerTest, ConfigurationFileResolvesTheProgramsLevelsAndFactory)
{
	TempDir dir;
	const auto config = dir.path() / "log4j.xml";
	writeFile(config, R"(<?xml version="1.0" encoding="UTF-8"?>
<log4j:configuration xmlns:log4j="http://jakarta.apache.org/log4j/">
  <categoryFactory class="XFactory"/>
  <appender name="file" class="org.apache.log4j.FileAppender">
    <param name="File" value=")" + (dir.path() / "out.log").string() + R"("/>
    <layout class="org.apache.log4j.PatternLayout">
      <param name="ConversionPattern" value="%p %m%n"/>
    </layout>
  </appender>
  <logger name="server.session">
    <level value="connect" class="XLevel"/>
  </logger>
  <root>
    <level value="COMMAND" class="XLevel"/>
    <appender-ref ref="file"/>
  </root>
</log4j:configuration>
)");
	log4cxx::LogManager::resetConfiguration();
	log4cxx::xml::DOMConfigurator::configure(config.string());

	const LoggerPtr root = log4cxx::Logger::getRootLogger();
	ASSERT_TRUE(root->getLevel());
	EXPECT_EQ(XLevel::COMMAND_INT, root->getLevel()->toInt());
	EXPECT_EQ(L"COMMAND", levelName(root->getLevel()));

	const LoggerPtr session = XLogger::getLogger(L"server.session");
	ASSERT_TRUE(session->getLevel());
	EXPECT_EQ(XLevel::CONNECT_INT, session->getLevel()->toInt());
	EXPECT_TRUE(log4cxx::cast<XLogger>(session)) << "made by the factory the file names";
	EXPECT_TRUE(XLogger::isConnectEnabled(session));
	EXPECT_FALSE(XLogger::isReplyEnabled(session));
	EXPECT_FALSE(XLogger::isConnectEnabled(XLogger::getLogger(L"server.other")));
	EXPECT_TRUE(XLogger::isCommandEnabled(XLogger::getLogger(L"server.other")));

	XLOG_COMMAND(XLogger::getLogger(L"server.other"), L"written");
	XLOG_REPLY(XLogger::getLogger(L"server.other"), L"not written");
	log4cxx::LogManager::resetConfiguration(); // closes the file
	EXPECT_EQ("COMMAND written\n", logtest::readFile(dir.path() / "out.log"));
}

} // namespace
