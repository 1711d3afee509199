#include "shared/Common/Log.h"

#include "shared/Common/CharConvert.h"
#include "shared/Common/DailyRollingFileAppender.h"
#include "shared/Common/LogContextScope.h"
#include "shared/Common/QuilSyslogAppender.h"
#include "shared/Common/xlogger.h"

#include <log4cxx/basicconfigurator.h>
#include <log4cxx/fileappender.h>
#include <log4cxx/helpers/exception.h>
#include <log4cxx/helpers/pool.h>
#include <log4cxx/helpers/transcoder.h>
#include <log4cxx/logmanager.h>
#include <log4cxx/ndc.h>
#include <log4cxx/patternlayout.h>
#include <log4cxx/rolling/rollingfileappender.h>
#include <log4cxx/spi/loggingevent.h>
#include <log4cxx/xml/domconfigurator.h>

#include <clocale>
#include <exception>
#include <filesystem>
#include <system_error>

namespace fs = std::filesystem;
using log4cxx::LevelPtr;
using log4cxx::LoggerPtr;
using log4cxx::LogString;

namespace
{

// Pattern of the syslog lines: level, date and time, nested context, the
// client's address and user name from the mapped context, then the message.
constexpr const wchar_t* kSyslogPatternStart = L"%-5p %-21d{yyyyMMdd HH:mm:ss} [%x] - [%X{";
constexpr const wchar_t* kSyslogPatternMiddle = L"}]:%X{";
constexpr const wchar_t* kSyslogPatternEnd = L"} -  %m %n";

constexpr const wchar_t* kSyslogInitFailed =
	L"log4cxx threw during syslog initialization;  syslog configuration may be incorrect";
constexpr const wchar_t* kUnknownException = L"Unknown exception";

fs::path toPath(const std::wstring& text)
{
	return fs::path(convert::WideToUtf8(text));
}

std::wstring toWide(const fs::path& path)
{
	return convert::Utf8ToWide(path.string());
}

LogString toLogString(const std::wstring& text)
{
	LOG4CXX_DECODE_WCHAR(result, text);
	return result;
}

std::wstring toWide(const LogString& text)
{
	LOG4CXX_ENCODE_WCHAR(result, text);
	return result;
}

// The level of a small level index: 0 DEBUG, 1 INFO, 2 WARN, 3 ERROR, 4 FATAL.
LevelPtr levelForIndex(int index)
{
	switch (index)
	{
	case 0: return log4cxx::Level::getDebug();
	case 1: return log4cxx::Level::getInfo();
	case 2: return log4cxx::Level::getWarn();
	case 3: return log4cxx::Level::getError();
	case 4: return log4cxx::Level::getFatal();
	default: return LevelPtr();
	}
}

// Makes every level object now, on the configuring thread, rather than on
// first use by the worker threads.
void createLevels()
{
	for (LevelPtr (*get)() : {&log4cxx::Level::getAll, &log4cxx::Level::getFatal, &log4cxx::Level::getError,
			 &log4cxx::Level::getWarn, &log4cxx::Level::getInfo, &log4cxx::Level::getDebug,
			 &log4cxx::Level::getTrace, &log4cxx::Level::getOff, &log4cxx::XLevel::getSystem,
			 &log4cxx::XLevel::getReply, &log4cxx::XLevel::getConnect, &log4cxx::XLevel::getCommand,
			 &log4cxx::XLevel::getSuggest})
	{
		(void)get();
	}
}

// Sends one test line through a copy of `appender` that reports its errors.
// Nothing when the line was sent, else the error text.
std::optional<std::wstring> testSyslogWriter(const CQuilSyslogAppender<nothrow_except>& appender)
{
	try
	{
		CQuilSyslogAppender<rethrow_except> probe(appender);
		log4cxx::helpers::Pool pool;
		const auto event = std::make_shared<log4cxx::spi::LoggingEvent>(LOG4CXX_STR("syslogger"),
			probe.getThreshold(), LOG4CXX_STR("Preparing to enable syslog"), LOG4CXX_LOCATION);
		probe.append(event, pool);
		return std::nullopt;
	}
	catch (const std::exception& error)
	{
		return convert::MbToWide(error.what());
	}
	catch (...)
	{
		return std::wstring(kUnknownException);
	}
}

} // namespace

bool CLog::prepareConfigFile(const std::wstring& executableFolder, const std::wstring& dataFolder,
	const std::wstring& fileName, std::wstring& configPath)
{
	const fs::path data = dataFolder.empty() ? fs::path() : toPath(dataFolder);
	std::error_code ignored;
	fs::create_directory(data / toPath(kLogFolder), ignored); // an existing folder is fine

	const fs::path source = toPath(executableFolder) / toPath(kShippedConfigFolder) / toPath(fileName);
	const fs::path target = data / toPath(fileName);
	configPath = toWide(target);

	std::error_code error;
	if (fs::exists(target, error) && !fs::is_directory(target, error))
		return true;
	// Never overwrites: a live file, once there, is the administrator's.
	return fs::copy_file(source, target, fs::copy_options::none, error);
}

