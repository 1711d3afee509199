#include "tests/TestPaths.h"
#include "shared/Common/Log.h"

#include "shared/Common/DailyRollingFileAppender.h"
#include "shared/Common/xlogger.h"
#include "tests/shared/Common/LogTestSupport.h"

#include <gtest/gtest.h>

#include <log4cxx/fileappender.h>
#include <log4cxx/logmanager.h>
#include <log4cxx/mdc.h>
#include <log4cxx/ndc.h>
#include <log4cxx/xml/domconfigurator.h>

#include <chrono>
#include <clocale>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

namespace fs = std::filesystem;
using log4cxx::Level;
using log4cxx::LoggerPtr;
using log4cxx::XLevel;
using log4cxx::XLogger;
using logtest::readFile;
using logtest::TempDir;
using logtest::writeFile;

namespace
{

// log4cxx's configuration, the current directory, the C locale and the
// nested context are process-wide: every case starts from the unconfigured
// state and puts them all back.
class LogTest : public ::testing::Test
{
protected:
	void SetUp() override
	{
		m_cwd = fs::current_path();
		m_locale = std::setlocale(LC_ALL, nullptr);
		log4cxx::LogManager::resetConfiguration();
	}

	void TearDown() override
	{
		log4cxx::LogManager::resetConfiguration();
		log4cxx::NDC::remove();
		log4cxx::MDC::clear();
		fs::current_path(m_cwd);
		std::setlocale(LC_ALL, m_locale.c_str());
	}

	static std::wstring wide(const fs::path& path) { return path.wstring(); }

	// The repository's own folder, which holds the shipped data/logging files.
	static fs::path sourceRoot() { return testpaths::sourceDir(); }

	// Configures log4cxx from `xml` written into a fresh data folder.
	void configureFrom(const std::string& xml)
	{
		writeFile(m_dir.path() / "data" / "test.xml", xml);
		ASSERT_TRUE(CLog::configure(wide(m_dir.path() / "exe"), wide(m_dir.path() / "data"), L"test.xml"));
	}

	fs::path dataFolder() const { return m_dir.path() / "data"; }

	TempDir m_dir;
	fs::path m_cwd;
	std::string m_locale;
};

std::vector<std::string> lines(const std::string& text)
{
	std::vector<std::string> result;
	size_t start = 0;
	while (start < text.size())
	{
		size_t end = text.find('\n', start);
		if (end == std::string::npos)
			end = text.size();
		result.push_back(text.substr(start, end - start));
		start = end + 1;
	}
	return result;
}

// A configuration with one DailyRollingFileAppender writing "%p %m" into
// log/test.log, `rootLevel` the root logger's <level> element and
// `appenderParams` extra <param> elements of the appender.
std::string rollingConfig(const std::string& rootLevel, const std::string& appenderParams = "")
{
	return R"(<?xml version="1.0" encoding="UTF-8"?>
<log4j:configuration xmlns:log4j="http://jakarta.apache.org/log4j/">
  <appender name="rolling" class="DailyRollingFileAppender">
    <param name="File" value="log/test.log"/>
    )" + appenderParams + R"(
    <rollingPolicy class="TimeBasedRollingPolicy">
      <param name="FileNamePattern" value="log/test-%d{yyyy-MM-dd}.log"/>
    </rollingPolicy>
    <layout class="PatternLayout">
      <param name="ConversionPattern" value="%p %m%n"/>
    </layout>
  </appender>
  <root>
    )" + rootLevel + R"(
    <appender-ref ref="rolling"/>
  </root>
</log4j:configuration>
)";
}

void logAtEveryLevel(const LoggerPtr& log)
{
	XLOG_TRACE(log, L"trace");
	XLOG_DEBUG(log, L"debug");
	XLOG_INFO(log, L"info");
	XLOG_SYSTEM(log, L"system");
	XLOG_REPLY(log, L"reply");
	XLOG_CONNECT(log, L"connect");
	XLOG_COMMAND(log, L"command");
	XLOG_SUGGEST(log, L"suggest");
	XLOG_WARN(log, L"warn");
	XLOG_ERROR(log, L"error");
	XLOG_FATAL(log, L"fatal");
}

// ------------------------------------------------------------------ configuration file

