#include "shared/Common/DailyRollingFileAppender.h"

#include "shared/Common/xlogger.h"

#include <log4cxx/helpers/classregistration.h>
#include <log4cxx/helpers/optionconverter.h>
#include <log4cxx/helpers/pool.h>
#include <log4cxx/helpers/stringhelper.h>
#include <log4cxx/helpers/writer.h>
#include <log4cxx/spi/loggingevent.h>

#include <algorithm>
#include <condition_variable>
#include <thread>
#include <utility>
#include <vector>

using log4cxx::LogString;
using log4cxx::helpers::Class;

namespace
{
// Whether the calling thread holds its lines, and whether it has some held.
thread_local bool t_holdLines = false;
thread_local bool t_linesHeld = false;
} // namespace

// The appenders with BufferedIO, and the thread that writes out what they
// hold at least once per the shortest of their flush intervals. One for the
// process; each appender keeps it alive while it is registered.
class CHeldLogLines
{
public:
	// The process's instance, made on first use.
	static std::shared_ptr<CHeldLogLines> shared()
	{
		static const std::shared_ptr<CHeldLogLines> instance = std::make_shared<CHeldLogLines>();
		return instance;
	}

	~CHeldLogLines()
	{
		{
			std::lock_guard<std::mutex> lock(m_mutex);
			m_stop = true;
		}
		m_wake.notify_all();
		if (m_thread.joinable())
			m_thread.join();
	}

	void add(DailyRollingFileAppender* appender, std::chrono::milliseconds interval)
	{
		std::lock_guard<std::mutex> lock(m_mutex);
		m_appenders.emplace_back(appender, interval);
		if (!m_thread.joinable())
			m_thread = std::thread([this] { run(); });
		m_wake.notify_all();
	}

	void remove(DailyRollingFileAppender* appender)
	{
		std::lock_guard<std::mutex> lock(m_mutex);
		m_appenders.erase(std::remove_if(m_appenders.begin(), m_appenders.end(),
							  [appender](const auto& entry) { return entry.first == appender; }),
			m_appenders.end());
	}

	void writeAll()
	{
		std::lock_guard<std::mutex> lock(m_mutex);
		for (const auto& entry : m_appenders)
			entry.first->writeHeld();
	}

private:
	// Writes out what the appenders hold once per the shortest of their
	// intervals. A wake before that time (an appender added, or a spurious
	// one) only takes a shorter interval into account: held lines are never
	// written early, so a thread that holds its lines decides when they go.
	void run()
	{
		using Clock = std::chrono::steady_clock;
		std::unique_lock<std::mutex> lock(m_mutex);
		Clock::time_point lastWrite = Clock::now();
		while (!m_stop)
		{
			if (m_appenders.empty())
			{
				m_wake.wait(lock);
				lastWrite = Clock::now();
				continue;
			}
			std::chrono::milliseconds interval = m_appenders.front().second;
			for (const auto& entry : m_appenders)
				interval = std::min(interval, entry.second);
			const Clock::time_point due = lastWrite + interval;
			if (Clock::now() < due)
			{
				m_wake.wait_until(lock, due);
				continue;
			}
			for (const auto& entry : m_appenders)
				entry.first->writeHeld();
			lastWrite = Clock::now();
		}
	}

	std::mutex m_mutex; // guards m_appenders and m_stop; taken before any appender's buffer mutex
	std::condition_variable m_wake;
	std::vector<std::pair<DailyRollingFileAppender*, std::chrono::milliseconds>> m_appenders;
	bool m_stop = false;
	std::thread m_thread; // started with the first appender
};

DailyRollingFileAppender::~DailyRollingFileAppender()
{
	leaveHeldLines();
}

LogString DailyRollingFileAppender::ClazzDailyRollingFileAppender::getName() const
{
	return LOG4CXX_STR("DailyRollingFileAppender");
}

log4cxx::helpers::Object* DailyRollingFileAppender::ClazzDailyRollingFileAppender::newInstance() const
{
	return new DailyRollingFileAppender(); // owned by the configurator's shared pointer
}

const Class& DailyRollingFileAppender::getClass() const
{
	return getStaticClass();
}

