#pragma once
// Collects what one logger writes while the capture lives, as
// "LEVEL message" lines, for tests that check the program's log texts.

#include "shared/Common/xlogger.h"

#include <log4cxx/appenderskeleton.h>
#include <log4cxx/spi/loggingevent.h>

#include <algorithm>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace sectest {

class LineAppender : public log4cxx::AppenderSkeleton {
public:
    void close() override {}
    bool requiresLayout() const override { return false; }

    std::vector<std::wstring> lines() const
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_lines;
    }

protected:
    void append(const log4cxx::spi::LoggingEventPtr& event, log4cxx::helpers::Pool&) override
    {
        LOG4CXX_ENCODE_WCHAR(level, event->getLevel()->toString());
        LOG4CXX_ENCODE_WCHAR(message, event->getMessage());
        std::lock_guard<std::mutex> lock(m_mutex);
        m_lines.push_back(level + L" " + message);
    }

private:
    mutable std::mutex m_mutex; // guards m_lines
    std::vector<std::wstring> m_lines;
};

class LogCapture {
public:
    explicit LogCapture(const std::wstring& loggerName,
                        const log4cxx::LevelPtr& level = log4cxx::Level::getDebug())
        : m_logger(log4cxx::XLogger::getLogger(loggerName)),
          m_appender(std::make_shared<LineAppender>()),
          m_previousLevel(m_logger->getLevel())
    {
        m_logger->setLevel(level);
        m_logger->addAppender(m_appender);
    }
    ~LogCapture()
    {
        m_logger->removeAppender(m_appender);
        m_logger->setLevel(m_previousLevel);
    }
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    std::vector<std::wstring> lines() const { return m_appender->lines(); }

    size_t count(const std::wstring& line) const
    {
        const auto all = lines();
        return static_cast<size_t>(std::count(all.begin(), all.end(), line));
    }

    bool anyStartsWith(const std::wstring& prefix) const
    {
        const auto all = lines();
        return std::any_of(all.begin(), all.end(),
                           [&](const std::wstring& line) { return line.rfind(prefix, 0) == 0; });
    }

private:
    log4cxx::LoggerPtr m_logger;
    std::shared_ptr<LineAppender> m_appender;
    log4cxx::LevelPtr m_previousLevel;
};

} // namespace sectest
