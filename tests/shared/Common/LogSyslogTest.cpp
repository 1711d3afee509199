#include "shared/Common/Log.h"

#include "shared/Common/QuilSyslogAppender.h"
#include "shared/Common/xlogger.h"
#include "tests/shared/Common/LogTestSupport.h"
#include "tests/shared/Common/UdpReceiver.h"

#include <gtest/gtest.h>

#include <log4cxx/logmanager.h>
#include <log4cxx/mdc.h>
#include <log4cxx/ndc.h>
#include <log4cxx/patternlayout.h>
#include <log4cxx/spi/loggingevent.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <cwchar>
#include <optional>
#include <stdexcept>
#include <string>

using log4cxx::Level;
using log4cxx::LoggerPtr;
using log4cxx::XLogger;

namespace
{

using logtest::UdpReceiver;

class LogSyslogTest : public ::testing::Test
{
protected:
	void SetUp() override { log4cxx::LogManager::resetConfiguration(); }
	void TearDown() override
	{
		log4cxx::LogManager::resetConfiguration();
		log4cxx::MDC::clear();
		log4cxx::NDC::remove();
	}

	static log4cxx::AppenderPtr rootAppender(const wchar_t* name)
	{
		LOG4CXX_DECODE_WCHAR(logName, std::wstring(name));
		return log4cxx::Logger::getRootLogger()->getAppender(logName);
	}