TEST_F(LogTest, FirstStartCopiesTheShippedFileAndNeverOverwritesIt)
{
	const fs::path exe = m_dir.path() / "exe";
	const fs::path data = m_dir.path() / "data";
	fs::create_directories(data);
	writeFile(exe / "data" / "logging" / "log4j.xml", "shipped v1");

	std::wstring path;
	ASSERT_TRUE(CLog::prepareConfigFile(wide(exe), wide(data), L"log4j.xml", path));
	EXPECT_EQ(wide(data / "log4j.xml"), path);
	EXPECT_EQ("shipped v1", readFile(data / "log4j.xml"));
	EXPECT_TRUE(fs::is_directory(data / "log"));

	// A newer shipped file does not replace the live one.
	writeFile(exe / "data" / "logging" / "log4j.xml", "shipped v2");
	writeFile(data / "log4j.xml", "edited by the administrator");
	ASSERT_TRUE(CLog::prepareConfigFile(wide(exe), wide(data), L"log4j.xml", path));
	EXPECT_EQ("edited by the administrator", readFile(data / "log4j.xml"));
}

TEST_F(LogTest, NoShippedAndNoLiveFileIsFalseButStillNamesThePath)
{
	const fs::path data = m_dir.path() / "data";
	fs::create_directories(data);
	std::wstring path;
	EXPECT_FALSE(CLog::prepareConfigFile(wide(m_dir.path() / "exe"), wide(data), L"log4j_ui.xml", path));
	EXPECT_EQ(wide(data / "log4j_ui.xml"), path);
	EXPECT_FALSE(fs::exists(data / "log4j_ui.xml"));
	EXPECT_TRUE(fs::is_directory(data / "log"));
}

TEST_F(LogTest, ConfigureWithoutAnyFileReturnsFalseAndLoggingStillWorks)
{
	const fs::path data = m_dir.path() / "data";
	fs::create_directories(data);
	EXPECT_FALSE(CLog::configure(wide(m_dir.path() / "exe"), wide(data), L"log4j.xml"));
	EXPECT_EQ(fs::canonical(data), fs::current_path());
	XLOG_ERROR(XLogger::getLogger(L"server"), L"still alive");
	EXPECT_TRUE(CLog::getLogFiles().empty());
}

// The configurations the program ships must load and write where they say.
TEST_F(LogTest, ShippedConfigurationsWriteDailyLogsInTheDataFolder)
{
	struct Case
	{
		const wchar_t* file;
		const char* logName;
	};
	for (const Case& c : {Case{CLog::kServiceConfigFile, "server.log"}, Case{CLog::kConsoleConfigFile, "console.log"}})
	{
		SCOPED_TRACE(c.logName);
		TempDir data;
		ASSERT_TRUE(CLog::configure(wide(sourceRoot()), wide(data.path()), c.file));
		EXPECT_EQ(fs::canonical(data.path()), fs::current_path());
		EXPECT_TRUE(fs::exists(data.path() / c.file));

		const LoggerPtr log = XLogger::getLogger(L"server.user.ftp");
		EXPECT_TRUE(log4cxx::cast<XLogger>(log));
		XLOG_COMMAND(log, L"USER anonymous");
		XLOG_DEBUG(log, L"not at INFO");
		CLog::popContext();

		const std::vector<std::wstring> files = CLog::getLogFiles();
		ASSERT_EQ(1u, files.size());
		EXPECT_EQ(std::wstring(L"log/") + std::wstring(c.logName, c.logName + std::strlen(c.logName)), files[0]);

		log4cxx::LogManager::resetConfiguration(); // flush and close
		const std::string text = readFile(data.path() / "log" / c.logName);
		EXPECT_NE(std::string::npos, text.find("COMMAND")) << text;
		EXPECT_NE(std::string::npos, text.find("[server]")) << text;
		EXPECT_NE(std::string::npos, text.find("USER anonymous")) << text;
		EXPECT_EQ(std::string::npos, text.find("not at INFO")) << text;
		fs::current_path(m_cwd);
	}
}

// ------------------------------------------------------------------ thresholds and layout

