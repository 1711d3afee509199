#pragma once

// Log capture for tests. CapturingAppender keeps every event it is given;
// LogCapture attaches one to a named logger while it lives and reads the
// captured events back as (level, text) lines.

#include "shared/Common/xlogger.h"

#include <log4cxx/appenderskeleton.h>
#include <log4cxx/level.h>
#include <log4cxx/spi/loggingevent.h>

#include <algorithm>
#include <cstddef>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace logtest
{

class CapturingAppender : public log4cxx::AppenderSkeleton
{
public:
	void close() override {}
	bool requiresLayout() const override { return false; }

	std::vector<log4cxx::spi::LoggingEventPtr> events() const
	{
		std::lock_guard<std::mutex> lock(m_mutex);
		return m_events;
	}

	void clear()
	{
		std::lock_guard<std::mutex> lock(m_mutex);
		m_events.clear();
	}

protected:
	void append(const log4cxx::spi::LoggingEventPtr& event, log4cxx::helpers::Pool&) override
	{
		std::lock_guard<std::mutex> lock(m_mutex);
		m_events.push_back(event);
	}

private:
	mutable std::mutex m_mutex; // guards m_events
	std::vector<log4cxx::spi::LoggingEventPtr> m_events;
};

// The message of a captured event as wide text.
inline std::wstring messageOf(const log4cxx::spi::LoggingEventPtr& event)
{
	LOG4CXX_ENCODE_WCHAR(text, event->getMessage());
	return text;
}

// One captured event: its log4cxx level number and its message.
struct LoggedLine
{
	int level;
	std::wstring text;
};

// Captures what one named logger writes while the object lives. Given a
// level, the logger is set to it and its own level is restored afterwards.
class LogCapture
{
public:
	explicit LogCapture(const std::wstring& loggerName, const log4cxx::LevelPtr& level = nullptr)
		: m_logger(log4cxx::XLogger::getLogger(loggerName)),
		  m_appender(std::make_shared<CapturingAppender>()),
		  m_oldLevel(m_logger->getLevel()),
		  m_setLevel(level != nullptr)
	{
		if (m_setLevel)
			m_logger->setLevel(level);
		m_logger->addAppender(m_appender);
	}
	~LogCapture()
	{
		m_logger->removeAppender(m_appender);
		if (m_setLevel)
			m_logger->setLevel(m_oldLevel);
	}
	LogCapture(const LogCapture&) = delete;
	LogCapture& operator=(const LogCapture&) = delete;

	std::vector<LoggedLine> lines() const
	{
		std::vector<LoggedLine> out;
		for (const auto& event : m_appender->events())
		{
			LOG4CXX_ENCODE_WCHAR(text, event->getMessage());
			out.push_back({event->getLevel()->toInt(), text});
		}
		return out;
	}

	// Every message, in the order logged.
	std::vector<std::wstring> texts() const
	{
		std::vector<std::wstring> out;
		for (const LoggedLine& line : lines())
			out.push_back(line.text);
		return out;
	}

	// The messages logged at one level (a log4cxx level number).
	std::vector<std::wstring> texts(int level) const
	{
		std::vector<std::wstring> out;
		for (const LoggedLine& line : lines())
			if (line.level == level)
				out.push_back(line.text);
		return out;
	}

	// Every event as "LEVEL message" (e.g. "ERROR Unable to ...").
	std::vector<std::wstring> formatted() const
	{
		std::vector<std::wstring> out;
		for (const auto& event : m_appender->events())
		{
			LOG4CXX_ENCODE_WCHAR(level, event->getLevel()->toString());
			LOG4CXX_ENCODE_WCHAR(text, event->getMessage());
			out.push_back(level + L" " + text);
		}
		return out;
	}

	std::size_t size() const { return m_appender->events().size(); }

	// How many events read exactly `line` as "LEVEL message".
	std::size_t count(const std::wstring& line) const
	{
		const auto all = formatted();
		return static_cast<std::size_t>(std::count(all.begin(), all.end(), line));
	}

	// Whether any "LEVEL message" line starts with `prefix`.
	bool anyStartsWith(const std::wstring& prefix) const
	{
		const auto all = formatted();
		return std::any_of(all.begin(), all.end(), [&](const std::wstring& line) { return line.rfind(prefix, 0) == 0; });
	}

	// Whether any message contains `fragment`.
	bool contains(const std::wstring& fragment) const
	{
		const auto all = texts();
		return std::any_of(all.begin(), all.end(), [&](const std::wstring& text) { return text.find(fragment) != std::wstring::npos; });
	}

	void clear() { m_appender->clear(); }

private:
	log4cxx::LoggerPtr m_logger;
	std::shared_ptr<CapturingAppender> m_appender;
	log4cxx::LevelPtr m_oldLevel;
	bool m_setLevel;
};

} // namespace logtest
