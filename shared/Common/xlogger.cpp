#include "shared/Common/xlogger.h"

#include "shared/Common/DailyRollingFileAppender.h"
#include "shared/Common/LoggerCallbackAppender.h"

#include <log4cxx/helpers/transcoder.h>
#include <log4cxx/logmanager.h>
#include <log4cxx/spi/loggerrepository.h>

#include <algorithm>
#include <cwctype>
#include <mutex>

using namespace log4cxx;

IMPLEMENT_LOG4CXX_LEVEL(XLevel)
IMPLEMENT_LOG4CXX_OBJECT(XLogger)
IMPLEMENT_LOG4CXX_OBJECT(XFactory)

namespace
{

LevelPtr makeLevel(int value, const wchar_t* name)
{
	LOG4CXX_DECODE_WCHAR(logName, std::wstring(name));
	return std::make_shared<XLevel>(value, logName, XLevel::SYSLOG_EQUIVALENT);
}

bool equalsIgnoringCase(const std::wstring& a, const wchar_t* b)
{
	const std::wstring other(b);
	return a.size() == other.size() &&
		std::equal(a.begin(), a.end(), other.begin(), [](wchar_t x, wchar_t y) {
			return std::towupper(static_cast<wint_t>(x)) == std::towupper(static_cast<wint_t>(y));
		});
}

// The program's levels by name, in the order names are matched.
struct NamedLevel
{
	const wchar_t* name;
	LevelPtr (*get)();
};

const NamedLevel kNamedLevels[] = {
	{L"SYSTEM", &XLevel::getSystem},
	{L"REPLY", &XLevel::getReply},
	{L"CONNECT", &XLevel::getConnect},
	{L"COMMAND", &XLevel::getCommand},
	{L"SUGGEST", &XLevel::getSuggest},
};

const spi::LoggerFactoryPtr& sharedFactory()
{
	// Made on first use, thread-safe, kept until the process ends.
	static const spi::LoggerFactoryPtr factory = std::make_shared<XFactory>();
	return factory;
}

} // namespace

// ---------------------------------------------------------------- XLevel

XLevel::XLevel(int level, const LogString& name, int syslogEquivalent)
	: Level(level, name, syslogEquivalent)
{
}

LevelPtr XLevel::getSystem()
{
	static const LevelPtr level = makeLevel(SYSTEM_INT, L"SYSTEM");
	return level;
}

LevelPtr XLevel::getReply()
{
	static const LevelPtr level = makeLevel(REPLY_INT, L"REPLY");
	return level;
}

LevelPtr XLevel::getConnect()
{
	static const LevelPtr level = makeLevel(CONNECT_INT, L"CONNECT");
	return level;
}

LevelPtr XLevel::getCommand()
{
	static const LevelPtr level = makeLevel(COMMAND_INT, L"COMMAND");
	return level;
}

LevelPtr XLevel::getSuggest()
{
	static const LevelPtr level = makeLevel(SUGGEST_INT, L"SUGGEST");
	return level;
}

LevelPtr XLevel::toLevel(int value)
{
	return toLevel(value, Level::getDebug());
}

LevelPtr XLevel::toLevel(int value, const LevelPtr& defaultLevel)
{
	switch (value)
	{
	case SYSTEM_INT: return getSystem();
	case REPLY_INT: return getReply();
	case CONNECT_INT: return getConnect();
	case COMMAND_INT: return getCommand();
	case SUGGEST_INT: return getSuggest();
	default: return Level::toLevel(value, defaultLevel);
	}
}

LevelPtr XLevel::toLevel(const std::wstring& name)
{
	return toLevel(name, Level::getDebug());
}

LevelPtr XLevel::toLevel(const std::wstring& name, const LevelPtr& defaultLevel)
{
	if (name.empty())
		return defaultLevel;
	for (const NamedLevel& entry : kNamedLevels)
	{
		if (equalsIgnoringCase(name, entry.name))
			return entry.get();
	}
	return Level::toLevel(name, defaultLevel);
}

LevelPtr XLevel::toLevel(const std::string& name)
{
	return toLevelLS(name, Level::getDebug());
}

LevelPtr XLevel::toLevel(const std::string& name, const LevelPtr& defaultLevel)
{
	return toLevelLS(name, defaultLevel);
}

LevelPtr XLevel::toLevelLS(const LogString& name)
{
	return toLevelLS(name, Level::getDebug());
}

LevelPtr XLevel::toLevelLS(const LogString& name, const LevelPtr& defaultLevel)
{
	LOG4CXX_ENCODE_WCHAR(wideName, name);
	return toLevel(wideName, defaultLevel);
}

// ---------------------------------------------------------------- XLogger

XLogger::XLogger(helpers::Pool& pool, const LogString& name)
	: Logger(pool, name)
{
}