const Class& DailyRollingFileAppender::getStaticClass()
{
	static const ClazzDailyRollingFileAppender theClass;
	return theClass;
}

const log4cxx::helpers::ClassRegistration& DailyRollingFileAppender::registerClass()
{
	static const log4cxx::helpers::ClassRegistration registration(&DailyRollingFileAppender::getStaticClass);
	return registration;
}

const void* DailyRollingFileAppender::cast(const Class& clazz) const
{
	if (&clazz == &getStaticClass())
		return this;
	return RollingFileAppender::cast(clazz);
}

bool DailyRollingFileAppender::instanceof(const Class& clazz) const
{
	return cast(clazz) != nullptr;
}

void DailyRollingFileAppender::setOption(const LogString& option, const LogString& value)
{
	if (log4cxx::helpers::StringHelper::equalsIgnoreCase(option, LOG4CXX_STR("THRESHOLD"), LOG4CXX_STR("threshold")))
	{
		setThreshold(log4cxx::XLevel::toLevelLS(value));
		return;
	}
	if (log4cxx::helpers::StringHelper::equalsIgnoreCase(option, LOG4CXX_STR("FLUSHINTERVAL"), LOG4CXX_STR("flushinterval")))
	{
		const int milliseconds = log4cxx::helpers::OptionConverter::toInt(value, 0);
		if (milliseconds > 0)
			m_flushInterval = std::chrono::milliseconds(milliseconds);
		return;
	}
	RollingFileAppender::setOption(option, value);
}

void DailyRollingFileAppender::activateOptions(log4cxx::helpers::Pool& pool)
{
	RollingFileAppender::activateOptions(pool);
	leaveHeldLines();
	if (!getBufferedIO())
		return;
	// The appender decides when the buffer goes to the file.
	setImmediateFlush(false);
	std::shared_ptr<CHeldLogLines> heldLines = CHeldLogLines::shared();
	heldLines->add(this, m_flushInterval);
	std::lock_guard<std::mutex> lock(m_bufferMutex);
	m_heldLines = std::move(heldLines);
}

void DailyRollingFileAppender::close()
{
	leaveHeldLines();
	RollingFileAppender::close();
}

void DailyRollingFileAppender::leaveHeldLines()
{
	std::shared_ptr<CHeldLogLines> heldLines;
	{
		std::lock_guard<std::mutex> lock(m_bufferMutex);
		heldLines = std::move(m_heldLines);
	}
	if (heldLines)
		heldLines->remove(this);
	writeHeld();
}

void DailyRollingFileAppender::subAppend(const log4cxx::spi::LoggingEventPtr& event, log4cxx::helpers::Pool& pool)
{
	std::lock_guard<std::mutex> lock(m_bufferMutex);
	RollingFileAppender::subAppend(event, pool);
	if (!m_heldLines)
		return;
	if (t_holdLines && !event->getLevel()->isGreaterOrEqual(log4cxx::Level::getWarn()))
	{
		m_holding = true;
		t_linesHeld = true;
		return;
	}
	flushWriter(pool);
}

void DailyRollingFileAppender::writeHeld()
{
	std::lock_guard<std::mutex> lock(m_bufferMutex);
	if (!m_holding)
		return;
	log4cxx::helpers::Pool pool;
	flushWriter(pool);
}

void DailyRollingFileAppender::flushWriter(log4cxx::helpers::Pool& pool)
{
	m_holding = false;
	if (const log4cxx::helpers::WriterPtr writer = getWriter())
		writer->flush(pool);
}

void DailyRollingFileAppender::holdThreadLines(bool hold)
{
	t_holdLines = hold;
	if (!hold)
		flushHeldLines();
}

void DailyRollingFileAppender::flushHeldLines()
{
	if (!t_linesHeld)
		return;
	t_linesHeld = false;
	CHeldLogLines::shared()->writeAll();
}

void DailyRollingFileAppender::flushAll()
{
	t_linesHeld = false;
	CHeldLogLines::shared()->writeAll();
}

namespace
{
// Registered during static initialisation so a configuration file read at
// any time can name the class.
[[maybe_unused]] const log4cxx::helpers::ClassRegistration& g_registration = DailyRollingFileAppender::registerClass();
} // namespace