TEST_F(LogTest, CommandThresholdLetsOnlyCommandAndAboveIntoTheRollingFile)
{
	struct Case
	{
		const char* name;
		std::string config;
	};
	const Case cases[] = {
		{"root level", rollingConfig(R"(<level value="COMMAND" class="XLevel"/>)")},
		{"appender threshold", rollingConfig(R"(<level value="ALL"/>)", R"(<param name="Threshold" value="command"/>)")},
	};
	for (const Case& c : cases)
	{
		SCOPED_TRACE(c.name);
		TempDir dir;
		writeFile(dir.path() / "test.xml", c.config);
		ASSERT_TRUE(CLog::configure(L"", wide(dir.path()), L"test.xml"));
		logAtEveryLevel(XLogger::getLogger(L"server.threshold"));
		log4cxx::LogManager::resetConfiguration();

		const std::vector<std::string> expected = {
			"COMMAND command", "SUGGEST suggest", "WARN warn", "ERROR error", "FATAL fatal"};
		EXPECT_EQ(expected, lines(readFile(dir.path() / "log" / "test.log")));
		fs::current_path(m_cwd);
		CLog::popContext();
	}
}

TEST_F(LogTest, ProgramLevelsPrintByTheirNames)
{
	configureFrom(rollingConfig(R"(<level value="ALL"/>)"));
	logAtEveryLevel(XLogger::getLogger(L"server.names"));
	log4cxx::LogManager::resetConfiguration();

	const std::vector<std::string> expected = {"TRACE trace", "DEBUG debug", "INFO info", "SYSTEM system",
		"REPLY reply", "CONNECT connect", "COMMAND command", "SUGGEST suggest", "WARN warn", "ERROR error",
		"FATAL fatal"};
	EXPECT_EQ(expected, lines(readFile(dataFolder() / "log" / "test.log")));
}

TEST_F(LogTest, ConfigurationIsReadFromTheDataFolderWithRelativeNames)
{
	configureFrom(rollingConfig(R"(<level value="INFO"/>)"));
	const auto appender =
		log4cxx::cast<DailyRollingFileAppender>(log4cxx::Logger::getRootLogger()->getAppender(LOG4CXX_STR("rolling")));
	ASSERT_TRUE(appender) << "the configuration names the program's DailyRollingFileAppender";
	EXPECT_TRUE(log4cxx::cast<log4cxx::rolling::RollingFileAppender>(appender));
	EXPECT_TRUE(log4cxx::cast<log4cxx::FileAppender>(appender));
	XLOG_INFO(XLogger::getLogger(L"server"), L"here");
	EXPECT_TRUE(fs::exists(dataFolder() / "log" / "test.log"));
}

TEST_F(LogTest, DailyRollingFileAppenderRollsOverWhenThePeriodEnds)
{
	// A period of one second stands in for a day.
	configureFrom(R"(<?xml version="1.0" encoding="UTF-8"?>
<log4j:configuration xmlns:log4j="http://jakarta.apache.org/log4j/">
  <appender name="rolling" class="DailyRollingFileAppender">
    <param name="File" value="log/roll.log"/>
    <rollingPolicy class="TimeBasedRollingPolicy">
      <param name="FileNamePattern" value="log/roll-%d{yyyyMMddHHmmss}.log"/>
    </rollingPolicy>
    <layout class="PatternLayout"><param name="ConversionPattern" value="%m%n"/></layout>
  </appender>
  <root>
    <level value="INFO"/>
    <appender-ref ref="rolling"/>
  </root>
</log4j:configuration>
)");
	const LoggerPtr log = XLogger::getLogger(L"server");
	XLOG_INFO(log, L"first period");
	std::this_thread::sleep_for(std::chrono::milliseconds(1100));
	XLOG_INFO(log, L"second period");
	log4cxx::LogManager::resetConfiguration();

	EXPECT_EQ("second period\n", readFile(dataFolder() / "log" / "roll.log"));
	std::vector<std::string> rolled;
	for (const auto& entry : fs::directory_iterator(dataFolder() / "log"))
	{
		// Under load the first line can itself start a period, rolling an
		// empty file first; only the lines matter.
		if (entry.path().filename() != "roll.log" && !readFile(entry.path()).empty())
			rolled.push_back(readFile(entry.path()));
	}
	EXPECT_EQ((std::vector<std::string>{"first period\n"}), rolled);
}

// ------------------------------------------------------------------ buffered writing