LoggerPtr XLogger::getLogger(const std::wstring& name)
{
	return LogManager::getLogger(name, sharedFactory());
}

LoggerPtr XLogger::getLogger(const helpers::Class& clazz)
{
	return LogManager::getLoggerLS(clazz.getName(), sharedFactory());
}

bool XLogger::isLevelEnabled(const LoggerPtr& logger, const LevelPtr& level)
{
	if (!logger)
		return false;
	const spi::LoggerRepository* repository = logger->getLoggerRepository();
	if (repository == nullptr || repository->isDisabled(level->toInt()))
		return false;
	return level->isGreaterOrEqual(logger->getEffectiveLevel());
}

bool XLogger::isSystemEnabled(const LoggerPtr& logger)
{
	return isLevelEnabled(logger, XLevel::getSystem());
}

bool XLogger::isReplyEnabled(const LoggerPtr& logger)
{
	return isLevelEnabled(logger, XLevel::getReply());
}

bool XLogger::isConnectEnabled(const LoggerPtr& logger)
{
	return isLevelEnabled(logger, XLevel::getConnect());
}

bool XLogger::isCommandEnabled(const LoggerPtr& logger)
{
	return isLevelEnabled(logger, XLevel::getCommand());
}

bool XLogger::isSuggestEnabled(const LoggerPtr& logger)
{
	return isLevelEnabled(logger, XLevel::getSuggest());
}

namespace
{

// Logs `message` at `level` through `logger` when the level is enabled.
void logAtLevel(const Logger& logger, const LevelPtr& level, const std::wstring& message,
	const spi::LocationInfo& location)
{
	const spi::LoggerRepository* repository = logger.getLoggerRepository();
	if (repository == nullptr || repository->isDisabled(level->toInt()))
		return;
	std::wstring escaped;
	if (level->isGreaterOrEqual(logger.getEffectiveLevel()))
		logger.forcedLog(level, logSafeText(message, escaped), location);
}

} // namespace

void XLogger::system(const std::wstring& message, const spi::LocationInfo& location) const
{
	logAtLevel(*this, XLevel::getSystem(), message, location);
}

void XLogger::system(const std::wstring& message) const
{
	system(message, spi::LocationInfo::getLocationUnavailable());
}

void XLogger::reply(const std::wstring& message, const spi::LocationInfo& location) const
{
	logAtLevel(*this, XLevel::getReply(), message, location);
}

void XLogger::reply(const std::wstring& message) const
{
	reply(message, spi::LocationInfo::getLocationUnavailable());
}

void XLogger::connect(const std::wstring& message, const spi::LocationInfo& location) const
{
	logAtLevel(*this, XLevel::getConnect(), message, location);
}

void XLogger::connect(const std::wstring& message) const
{
	connect(message, spi::LocationInfo::getLocationUnavailable());
}

void XLogger::command(const std::wstring& message, const spi::LocationInfo& location) const
{
	logAtLevel(*this, XLevel::getCommand(), message, location);
}

void XLogger::command(const std::wstring& message) const
{
	command(message, spi::LocationInfo::getLocationUnavailable());
}

void XLogger::suggest(const std::wstring& message, const spi::LocationInfo& location) const
{
	logAtLevel(*this, XLevel::getSuggest(), message, location);
}

void XLogger::suggest(const std::wstring& message) const
{
	suggest(message, spi::LocationInfo::getLocationUnavailable());
}

// ---------------------------------------------------------------- XFactory

LoggerPtr XFactory::makeNewLoggerInstance(helpers::Pool& pool, const LogString& name) const
{
	return std::make_shared<XLogger>(pool, name);
}

// ---------------------------------------------------------------- registration

void log4cxx::registerProgramLoggingClasses()
{
	XLevel::registerClass();
	XLogger::registerClass();
	XFactory::registerClass();
	DailyRollingFileAppender::registerClass();
	// Named here so that the static library's object is always linked: a
	// configuration file may name the class though no code uses it.
	LoggerCallbackAppender::registerClass();
}

namespace
{
// During static initialisation, so that a configuration read at any time
// finds every class of the program's logging by name.
[[maybe_unused]] const bool g_classesRegistered = (registerProgramLoggingClasses(), true);
} // namespace

// ---------------------------------------------------------------- checked narrowing

void checked_cast_logger::report(std::uint64_t before, long long after,
	const spi::LocationInfo& location) const
{
	const LoggerPtr logger = m_logger ? m_logger : (m_source != nullptr ? m_source() : LoggerPtr());
	if (!Logger::isWarnEnabledFor(logger))
		return;
	helpers::WideMessageBuffer text;
	logger->forcedLog(Level::getWarn(),
		text.str(text << L"Value was narrowed. " << (m_valueName != nullptr ? m_valueName : "")
					  << L" changed from [ " << before << L" ] to [ " << after << L" ]"),
		location);
}