bool CLog::configure(const std::wstring& executableFolder, const std::wstring& dataFolder,
	const std::wstring& fileName)
{
	std::wstring configPath;
	const bool prepared = prepareConfigFile(executableFolder, dataFolder, fileName, configPath);

	log4cxx::registerProgramLoggingClasses();
	DailyRollingFileAppender::registerClass();

	if (!configPath.empty())
	{
		// The path must survive the change of directory below.
		std::error_code error;
		const fs::path absolute = fs::absolute(toPath(configPath), error);
		if (!error)
			configPath = toWide(absolute);
	}

	if (!dataFolder.empty())
	{
		std::error_code error;
		fs::current_path(toPath(dataFolder), error); // relative log file names resolve here
	}

	try
	{
		std::setlocale(LC_ALL, "");
		if (!configPath.empty())
		{
			log4cxx::LogManager::resetConfiguration();
			log4cxx::xml::DOMConfigurator::configureAndWatch(configPath, kConfigWatchDelayMs);
		}
		else
		{
			log4cxx::BasicConfigurator::configure();
		}
		createLevels();
	}
	catch (const log4cxx::helpers::MissingResourceException&)
	{
		// Logging goes on with whatever log4cxx set up.
	}

	pushServerContext();
	return prepared;
}

std::optional<std::wstring> CLog::createSyslogLayout(const std::wstring& appenderName, const std::wstring& host,
	const std::wstring& facility, int thresholdIndex)
{
	std::optional<std::wstring> result;
	removeAppender(appenderName);

	const LoggerPtr root = log4cxx::Logger::getRootLogger();
	if (!root)
		return result;

	try
	{
		const std::wstring pattern = std::wstring(kSyslogPatternStart) + kLogContextClientIp + kSyslogPatternMiddle +
			kLogContextClientUser + kSyslogPatternEnd;
		const auto layout = std::make_shared<log4cxx::PatternLayout>(toLogString(pattern));
		const auto appender = std::make_shared<CQuilSyslogAppender<nothrow_except>>(layout, host, facility);
		appender->setName(toLogString(appenderName));
		if (const LevelPtr threshold = levelForIndex(thresholdIndex))
			appender->setThreshold(threshold);

		result = testSyslogWriter(*appender);
		if (!result)
			root->addAppender(appender);
	}
	catch (...)
	{
		result = kSyslogInitFailed;
	}
	return result;
}

bool CLog::removeAppender(const std::wstring& appenderName)
{
	const LoggerPtr root = log4cxx::Logger::getRootLogger();
	if (!root)
		return false;
	const log4cxx::AppenderPtr appender = root->getAppender(toLogString(appenderName));
	if (!appender)
		return false;
	root->removeAppender(appender);
	return true;
}

std::vector<std::wstring> CLog::getLogFiles()
{
	std::vector<std::wstring> files;
	const LoggerPtr root = log4cxx::Logger::getRootLogger();
	if (!root)
		return files;
	for (const log4cxx::AppenderPtr& appender : root->getAllAppenders())
	{
		if (const auto file = log4cxx::cast<log4cxx::FileAppender>(appender))
			files.push_back(toWide(file->getFile()));
	}
	return files;
}

int CLog::getRootLogLevel()
{
	const LoggerPtr root = log4cxx::Logger::getRootLogger();
	if (!root)
		return 0;
	const LevelPtr level = root->getLevel();
	if (!level)
		return 0;
	for (int index = 0; index <= 4; ++index)
	{
		if (levelForIndex(index)->toInt() == level->toInt())
			return index;
	}
	return 0;
}

void CLog::setRootLogLevel(int index)
{
	const LevelPtr level = levelForIndex(index);
	const LoggerPtr root = log4cxx::Logger::getRootLogger();
	if (level && root)
		root->setLevel(level);
}

bool CLog::getAppenders()
{
	const LoggerPtr root = log4cxx::Logger::getRootLogger();
	if (!root)
		return false;
	const LoggerPtr log = log4cxx::XLogger::getLogger(L"server");
	XLOG_DEBUG(log, L"Log Appenders: ");

	bool any = false;
	for (const log4cxx::AppenderPtr& appender : root->getAllAppenders())
	{
		any = true;
		if (const auto rolling = log4cxx::cast<log4cxx::rolling::RollingFileAppender>(appender))
		{
			XLOG_DEBUG(log, L"  Rolling File Appender '" << toWide(appender->getName()) << L"' file: "
														 << toWide(rolling->getFile()));
		}
		else if (!log4cxx::cast<log4cxx::FileAppender>(appender))
		{
			XLOG_DEBUG(log, L"  Appender '" << toWide(appender->getName()) << L"'");
		}
	}
	return any;
}

void CLog::configureBasic()
{
	log4cxx::registerProgramLoggingClasses();
	log4cxx::BasicConfigurator::configure();
	createLevels();
}

void CLog::pushServerContext()
{
	log4cxx::NDC::push(std::wstring(L"server"));
}

void CLog::popContext()
{
	log4cxx::NDC::pop();
	log4cxx::NDC::remove();
}

void CLog::holdThreadLines(bool hold)
{
	DailyRollingFileAppender::holdThreadLines(hold);
}

void CLog::flushHeldLines()
{
	DailyRollingFileAppender::flushHeldLines();
}

void CLog::flushAll()
{
	DailyRollingFileAppender::flushAll();
}