// With BufferedIO the lines of a thread that holds its lines wait for its
// flush; everything else reaches the file at once. No flush interval runs
// during the case (an hour).
TEST_F(LogTest, HeldLinesWaitForTheirThreadUnlessSomethingElseIsWritten)
{
	configureFrom(rollingConfig(R"(<level value="ALL"/>)",
		R"(<param name="BufferedIO" value="true"/><param name="FlushInterval" value="3600000"/>)"));
	const LoggerPtr log = XLogger::getLogger(L"server.held");
	const auto file = [this] { return readFile(dataFolder() / "log" / "test.log"); };
	struct Restore
	{
		~Restore() { CLog::holdThreadLines(false); }
	} restore;

	XLOG_COMMAND(log, L"not held");
	EXPECT_EQ("COMMAND not held\n", file());

	CLog::holdThreadLines(true);
	XLOG_COMMAND(log, L"held one");
	XLOG_REPLY(log, L"held two");
	EXPECT_EQ("COMMAND not held\n", file());
	CLog::flushHeldLines();
	EXPECT_EQ("COMMAND not held\nCOMMAND held one\nREPLY held two\n", file());

	// A warning goes at once, and takes what was held with it.
	XLOG_INFO(log, L"held three");
	XLOG_WARN(log, L"warned");
	EXPECT_NE(std::string::npos, file().find("INFO held three\nWARN warned\n")) << file();

	// So does a line of a thread that does not hold its lines.
	XLOG_INFO(log, L"held four");
	std::thread([&log] { XLOG_INFO(log, L"elsewhere"); }).join();
	EXPECT_NE(std::string::npos, file().find("INFO held four\nINFO elsewhere\n")) << file();

	// Closing the appender writes what it holds.
	XLOG_INFO(log, L"held five");
	log4cxx::LogManager::resetConfiguration();
	EXPECT_NE(std::string::npos, file().find("INFO held five\n")) << file();
}

TEST_F(LogTest, HeldLinesReachTheFileWithinTheFlushInterval)
{
	configureFrom(rollingConfig(R"(<level value="ALL"/>)",
		R"(<param name="BufferedIO" value="true"/><param name="FlushInterval" value="20"/>)"));
	CLog::holdThreadLines(true);
	XLOG_INFO(XLogger::getLogger(L"server.held"), L"waiting");
	const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
	std::string text;
	while ((text = readFile(dataFolder() / "log" / "test.log")).empty() && std::chrono::steady_clock::now() < deadline)
		std::this_thread::sleep_for(std::chrono::milliseconds(5));
	CLog::holdThreadLines(false);
	EXPECT_EQ("INFO waiting\n", text);
}

TEST_F(LogTest, WithoutBufferedIOEveryLineIsWrittenAtOnce)
{
	configureFrom(rollingConfig(R"(<level value="ALL"/>)"));
	CLog::holdThreadLines(true);
	XLOG_INFO(XLogger::getLogger(L"server.held"), L"at once");
	const std::string text = readFile(dataFolder() / "log" / "test.log");
	CLog::holdThreadLines(false);
	EXPECT_EQ("INFO at once\n", text);
}

// ------------------------------------------------------------------ appenders

TEST_F(LogTest, LogFilesAndAppenderListing)
{
	configureFrom(R"(<?xml version="1.0" encoding="UTF-8"?>
<log4j:configuration xmlns:log4j="http://jakarta.apache.org/log4j/">
  <appender name="plain" class="FileAppender">
    <param name="File" value="log/plain.log"/>
    <layout class="PatternLayout"><param name="ConversionPattern" value="%m%n"/></layout>
  </appender>
  <appender name="daily" class="DailyRollingFileAppender">
    <param name="File" value="log/daily.log"/>
    <rollingPolicy class="TimeBasedRollingPolicy">
      <param name="FileNamePattern" value="log/daily-%d{yyyy-MM-dd}.log"/>
    </rollingPolicy>
    <layout class="PatternLayout"><param name="ConversionPattern" value="%m%n"/></layout>
  </appender>
  <root>
    <level value="INFO"/>
    <appender-ref ref="plain"/>
    <appender-ref ref="daily"/>
  </root>
</log4j:configuration>
)");
	const auto other = std::make_shared<logtest::CapturingAppender>();
	other->setName(LOG4CXX_STR("memory"));
	log4cxx::Logger::getRootLogger()->addAppender(other);

	EXPECT_EQ((std::vector<std::wstring>{L"log/plain.log", L"log/daily.log"}), CLog::getLogFiles());

	// The listing goes to "server" at DEBUG: the rolling file and the
	// appender that is no file, not the plain file.
	const LoggerPtr server = XLogger::getLogger(L"server");
	server->setLevel(Level::getDebug());
	server->setAdditivity(false);
	const auto listing = std::make_shared<logtest::CapturingAppender>();
	server->addAppender(listing);
	EXPECT_TRUE(CLog::getAppenders());
	std::vector<std::string> logged;
	for (const auto& event : listing->events())
		logged.push_back(event->getMessage());
	EXPECT_EQ((std::vector<std::string>{"Log Appenders: ", "  Rolling File Appender 'daily' file: log/daily.log",
				  "  Appender 'memory'"}),
		logged);

	// Nothing is listed when DEBUG is off for "server".
	server->setLevel(Level::getInfo());
	EXPECT_TRUE(CLog::getAppenders());
	EXPECT_EQ(3u, listing->events().size());
}

