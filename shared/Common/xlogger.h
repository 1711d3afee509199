#pragma once

// The program's layer over log4cxx: its own five levels, the logger class
// and factory every logger is made by, and the log statement macros.
//
//   log4cxx::LoggerPtr log = log4cxx::XLogger::getLogger(L"server");
//   XLOG_ERROR(log, L"Unable to open '" << path << L"'");
//   XLOG_COMMAND(log, L"USER " << name);
//
// Each statement tests its level first, so no text is built for a line that
// is not going to be written. The text goes to log4cxx with its control
// characters escaped (LogTextEscape.h): one statement is one log line.

#include "shared/Common/LogTextEscape.h"

#include <log4cxx/helpers/messagebuffer.h>
#include <log4cxx/level.h>
#include <log4cxx/logger.h>
#include <log4cxx/spi/loggerfactory.h>

#include <concepts>
#include <cstdint>
#include <string>
#include <utility>

namespace log4cxx
{

// Five levels between INFO (20000) and WARN (30000): a threshold of INFO lets
// them all through, a threshold of WARN blocks them all.
class XLevel : public Level
{
	DECLARE_LOG4CXX_LEVEL(XLevel)

public:
	enum
	{
		SYSTEM_INT = 20001,
		REPLY_INT = 20002,
		CONNECT_INT = 20003,
		COMMAND_INT = 20004,
		SUGGEST_INT = 20005
	};

	// Syslog severity of all five levels (informational).
	static constexpr int SYSLOG_EQUIVALENT = 6;

	XLevel(int level, const LogString& name, int syslogEquivalent);

	static LevelPtr getSystem();
	static LevelPtr getReply();
	static LevelPtr getConnect();
	static LevelPtr getCommand();
	static LevelPtr getSuggest();

	// A number of one of the five levels gives that level; any other goes
	// to log4cxx's own conversion. Unknown values give the default (DEBUG).
	static LevelPtr toLevel(int value);
	static LevelPtr toLevel(int value, const LevelPtr& defaultLevel);

	// Names compare without regard to case; other names go to log4cxx's own
	// conversion. An empty or unknown name gives the default (DEBUG).
	static LevelPtr toLevel(const std::wstring& name);
	static LevelPtr toLevel(const std::wstring& name, const LevelPtr& defaultLevel);
	static LevelPtr toLevel(const std::string& name);
	static LevelPtr toLevel(const std::string& name, const LevelPtr& defaultLevel);
	static LevelPtr toLevelLS(const LogString& name);
	static LevelPtr toLevelLS(const LogString& name, const LevelPtr& defaultLevel);
};

// The logger class of the program. It adds nothing to log4cxx's Logger but
// its class name and the tests of the program's own levels.
class XLogger : public Logger
{
public:
	DECLARE_ABSTRACT_LOG4CXX_OBJECT(XLogger)
	BEGIN_LOG4CXX_CAST_MAP()
	LOG4CXX_CAST_ENTRY(XLogger)
	LOG4CXX_CAST_ENTRY_CHAIN(Logger)
	END_LOG4CXX_CAST_MAP()

	XLogger(helpers::Pool& pool, const LogString& name);

	// The logger of that name, made by the program's factory when new.
	static LoggerPtr getLogger(const std::wstring& name);
	static LoggerPtr getLogger(const helpers::Class& clazz);

	static bool isSystemEnabled(const LoggerPtr& logger);
	static bool isReplyEnabled(const LoggerPtr& logger);
	static bool isConnectEnabled(const LoggerPtr& logger);
	static bool isCommandEnabled(const LoggerPtr& logger);
	static bool isSuggestEnabled(const LoggerPtr& logger);

	void system(const std::wstring& message, const spi::LocationInfo& location) const;
	void system(const std::wstring& message) const;
	void reply(const std::wstring& message, const spi::LocationInfo& location) const;
	void reply(const std::wstring& message) const;
	void connect(const std::wstring& message, const spi::LocationInfo& location) const;
	void connect(const std::wstring& message) const;
	void command(const std::wstring& message, const spi::LocationInfo& location) const;
	void command(const std::wstring& message) const;
	void suggest(const std::wstring& message, const spi::LocationInfo& location) const;
	void suggest(const std::wstring& message) const;

	// True when `level` (one of the program's levels) would be logged by
	// `logger`: the repository threshold lets it through and it is at or
	// above the logger's effective level.
	static bool isLevelEnabled(const LoggerPtr& logger, const LevelPtr& level);
};

// Makes every logger of the hierarchy an XLogger.
class XFactory : public virtual spi::LoggerFactory
{
public:
	DECLARE_LOG4CXX_OBJECT(XFactory)
	BEGIN_LOG4CXX_CAST_MAP()
	LOG4CXX_CAST_ENTRY(XFactory)
	LOG4CXX_CAST_ENTRY(spi::LoggerFactory)
	END_LOG4CXX_CAST_MAP()

