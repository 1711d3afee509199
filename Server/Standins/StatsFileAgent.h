#pragma once
// Stand-in of the statistics journal agent until the statistics store
// exists: it takes (statistic, amount) pairs, the flush pair (-3, 0), the
// repair pair (-2, 0) and the end-of-work pair (-1, 0), and writes no
// journal, which it says at WARN when it is given the journal's path; a
// repair request says at WARN that repairing is not available.

#include "Server/Standins/QueueAgent.h"

#include <cstdint>
#include <string>
#include <utility>

using StatsFileItem = std::pair<std::int32_t, std::uint64_t>;
using StatsFileQueue = Concurrency::unbounded_buffer<StatsFileItem>;

class CStatsFileAgent : public CQueueAgent<StatsFileItem> {
public:
    static constexpr std::int32_t kFlush = -3;
    static constexpr std::int32_t kRepair = -2;
    static constexpr std::int32_t kStop = -1;

    explicit CStatsFileAgent(StatsFileQueue& input)
        : CQueueAgent(
              L"CStatsFileAgent", input, StatsFileItem{kStop, 0}, [](const StatsFileItem& item) { return item.first == kStop; },
              [](const StatsFileItem& item) { handleItem(item); })
    {
    }

    // The journal path is kept; nothing is opened, which is said at WARN.
    void setFile(const std::wstring& path)
    {
        m_path = path;
        static const log4cxx::LoggerPtr logger = log4cxx::XLogger::getLogger(L"server");
        XLOG_WARN(logger, L"CStatsFileAgent: writing the statistics journal is not available yet");
    }
    const std::wstring& getFile() const { return m_path; }

private:
    static void handleItem(const StatsFileItem& item)
    {
        static const log4cxx::LoggerPtr logger = log4cxx::XLogger::getLogger(L"server");
        if (item.first == kRepair) {
            XLOG_WARN(logger, L"CStatsFileAgent: repairing the statistics journal is not available yet");
            return;
        }
        XLOG_DEBUG(logger, L"CStatsFileAgent::run: stand-in, nothing done with (" << item.first << L", " << item.second
                                                                               << L")");
    }

    std::wstring m_path; // written before start only
};