TEST_F(LogTest, NoAppendersGivesFalseAndAnEmptyList)
{
	log4cxx::Logger::getRootLogger()->removeAllAppenders();
	EXPECT_FALSE(CLog::getAppenders());
	EXPECT_TRUE(CLog::getLogFiles().empty());
}

TEST_F(LogTest, RemoveAppenderByName)
{
	const auto appender = std::make_shared<logtest::CapturingAppender>();
	appender->setName(LOG4CXX_STR("gone"));
	log4cxx::Logger::getRootLogger()->addAppender(appender);
	EXPECT_TRUE(CLog::removeAppender(L"gone"));
	EXPECT_FALSE(log4cxx::Logger::getRootLogger()->getAppender(LOG4CXX_STR("gone")));
	EXPECT_FALSE(CLog::removeAppender(L"gone"));
	EXPECT_FALSE(CLog::removeAppender(L"never there"));
}

// ------------------------------------------------------------------ root level

TEST_F(LogTest, RootLevelIndex)
{
	struct Case
	{
		log4cxx::LevelPtr level;
		int index;
	};
	const Case cases[] = {
		{Level::getTrace(), 0}, {Level::getDebug(), 0}, {Level::getInfo(), 1}, {Level::getWarn(), 2},
		{Level::getError(), 3}, {Level::getFatal(), 4}, {Level::getAll(), 0}, {Level::getOff(), 0},
		{XLevel::getCommand(), 0}, {XLevel::getSystem(), 0},
	};
	const LoggerPtr root = log4cxx::Logger::getRootLogger();
	for (const Case& c : cases)
	{
		SCOPED_TRACE(c.level->toInt());
		root->setLevel(c.level);
		EXPECT_EQ(c.index, CLog::getRootLogLevel());
	}
}

TEST_F(LogTest, SetRootLevelByIndex)
{
	const LoggerPtr root = log4cxx::Logger::getRootLogger();
	const int expected[] = {Level::DEBUG_INT, Level::INFO_INT, Level::WARN_INT, Level::ERROR_INT, Level::FATAL_INT};
	for (int index = 0; index < 5; ++index)
	{
		CLog::setRootLogLevel(index);
		EXPECT_EQ(expected[index], root->getLevel()->toInt());
		EXPECT_EQ(index, CLog::getRootLogLevel());
	}
	for (int index : {5, -1, 100})
	{
		CLog::setRootLogLevel(index);
		EXPECT_EQ(Level::FATAL_INT, root->getLevel()->toInt()) << index;
	}
}

// ------------------------------------------------------------------ contexts and basic set-up

TEST_F(LogTest, ServerContextIsPushedAndPopped)
{
	log4cxx::NDC::remove();
	CLog::pushServerContext();
	EXPECT_EQ(1, log4cxx::NDC::getDepth());
	EXPECT_EQ(LOG4CXX_STR("server"), log4cxx::NDC::peek());
	CLog::popContext();
	EXPECT_EQ(0, log4cxx::NDC::getDepth());
}

TEST_F(LogTest, BasicConfigurationWritesToTheConsole)
{
	CLog::configureBasic();
	const auto appenders = log4cxx::Logger::getRootLogger()->getAllAppenders();
	ASSERT_EQ(1u, appenders.size());
	EXPECT_FALSE(log4cxx::cast<log4cxx::FileAppender>(appenders[0]));
	EXPECT_TRUE(CLog::getLogFiles().empty());
}

} // namespace
