#include "shared/Common/LoggerCallbackAppender.h"

#include "shared/Common/LogContextScope.h"
#include "shared/Common/xlogger.h"

#include <log4cxx/helpers/transcoder.h>
#include <log4cxx/logger.h>
#include <log4cxx/spi/loggingevent.h>

#include <utility>

namespace log4cxx
{

// Defined here rather than by IMPLEMENT_LOG4CXX_OBJECT, whose registration
// object cannot be declared from inside this namespace.
const helpers::Class& LoggerCallbackAppender::getClass() const
{
	return getStaticClass();
}

const helpers::Class& LoggerCallbackAppender::getStaticClass()
{
	static const ClazzLoggerCallbackAppender theClass;
	return theClass;
}

const helpers::ClassRegistration& LoggerCallbackAppender::registerClass()
{
	static const helpers::ClassRegistration registration(&LoggerCallbackAppender::getStaticClass);
	return registration;
}

namespace
{

// Registered during static initialisation so a configuration file read at
// any time can name the class.
[[maybe_unused]] const helpers::ClassRegistration& g_registration = LoggerCallbackAppender::registerClass();

// The sequence number of the records of the whole process; never reset.
std::atomic<std::uint64_t> g_nextUniqueId{0};

constexpr const wchar_t* kInstalledAppenderName = L"callbackAppender";

struct LevelBit
{
	LevelPtr (*level)();
	std::int32_t bit;
};

// In the order the levels are compared.
const LevelBit kLevelBits[] = {
	{&XLevel::getSystem, LOG_MESSAGE_SYSTEM},
	{&XLevel::getReply, LOG_MESSAGE_REPLY},
	{&XLevel::getCommand, LOG_MESSAGE_COMMAND},
	{&XLevel::getConnect, LOG_MESSAGE_CONNECT},
	{&Level::getTrace, LOG_MESSAGE_TRACE},
	{&Level::getDebug, LOG_MESSAGE_DEBUG},
	{&Level::getError, LOG_MESSAGE_ERROR},
	{&Level::getWarn, LOG_MESSAGE_WARN},
	{&XLevel::getSuggest, LOG_MESSAGE_SUGGEST},
	{&Level::getFatal, LOG_MESSAGE_FATAL},
};

std::wstring toWide(const LogString& text)
{
	LOG4CXX_ENCODE_WCHAR(wide, text);
	return wide;
}

// A mapped-context key in the logging library's own text, converted once.
LogString logKeyOf(const std::wstring& key)
{
	LOG4CXX_DECODE_WCHAR(logKey, key);
	return logKey;
}

// The event's mapped value of the key, empty when unset.
std::wstring mappedValue(const spi::LoggingEventPtr& event, const LogString& key)
{
	LogString value;
	if (!event->getMDC(key, value))
		return {};
	return toWide(value);
}

// The level of a small level index; null for an index outside -1..4.
LevelPtr levelForIndex(int index)
{
	switch (index)
	{
	case -1: return Level::getTrace();
	case 0: return Level::getDebug();
	case 1: return Level::getInfo();
	case 2: return Level::getWarn();
	case 3: return Level::getError();
	case 4: return Level::getFatal();
	default: return nullptr;
	}
}

} // namespace

void LoggerCallbackAppender::setListener(ILoggerListener* listener)
{
	m_listener.store(listener);
}

ILoggerListener* LoggerCallbackAppender::getListener() const
{
	return m_listener.load();
}

void LoggerCallbackAppender::append(const spi::LoggingEventPtr& event, helpers::Pool&)
{
	ILoggerListener* const listener = m_listener.load();
	if (listener == nullptr)
		return;
	const LevelPtr& level = event->getLevel();
	if (!level)
		return;

	LogString nested;
	event->getNDC(nested);

	static const LogString ipKey = logKeyOf(kLogContextClientIp);
	static const LogString userKey = logKeyOf(kLogContextClientUser);
	static const LogString sessionKey = logKeyOf(kLogContextClientSession);
	CLogMessage message(toWide(nested), toWide(event->getRenderedMessage()), logMessageTypeOf(level),
		static_cast<std::int64_t>(event->getTimeStamp()), g_nextUniqueId.fetch_add(1),
		mappedValue(event, ipKey), mappedValue(event, userKey), mappedValue(event, sessionKey));
	listener->onLogMessage(message);
}

std::int32_t logMessageTypeOf(const LevelPtr& level)
{
	if (level)
	{
		for (const LevelBit& entry : kLevelBits)
		{
			if (level->equals(entry.level()))
				return entry.bit;
		}
	}
	return LOG_MESSAGE_INFO;
}

LoggerCallbackAppenderPtr installLoggerCallbackAppender(ILoggerListener& listener, int thresholdIndex)
{
	auto appender = std::make_shared<LoggerCallbackAppender>();
	appender->setListener(&listener);
	if (const LevelPtr threshold = levelForIndex(thresholdIndex))
		appender->setThreshold(threshold);
	LOG4CXX_DECODE_WCHAR(name, std::wstring(kInstalledAppenderName));
	appender->setName(name);
	Logger::getRootLogger()->addAppender(appender);
	return appender;
}

} // namespace log4cxx
