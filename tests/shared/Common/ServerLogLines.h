#pragma once
// Collects what is logged on the "server" logger, at every level, while the
// object lives.

#include "shared/Common/xlogger.h"
#include "tests/shared/Common/LogTestAppender.h"

#include <memory>
#include <string>
#include <vector>

namespace logtest {

struct LoggedLine {
    int level;
    std::wstring text;
};

class ServerLogLines {
public:
    ServerLogLines()
        : m_logger(log4cxx::XLogger::getLogger(L"server")), m_appender(std::make_shared<CapturingAppender>()),
          m_oldLevel(m_logger->getLevel()) {
        m_logger->setLevel(log4cxx::Level::getTrace());
        m_logger->addAppender(m_appender);
    }
    ~ServerLogLines() {
        m_logger->removeAppender(m_appender);
        m_logger->setLevel(m_oldLevel);
    }
    ServerLogLines(const ServerLogLines&) = delete;
    ServerLogLines& operator=(const ServerLogLines&) = delete;

    std::vector<LoggedLine> lines() const {
        std::vector<LoggedLine> out;
        for (const auto& event : m_appender->events()) {
            LOG4CXX_ENCODE_WCHAR(text, event->getMessage());
            out.push_back({event->getLevel()->toInt(), text});
        }
        return out;
    }

    // The texts logged at the level (a log4cxx level number).
    std::vector<std::wstring> texts(int level) const {
        std::vector<std::wstring> out;
        for (const auto& line : lines())
            if (line.level == level)
                out.push_back(line.text);
        return out;
    }

private:
    log4cxx::LoggerPtr m_logger;
    std::shared_ptr<CapturingAppender> m_appender;
    log4cxx::LevelPtr m_oldLevel;
};

} // namespace logtest
