#pragma once

// An appender that hands every log line to a listener as a CLogMessage: the
// live log views of the console and of the web administration are fed this
// way. A logging configuration file can name the class
// ("LoggerCallbackAppender"); the server and the console's SOAP client
// install one on the root logger with installLoggerCallbackAppender.

#include "shared/Common/LoggerListener.h"

#include <log4cxx/appenderskeleton.h>

#include <atomic>
#include <memory>

namespace log4cxx
{

class LoggerCallbackAppender : public AppenderSkeleton
{
public:
	// Run-time class object named "LoggerCallbackAppender"; its instances
	// have no listener.
	DECLARE_LOG4CXX_OBJECT(LoggerCallbackAppender)
	BEGIN_LOG4CXX_CAST_MAP()
	LOG4CXX_CAST_ENTRY(LoggerCallbackAppender)
	LOG4CXX_CAST_ENTRY_CHAIN(AppenderSkeleton)
	END_LOG4CXX_CAST_MAP()

	LoggerCallbackAppender() = default;

	// The listener is not owned: it must outlive the appender, or the
	// appender must be taken off its loggers first. Null drops every line.
	void setListener(ILoggerListener* listener);
	ILoggerListener* getListener() const;

	void close() override {}
	bool requiresLayout() const override { return false; }

protected:
	// Builds the record and calls the listener on the logging thread. Lines
	// without a level, or arriving while no listener is set, are dropped.
	void append(const spi::LoggingEventPtr& event, helpers::Pool& pool) override;

private:
	std::atomic<ILoggerListener*> m_listener{nullptr};
};

using LoggerCallbackAppenderPtr = std::shared_ptr<LoggerCallbackAppender>;

// The level bit (LogMessageType) of a log4cxx level: the first of SYSTEM,
// REPLY, COMMAND, CONNECT, TRACE, DEBUG, ERROR, WARN, SUGGEST, FATAL equal
// to it, and 2048 for INFO and every other level.
std::int32_t logMessageTypeOf(const LevelPtr& level);

// Creates a callback appender named "callbackAppender" with that listener
// and a threshold by small level index (-1 TRACE, 0 DEBUG, 1 INFO, 2 WARN,
// 3 ERROR, 4 FATAL; any other index lets every level through), and adds it
// to the root logger. The caller keeps the returned pointer to remove the
// appender again before the listener goes away.
LoggerCallbackAppenderPtr installLoggerCallbackAppender(ILoggerListener& listener, int thresholdIndex);

} // namespace log4cxx