	LoggerPtr makeNewLoggerInstance(helpers::Pool& pool, const LogString& name) const override;
};

// Registers the program's logging classes (XLevel, XLogger, XFactory,
// DailyRollingFileAppender) with log4cxx's class registry so a
// configuration file can name them. Also done during static initialisation;
// calling it again is harmless.
void registerProgramLoggingClasses();

// Checked narrowing of a 64-bit count: the converted value is always kept,
// and a warning is logged when the conversion lost the value.
//
//   int len = log4cxx::checked_cast_logger(log, "nBufLen").narrow<int>(size);
//
// On a hot path pass the function that names the logger instead: it is
// called, and the logger looked up, only when a value was narrowed.
class checked_cast_logger
{
public:
	using LoggerSource = LoggerPtr (*)();

	checked_cast_logger(LoggerPtr logger, const char* valueName)
		: m_logger(std::move(logger)), m_valueName(valueName)
	{
	}
	checked_cast_logger(LoggerSource source, const char* valueName) : m_source(source), m_valueName(valueName) {}

	template <std::signed_integral To>
	To narrow(std::uint64_t value) const
	{
		const To converted = static_cast<To>(value);
		if (converted < 0 || static_cast<std::uint64_t>(converted) != value)
		{
			report(value, converted,
				spi::LocationInfo(__FILE__, spi::LocationInfo::calcShortFileName(__FILE__),
					__PRETTY_FUNCTION__, __LINE__));
		}
		return converted;
	}

	// Logs "Value was narrowed. <name> changed from [ <before> ] to [ <after> ]"
	// at WARN when WARN is enabled for the logger.
	void report(std::uint64_t before, long long after, const spi::LocationInfo& location) const;

private:
	LoggerPtr m_logger;
	LoggerSource m_source = nullptr;
	const char* m_valueName;
};

} // namespace log4cxx

// Location of the statement: file, short file name, full function signature, line.
#define XLOG_LOCATION_                                                                       \
	::log4cxx::spi::LocationInfo(__FILE__,                                                   \
		::log4cxx::spi::LocationInfo::calcShortFileName(__FILE__), __PRETTY_FUNCTION__, __LINE__)

// One log statement: test, build the wide text, escape it, hand the event
// to log4cxx.
#define XLOG_AT_(logger, test, level, message)                                                   \
	do                                                                                            \
	{                                                                                             \
		const ::log4cxx::LoggerPtr& xlogLogger_ = (logger);                                       \
		if (test(xlogLogger_))                                                                    \
		{                                                                                         \
			::log4cxx::helpers::WideMessageBuffer xlogBuf_;                                       \
			std::wstring xlogEscaped_;                                                            \
			xlogLogger_->forcedLog(                                                               \
				level, ::logSafeText(xlogBuf_.str(xlogBuf_ << message), xlogEscaped_), XLOG_LOCATION_); \
		}                                                                                         \
	} while (0)

#define XLOG_TRACE(logger, message) \
	XLOG_AT_(logger, ::log4cxx::Logger::isTraceEnabledFor, ::log4cxx::Level::getTrace(), message)
#define XLOG_DEBUG(logger, message) \
	XLOG_AT_(logger, ::log4cxx::Logger::isDebugEnabledFor, ::log4cxx::Level::getDebug(), message)
#define XLOG_INFO(logger, message) \
	XLOG_AT_(logger, ::log4cxx::Logger::isInfoEnabledFor, ::log4cxx::Level::getInfo(), message)
#define XLOG_WARN(logger, message) \
	XLOG_AT_(logger, ::log4cxx::Logger::isWarnEnabledFor, ::log4cxx::Level::getWarn(), message)
#define XLOG_ERROR(logger, message) \
	XLOG_AT_(logger, ::log4cxx::Logger::isErrorEnabledFor, ::log4cxx::Level::getError(), message)
#define XLOG_FATAL(logger, message) \
	XLOG_AT_(logger, ::log4cxx::Logger::isFatalEnabledFor, ::log4cxx::Level::getFatal(), message)

#define XLOG_SYSTEM(logger, message) \
	XLOG_AT_(logger, ::log4cxx::XLogger::isSystemEnabled, ::log4cxx::XLevel::getSystem(), message)
#define XLOG_REPLY(logger, message) \
	XLOG_AT_(logger, ::log4cxx::XLogger::isReplyEnabled, ::log4cxx::XLevel::getReply(), message)
#define XLOG_CONNECT(logger, message) \
	XLOG_AT_(logger, ::log4cxx::XLogger::isConnectEnabled, ::log4cxx::XLevel::getConnect(), message)
#define XLOG_COMMAND(logger, message) \
	XLOG_AT_(logger, ::log4cxx::XLogger::isCommandEnabled, ::log4cxx::XLevel::getCommand(), message)
#define XLOG_SUGGEST(logger, message) \
	XLOG_AT_(logger, ::log4cxx::XLogger::isSuggestEnabled, ::log4cxx::XLevel::getSuggest(), message)
