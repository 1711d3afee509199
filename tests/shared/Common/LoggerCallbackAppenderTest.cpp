#include "shared/Common/LoggerCallbackAppender.h"

#include "shared/Common/BoolText.h"
#include "shared/Common/LogContextScope.h"
#include "shared/Common/LogMessage.h"
#include "shared/Common/StringToULong.h"
#include "shared/Common/xlogger.h"
#include "tests/shared/Common/LogTestSupport.h"

#include <gtest/gtest.h>

#include <log4cxx/helpers/class.h>
#include <log4cxx/logmanager.h>
#include <log4cxx/mdc.h>
#include <log4cxx/ndc.h>
#include <log4cxx/spi/loggingevent.h>
#include <log4cxx/xml/domconfigurator.h>

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <climits>
#include <cstdlib>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

using log4cxx::Level;
using log4cxx::LoggerCallbackAppender;
using log4cxx::LoggerCallbackAppenderPtr;
using log4cxx::LoggerPtr;
using log4cxx::XLevel;
using log4cxx::XLogger;

namespace
{

// Keeps every record it is given; records arrive on many threads.
class RecordingListener : public ILoggerListener
{
public:
	void onLogMessage(CLogMessage& message) override
	{
		std::lock_guard<std::mutex> lock(m_mutex);
		m_messages.push_back(message);
	}

	std::vector<CLogMessage> messages() const
	{
		std::lock_guard<std::mutex> lock(m_mutex);
		return m_messages;
	}

private:
	mutable std::mutex m_mutex; // guards m_messages
	std::vector<CLogMessage> m_messages;
};

// log4cxx's configuration and the thread's diagnostic contexts are
// process-wide state: every case starts unconfigured with empty contexts
// and leaves them so.
class LoggerCallbackAppenderTest : public ::testing::Test
{
protected:
	void SetUp() override { resetLogging(); }
	void TearDown() override { resetLogging(); }

	static void resetLogging()
	{
		log4cxx::LogManager::resetConfiguration();
		log4cxx::NDC::remove();
		log4cxx::MDC::clear();
	}

	// An appender that lets every level through, on a root logger at TRACE.
	LoggerCallbackAppenderPtr install(int thresholdIndex = -1)
	{
		log4cxx::Logger::getRootLogger()->setLevel(Level::getTrace());
		return log4cxx::installLoggerCallbackAppender(m_listener, thresholdIndex);
	}

	static LoggerPtr logger() { return XLogger::getLogger(L"server"); }

	static std::wstring ndcTop()
	{
		std::wstring top;
		log4cxx::NDC::peek(top);
		return top;
	}