	UdpReceiver m_receiver;
};

// Syslog priority: facility code times 8 plus the level's severity.
std::string priority(int facilityCode, int severity)
{
	return "<" + std::to_string(facilityCode * 8 + severity) + ">";
}

constexpr int kLocal3 = 19;

TEST_F(LogSyslogTest, InstalledAppenderSendsTheTestLineAndLaterLines)
{
	const std::optional<std::wstring> error = CLog::createSyslogLayout(L"syslog", m_receiver.hostText(), L"LOCAL3", 7);
	ASSERT_FALSE(error) << std::string(error->begin(), error->end());
	ASSERT_TRUE(rootAppender(L"syslog"));

	// The test line goes out at the appender's threshold (all levels: ALL, severity 7).
	const auto probe = m_receiver.receive();
	ASSERT_TRUE(probe);
	EXPECT_EQ(0u, probe->rfind(priority(kLocal3, 7), 0)) << *probe;
	EXPECT_NE(std::string::npos, probe->find("Preparing to enable syslog")) << *probe;

	// The program's own levels pass a threshold index outside the table and
	// print by their names.
	const LoggerPtr log = XLogger::getLogger(L"server.user.ftp");
	log4cxx::MDC::put(std::wstring(L"client.ip"), std::wstring(L"192.0.2.7"));
	log4cxx::MDC::put(std::wstring(L"client.user"), std::wstring(L"alice"));
	log4cxx::NDC::push(std::wstring(L"session 12"));
	XLOG_COMMAND(log, L"RETR report.pdf");
	const auto line = m_receiver.receive();
	ASSERT_TRUE(line);
	EXPECT_EQ(0u, line->rfind(priority(kLocal3, 6) + "COMMAND ", 0)) << *line;
	EXPECT_NE(std::string::npos, line->find(" [session 12] - [192.0.2.7]:alice -  RETR report.pdf")) << *line;

	XLOG_ERROR(log, L"disk full");
	const auto errorLine = m_receiver.receive();
	ASSERT_TRUE(errorLine);
	EXPECT_EQ(0u, errorLine->rfind(priority(kLocal3, 3) + "ERROR ", 0)) << *errorLine;
}

TEST_F(LogSyslogTest, ThresholdIndexFiltersLines)
{
	ASSERT_FALSE(CLog::createSyslogLayout(L"syslog", m_receiver.hostText(), L"user", 2));
	const auto probe = m_receiver.receive();
	ASSERT_TRUE(probe);
	EXPECT_EQ(0u, probe->rfind(priority(1, 4), 0)) << *probe; // WARN is severity 4

	const LoggerPtr log = XLogger::getLogger(L"server");
	XLOG_SUGGEST(log, L"below WARN");
	XLOG_INFO(log, L"below WARN too");
	XLOG_WARN(log, L"at WARN");
	const auto line = m_receiver.receive();
	ASSERT_TRUE(line);
	EXPECT_NE(std::string::npos, line->find("at WARN")) << *line;
}

TEST_F(LogSyslogTest, RecreatingReplacesTheAppenderOfThatName)
{
	ASSERT_FALSE(CLog::createSyslogLayout(L"syslog", m_receiver.hostText(), L"user", 1));
	ASSERT_FALSE(CLog::createSyslogLayout(L"syslog", m_receiver.hostText(), L"user", 1));
	int named = 0;
	for (const auto& appender : log4cxx::Logger::getRootLogger()->getAllAppenders())
		named += appender->getName() == LOG4CXX_STR("syslog") ? 1 : 0;
	EXPECT_EQ(1, named);
	EXPECT_TRUE(CLog::removeAppender(L"syslog"));
	EXPECT_FALSE(rootAppender(L"syslog"));
}

TEST_F(LogSyslogTest, FailedTestWriteReportsTheErrorAndLeavesNoAppender)
{
	ASSERT_FALSE(CLog::createSyslogLayout(L"syslog", m_receiver.hostText(), L"user", 1));
	ASSERT_TRUE(rootAppender(L"syslog"));

	// The broadcast address refuses a socket without SO_BROADCAST; the
	// reserved ".invalid" domain never resolves.
	for (const wchar_t* host : {L"255.255.255.255:514", L"no-such-host.invalid:514"})
	{
		SCOPED_TRACE(std::string(host, host + std::wcslen(host)));
		const std::optional<std::wstring> error = CLog::createSyslogLayout(L"syslog", host, L"user", 1);
		ASSERT_TRUE(error);
		EXPECT_FALSE(error->empty());
		EXPECT_NE(std::wstring(L"log4cxx threw during syslog initialization;  syslog configuration may be incorrect"),
			*error);
		EXPECT_FALSE(rootAppender(L"syslog")) << "the earlier appender of that name stays removed";
	}
}

// ------------------------------------------------------------------ exception policies

log4cxx::spi::LoggingEventPtr testEvent()
{
	return std::make_shared<log4cxx::spi::LoggingEvent>(
		LOG4CXX_STR("test"), Level::getError(), LOG4CXX_STR("message"), LOG4CXX_LOCATION);
}

TEST_F(LogSyslogTest, RethrowPolicyReportsWriteErrorsAndNothrowPolicyDropsThem)
{
	const auto layout = std::make_shared<log4cxx::PatternLayout>(LOG4CXX_STR("%m"));
	log4cxx::helpers::Pool pool;

	CQuilSyslogAppender<nothrow_except> quiet(layout, L"255.255.255.255:514", L"user");
	EXPECT_NO_THROW(quiet.append(testEvent(), pool));

	CQuilSyslogAppender<rethrow_except> loud(quiet);
	try
	{
		loud.append(testEvent(), pool);
		ADD_FAILURE() << "expected the write to fail";
	}
	catch (const std::runtime_error& error)
	{
		EXPECT_NE(std::string(), error.what());
	}
}

TEST_F(LogSyslogTest, CopyTakesOverFacilityHostLayoutThresholdAndName)
{
	const auto layout = std::make_shared<log4cxx::PatternLayout>(LOG4CXX_STR("%p|%m"));
	CQuilSyslogAppender<nothrow_except> original(layout, m_receiver.hostText(), L"local3");
	original.setThreshold(Level::getWarn());
	original.setName(LOG4CXX_STR("original"));

	CQuilSyslogAppender<rethrow_except> copy(original);
	EXPECT_EQ(original.getFacility(), copy.getFacility());
	EXPECT_EQ(original.getHostText(), copy.getHostText());
	EXPECT_EQ(layout, copy.getLayout());
	EXPECT_EQ(Level::WARN_INT, copy.getThreshold()->toInt());
	EXPECT_EQ(LOG4CXX_STR("original"), copy.getName());

	// It sends where the original would, with the port kept.
	log4cxx::helpers::Pool pool;
	copy.append(testEvent(), pool);
	const auto line = m_receiver.receive();
	ASSERT_TRUE(line);
	EXPECT_EQ(priority(kLocal3, 3) + "ERROR|message", *line);
}

} // namespace
