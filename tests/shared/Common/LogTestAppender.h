#pragma once

// An appender that keeps every event it is given, for tests of the logging
// layer. Events are kept in memory; tests read them after logging.

#include <log4cxx/appenderskeleton.h>
#include <log4cxx/spi/loggingevent.h>

#include <memory>
#include <mutex>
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

} // namespace logtest