	RecordingListener m_listener;
};

TEST_F(LoggerCallbackAppenderTest, EachLevelArrivesWithItsBit)
{
	install();
	const LoggerPtr log = logger();
	XLOG_TRACE(log, L"trace");
	XLOG_DEBUG(log, L"debug");
	XLOG_INFO(log, L"info");
	XLOG_WARN(log, L"warn");
	XLOG_ERROR(log, L"error");
	XLOG_FATAL(log, L"fatal");
	XLOG_SYSTEM(log, L"system");
	XLOG_REPLY(log, L"reply");
	XLOG_CONNECT(log, L"connect");
	XLOG_COMMAND(log, L"command");
	XLOG_SUGGEST(log, L"suggest");

	const std::vector<std::pair<std::wstring, std::int32_t>> expected = {
		{L"trace", 1}, {L"debug", 4}, {L"info", 2048}, {L"warn", 32}, {L"error", 16}, {L"fatal", 8},
		{L"system", 64}, {L"reply", 512}, {L"connect", 256}, {L"command", 128}, {L"suggest", 1024},
	};
	const auto messages = m_listener.messages();
	ASSERT_EQ(messages.size(), expected.size());
	for (std::size_t i = 0; i < expected.size(); ++i)
	{
		EXPECT_EQ(messages[i].msg, expected[i].first);
		EXPECT_EQ(messages[i].type, expected[i].second) << "level of " << i;
	}
}

TEST_F(LoggerCallbackAppenderTest, LevelsOutsideTheTableAreInfo)
{
	EXPECT_EQ(log4cxx::logMessageTypeOf(Level::getInfo()), LOG_MESSAGE_INFO);
	EXPECT_EQ(log4cxx::logMessageTypeOf(Level::getAll()), LOG_MESSAGE_INFO);
	EXPECT_EQ(log4cxx::logMessageTypeOf(Level::getOff()), LOG_MESSAGE_INFO);
	EXPECT_EQ(log4cxx::logMessageTypeOf(nullptr), LOG_MESSAGE_INFO);
}

TEST_F(LoggerCallbackAppenderTest, ServerScopeMarksServerLines)
{
	install();
	{
		CLogContextScope scope(L"server");
		XLOG_INFO(logger(), L"server-wide");
	}
	const auto messages = m_listener.messages();
	ASSERT_EQ(messages.size(), 1u);
	EXPECT_EQ(messages[0].sourceId, L"server");
	EXPECT_TRUE(messages[0].isServerMessage());
	EXPECT_EQ(messages[0].getSessionNumber(), -1);
	EXPECT_EQ(log4cxx::NDC::getDepth(), 0);
}

TEST_F(LoggerCallbackAppenderTest, ReplacingScopeCarriesTheSessionAndPutsServerBack)
{
	install();
	CLogContextScope server(L"server");
	{
		CLogContextScope session(17ul, true, false);
		EXPECT_EQ(log4cxx::NDC::getDepth(), 1);
		XLOG_COMMAND(logger(), L"USER alice");
	}
	EXPECT_EQ(ndcTop(), L"server");
	EXPECT_EQ(log4cxx::NDC::getDepth(), 1);
	XLOG_INFO(logger(), L"after");

	const auto messages = m_listener.messages();
	ASSERT_EQ(messages.size(), 2u);
	EXPECT_EQ(messages[0].sourceId, L"17");
	EXPECT_FALSE(messages[0].isServerMessage());
	EXPECT_EQ(messages[0].getSessionNumber(), 17);
	EXPECT_EQ(messages[1].sourceId, L"server");
}

TEST_F(LoggerCallbackAppenderTest, ReplacingScopeOnAnEmptyContextRestoresNothing)
{
	{
		CLogContextScope session(5ul, true, false);
		EXPECT_EQ(ndcTop(), L"5");
	}
	EXPECT_EQ(log4cxx::NDC::getDepth(), 0);
}

TEST_F(LoggerCallbackAppenderTest, ConnectionScopeCarriesMappedValuesAndRemovesEverything)
{
	install();
	log4cxx::MDC::put(std::wstring(L"other.key"), std::wstring(L"kept until the scope ends"));
	{
		CLogContextScope session(17ul, false, true);
		log4cxx::MDC::put(kLogContextClientIp, std::wstring(L"192.0.2.7"));
		log4cxx::MDC::put(kLogContextClientUser, std::wstring(L"alice"));
		log4cxx::MDC::put(kLogContextClientSession, std::wstring(L"S-17"));
		XLOG_CONNECT(logger(), L"connected");
		log4cxx::MDC::remove(kLogContextClientUser);
		XLOG_REPLY(logger(), L"221 Goodbye");
	}
	EXPECT_EQ(log4cxx::NDC::getDepth(), 0);
	EXPECT_EQ(log4cxx::MDC::get(kLogContextClientIp), L"");
	EXPECT_EQ(log4cxx::MDC::get(kLogContextClientSession), L"");
	EXPECT_EQ(log4cxx::MDC::get(std::wstring(L"other.key")), L"");

	XLOG_INFO(logger(), L"outside");
	const auto messages = m_listener.messages();
	ASSERT_EQ(messages.size(), 3u);
	EXPECT_EQ(messages[0].sourceId, L"17");
	EXPECT_EQ(messages[0].ip, L"192.0.2.7");
	EXPECT_EQ(messages[0].user, L"alice");
	EXPECT_EQ(messages[0].session, L"S-17");
	EXPECT_EQ(messages[0].type, LOG_MESSAGE_CONNECT);
	EXPECT_EQ(messages[1].user, L"");
	EXPECT_EQ(messages[1].ip, L"192.0.2.7");
	// No context at all: a server line with empty mapped values.
	EXPECT_EQ(messages[2].sourceId, L"");
	EXPECT_TRUE(messages[2].isServerMessage());
	EXPECT_EQ(messages[2].ip, L"");
	EXPECT_EQ(messages[2].session, L"");
}

TEST_F(LoggerCallbackAppenderTest, NestedScopesUndoInReverseOrder)
{
	CLogContextScope outer(L"server");
	{
		CLogContextScope inner(3ul, false, false);
		{
			CLogContextScope innermost(4ul, true, false);
			EXPECT_EQ(ndcTop(), L"4");
			EXPECT_EQ(log4cxx::NDC::getDepth(), 2);
		}
		EXPECT_EQ(ndcTop(), L"3");
	}
	EXPECT_EQ(ndcTop(), L"server");
}

TEST_F(LoggerCallbackAppenderTest, ScopesBelongToTheirThread)
{
	install();
	CLogContextScope server(L"server");
	std::thread worker([this] {
		CLogContextScope session(42ul, false, true);
		log4cxx::MDC::put(kLogContextClientIp, std::wstring(L"198.51.100.1"));
		XLOG_INFO(logger(), L"from the worker");
	});
	worker.join();
	XLOG_INFO(logger(), L"from the main thread");

	const auto messages = m_listener.messages();
	ASSERT_EQ(messages.size(), 2u);
	EXPECT_EQ(messages[0].sourceId, L"42");
	EXPECT_EQ(messages[0].ip, L"198.51.100.1");
	EXPECT_EQ(messages[1].sourceId, L"server");
	EXPECT_EQ(messages[1].ip, L"");
}

TEST_F(LoggerCallbackAppenderTest, RecordCarriesTheEventTimeAndRenderedText)
{
	install();
	const auto now = [] {
		return std::chrono::duration_cast<std::chrono::microseconds>(
			std::chrono::system_clock::now().time_since_epoch()).count();
	};
	const auto before = now();
	XLOG_WARN(logger(), L"Unable to open '" << L"caf\u00e9.txt" << L"' (" << 42 << L")");
	const auto after = now();

	const auto messages = m_listener.messages();
	ASSERT_EQ(messages.size(), 1u);
	EXPECT_EQ(messages[0].msg, L"Unable to open 'caf\u00e9.txt' (42)");
	EXPECT_GE(messages[0].time, before);
	EXPECT_LE(messages[0].time, after);
}

TEST_F(LoggerCallbackAppenderTest, SequenceNumbersAreConsecutiveAndUniqueAcrossThreads)
{
	install();
	XLOG_INFO(logger(), L"first");
	XLOG_INFO(logger(), L"second");
	auto messages = m_listener.messages();
	ASSERT_EQ(messages.size(), 2u);
	EXPECT_EQ(messages[1].uniqueId, messages[0].uniqueId + 1);

	constexpr int kThreads = 4;
	constexpr int kLinesEach = 50;
	std::vector<std::thread> threads;
	for (int t = 0; t < kThreads; ++t)
		threads.emplace_back([] {
			for (int i = 0; i < kLinesEach; ++i)
				XLOG_DEBUG(logger(), L"line " << i);
		});
	for (auto& thread : threads)
		thread.join();

	messages = m_listener.messages();
	ASSERT_EQ(messages.size(), 2u + kThreads * kLinesEach);
	std::set<std::uint64_t> ids;
	for (const auto& message : messages)
		ids.insert(message.uniqueId);
	EXPECT_EQ(ids.size(), messages.size());
	// One counter: the ids form an unbroken run.
	EXPECT_EQ(*ids.rbegin() - *ids.begin() + 1, messages.size());
}

// The counter starts at 0 with the process: checked in a fresh process of
// this test program, which runs only the case below.
constexpr const char* kFirstRecordChildVar = "QUILLMAR_CALLBACK_FIRST_RECORD_CHILD";

TEST_F(LoggerCallbackAppenderTest, FirstRecordOfTheProcessIsNumberedZero)
{
	if (std::getenv(kFirstRecordChildVar) != nullptr)
	{
		install();
		XLOG_INFO(logger(), L"first of the process");
		XLOG_INFO(logger(), L"second of the process");
		const auto messages = m_listener.messages();
		ASSERT_EQ(messages.size(), 2u);
		EXPECT_EQ(messages[0].uniqueId, 0u);
		EXPECT_EQ(messages[1].uniqueId, 1u);
		return;
	}

	std::vector<std::string> env;
	for (char** entry = environ; *entry != nullptr; ++entry)
		env.emplace_back(*entry);
	env.push_back(std::string(kFirstRecordChildVar) + "=1");
	std::vector<char*> envp;
	for (auto& entry : env)
		envp.push_back(entry.data());
	envp.push_back(nullptr);

	std::string program = "/proc/self/exe";
	std::string filter = "--gtest_filter=LoggerCallbackAppenderTest.FirstRecordOfTheProcessIsNumberedZero";
	char* argv[] = {program.data(), filter.data(), nullptr};
	pid_t child = 0;
	ASSERT_EQ(::posix_spawn(&child, program.c_str(), nullptr, nullptr, argv, envp.data()), 0);
	int status = 0;
	ASSERT_EQ(::waitpid(child, &status, 0), child);
	ASSERT_TRUE(WIFEXITED(status));
	EXPECT_EQ(WEXITSTATUS(status), 0);
}

TEST_F(LoggerCallbackAppenderTest, InstalledAppenderIsNamedAndHonoursItsThreshold)
{
	const LoggerCallbackAppenderPtr appender = install(2);
	EXPECT_EQ(log4cxx::Logger::getRootLogger()->getAppender(LOG4CXX_STR("callbackAppender")), appender);
	EXPECT_EQ(appender->getListener(), &m_listener);

	XLOG_INFO(logger(), L"info");
	XLOG_SYSTEM(logger(), L"system");
	XLOG_WARN(logger(), L"warn");
	XLOG_FATAL(logger(), L"fatal");
	const auto messages = m_listener.messages();
	ASSERT_EQ(messages.size(), 2u);
	EXPECT_EQ(messages[0].msg, L"warn");
	EXPECT_EQ(messages[1].msg, L"fatal");

	log4cxx::Logger::getRootLogger()->removeAppender(appender);
	XLOG_FATAL(logger(), L"after removal");
	EXPECT_EQ(m_listener.messages().size(), 2u);
}

TEST_F(LoggerCallbackAppenderTest, ThresholdByIndex)
{
	struct Case
	{
		int index;
		std::size_t delivered; // of TRACE, DEBUG, INFO, WARN, ERROR, FATAL
	};
	for (const Case& c : {Case{-1, 6}, Case{0, 5}, Case{1, 4}, Case{3, 2}, Case{4, 1}, Case{5, 6}, Case{-2, 6}})
	{
		resetLogging();
		RecordingListener listener;
		log4cxx::Logger::getRootLogger()->setLevel(Level::getTrace());
		log4cxx::installLoggerCallbackAppender(listener, c.index);
		XLOG_TRACE(logger(), L"t");
		XLOG_DEBUG(logger(), L"d");
		XLOG_INFO(logger(), L"i");
		XLOG_WARN(logger(), L"w");
		XLOG_ERROR(logger(), L"e");
		XLOG_FATAL(logger(), L"f");
		EXPECT_EQ(listener.messages().size(), c.delivered) << "index " << c.index;
		log4cxx::LogManager::resetConfiguration();
	}
}

TEST_F(LoggerCallbackAppenderTest, WithoutListenerLinesAreDropped)
{
	const LoggerCallbackAppenderPtr appender = install();
	appender->setListener(nullptr);
	XLOG_ERROR(logger(), L"nobody listens");
	appender->setListener(&m_listener);
	XLOG_ERROR(logger(), L"somebody listens");
	const auto messages = m_listener.messages();
	ASSERT_EQ(messages.size(), 1u);
	EXPECT_EQ(messages[0].msg, L"somebody listens");
}

// Gives the test the appender's own entry point.
class OpenAppender : public LoggerCallbackAppender
{
public:
	using LoggerCallbackAppender::append;
};

TEST_F(LoggerCallbackAppenderTest, EventsWithoutLevelAreDropped)
{
	OpenAppender appender;
	appender.setListener(&m_listener);
	log4cxx::helpers::Pool pool;
	const auto noLevel = std::make_shared<log4cxx::spi::LoggingEvent>(LOG4CXX_STR("server"), log4cxx::LevelPtr(),
		LOG4CXX_STR("no level"), log4cxx::spi::LocationInfo::getLocationUnavailable());
	appender.append(noLevel, pool);
	EXPECT_TRUE(m_listener.messages().empty());

	const auto withLevel = std::make_shared<log4cxx::spi::LoggingEvent>(LOG4CXX_STR("server"),
		XLevel::getSuggest(), LOG4CXX_STR("with level"), log4cxx::spi::LocationInfo::getLocationUnavailable());
	appender.append(withLevel, pool);
	const auto messages = m_listener.messages();
	ASSERT_EQ(messages.size(), 1u);
	EXPECT_EQ(messages[0].type, LOG_MESSAGE_SUGGEST);
}

TEST_F(LoggerCallbackAppenderTest, ConfigurationFileCanNameTheClass)
{
	const auto& clazz = log4cxx::helpers::Class::forName(LOG4CXX_STR("LoggerCallbackAppender"));
	EXPECT_EQ(&clazz, &LoggerCallbackAppender::getStaticClass());
	EXPECT_EQ(clazz.getName(), LOG4CXX_STR("LoggerCallbackAppender"));

	logtest::TempDir dir;
	const auto config = dir.path() / "log4j.xml";
	logtest::writeFile(config, R"(<?xml version="1.0" encoding="UTF-8"?>
<log4j:configuration xmlns:log4j="http://jakarta.apache.org/log4j/">
  <appender name="live" class="LoggerCallbackAppender">
    <param name="Threshold" value="ERROR"/>
  </appender>
  <root>
    <priority value="DEBUG"/>
    <appender-ref ref="live"/>
  </root>
</log4j:configuration>
)");
	log4cxx::xml::DOMConfigurator::configure(config.wstring());

	const auto live = log4cxx::cast<LoggerCallbackAppender>(
		log4cxx::Logger::getRootLogger()->getAppender(LOG4CXX_STR("live")));
	ASSERT_NE(live, nullptr);
	EXPECT_EQ(live->getListener(), nullptr);
	XLOG_ERROR(logger(), L"before a listener");
	live->setListener(&m_listener);
	XLOG_WARN(logger(), L"below the threshold");
	XLOG_ERROR(logger(), L"delivered");
	const auto messages = m_listener.messages();
	ASSERT_EQ(messages.size(), 1u);
	EXPECT_EQ(messages[0].msg, L"delivered");
	EXPECT_EQ(messages[0].type, LOG_MESSAGE_ERROR);
}

// --------------------------------------------------------------- the record

TEST(LogMessage, SourceTextAndSessionNumberConvertBothWays)
{
	const CLogMessage server(-1, L"m", LOG_MESSAGE_INFO, 5, 6, L"ip", L"user", L"session");
	EXPECT_EQ(server.sourceId, L"server");
	EXPECT_TRUE(server.isServerMessage());
	EXPECT_EQ(server.getSessionNumber(), -1);

	const CLogMessage session(1234567, L"m", LOG_MESSAGE_INFO, 5, 6, L"ip", L"user", L"session");
	EXPECT_EQ(session.sourceId, L"1234567");
	EXPECT_FALSE(session.isServerMessage());
	EXPECT_EQ(session.getSessionNumber(), 1234567);

	struct Case
	{
		const wchar_t* source;
		bool server;
		std::int64_t number;
	};
	for (const Case& c : {Case{L"", true, -1}, Case{L"server", true, -1}, Case{L"Server", false, 0},
			 Case{L"server 17", false, 0}, Case{L"17", false, 17}, Case{L"17 server", false, 17},
			 Case{L"abc", false, 0}})
	{
		const CLogMessage message(std::wstring(c.source), L"", 0, 0, 0, L"", L"", L"");
		EXPECT_EQ(message.isServerMessage(), c.server) << c.source;
		EXPECT_EQ(message.getSessionNumber(), c.number) << c.source;
	}
}

TEST(LogMessage, MoveTakesOverEveryField)
{
	CLogMessage original(L"17", L"text", LOG_MESSAGE_REPLY, 123456789, 42, L"192.0.2.1", L"bob", L"S");
	CLogMessage moved(std::move(original));
	EXPECT_EQ(moved.sourceId, L"17");
	EXPECT_EQ(moved.msg, L"text");
	EXPECT_EQ(moved.type, LOG_MESSAGE_REPLY);
	EXPECT_EQ(moved.time, 123456789);
	EXPECT_EQ(moved.uniqueId, 42u);
	EXPECT_EQ(moved.ip, L"192.0.2.1");
	EXPECT_EQ(moved.user, L"bob");
	EXPECT_EQ(moved.session, L"S");

	CLogMessage assigned;
	assigned = std::move(moved);
	EXPECT_EQ(assigned.msg, L"text");
	EXPECT_EQ(assigned.uniqueId, 42u);
}

TEST(StringToULong, ReadsAsAStreamDoes)
{
	EXPECT_EQ(stringToULong(L"17"), 17ul);
	EXPECT_EQ(stringToULong(L"  42abc"), 42ul);
	EXPECT_EQ(stringToULong(L""), 0ul);
	EXPECT_EQ(stringToULong(L"server"), 0ul);
	EXPECT_EQ(stringToULong(L"18446744073709551615"), ULONG_MAX);
}

// --------------------------------------------------------------- TRUE/FALSE

TEST(BoolText, ParseBool)
{
	struct Case
	{
		const wchar_t* text;
		std::optional<bool> expected;
	};
	for (const Case& c : {Case{L"true", true}, Case{L"TRUE", true}, Case{L"tRuE", true}, Case{L"1", true},
			 Case{L"false", false}, Case{L"FALSE", false}, Case{L"False", false}, Case{L"0", false},
			 Case{L"True ", std::nullopt}, Case{L" False", std::nullopt}, Case{L"\"tRuE\"", std::nullopt},
			 Case{L"true or false", std::nullopt}, Case{L"yes", std::nullopt}, Case{L"", std::nullopt},
			 Case{L"10", std::nullopt}, Case{L" 1", std::nullopt}, Case{L"00", std::nullopt}})
	{
		EXPECT_EQ(parseBool(c.text), c.expected) << c.text;
	}
}

TEST(BoolText, TrueTextIsTheWordTrueInAnyCaseOrOne)
{
	for (const wchar_t* text : {L"true", L"TRUE", L"True", L"tRUE", L"1"})
		EXPECT_TRUE(isTrueText(text)) << text;
	for (const wchar_t* text : {L"false", L"False", L"0", L"yes", L"on", L"", L" true", L"true ", L"11", L"t"})
		EXPECT_FALSE(isTrueText(text)) << text;
}

TEST(BoolText, BoolToTextRoundTrips)
{
	EXPECT_EQ(boolToText(true), L"TRUE");
	EXPECT_EQ(boolToText(false), L"FALSE");
	EXPECT_EQ(parseBool(boolToText(true)), true);
	EXPECT_EQ(parseBool(boolToText(false)), false);
}

} // namespace
