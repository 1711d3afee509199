#pragma once
// Stand-in of the statistics journal agent until the statistics store
// exists: it takes (statistic, amount) pairs, the flush pair (-3, 0) and the
// end-of-work pair (-1, 0), and writes no journal.

#include "Server/Standins/QueueAgent.h"

#include <cstdint>
#include <string>
#include <utility>

using StatsFileItem = std::pair<std::int32_t, std::uint64_t>;
using StatsFileQueue = Concurrency::unbounded_buffer<StatsFileItem>;

class CStatsFileAgent : public CQueueAgent<StatsFileItem> {
public:
    static constexpr std::int32_t kFlush = -3;
    static constexpr std::int32_t kStop = -1;

    explicit CStatsFileAgent(StatsFileQueue& input)
        : CQueueAgent(L"CStatsFileAgent", input, StatsFileItem{kStop, 0}, [](const StatsFileItem& item) { return item.first == kStop; })
    {
    }

    // The journal path is kept; nothing is opened.
    void setFile(const std::wstring& path) { m_path = path; }
    const std::wstring& getFile() const { return m_path; }

private:
    std::wstring m_path; // written before start only
};
