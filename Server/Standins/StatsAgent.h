#pragma once
// Stand-in of the statistics agent until the statistics database exists: it
// takes the server's statistics items (counter changes, flush, end of work)
// and stores nothing.

#include "Server/Standins/QueueAgent.h"
#include "Server/Standins/ReportAgent.h"
#include "shared/Common/DbConfig.h"

#include <cstdint>
#include <string>

struct StatsAgentItem {
    static constexpr std::int32_t kStatistic = 0; // a counter change
    static constexpr std::int32_t kFlush = 4;
    static constexpr std::int32_t kStop = 5;

    std::int32_t kind = kStatistic;
    std::int32_t statistic = 0;
    std::uint64_t amount = 0;
};

using StatsAgentQueue = Concurrency::unbounded_buffer<StatsAgentItem>;

class CStatsAgent : public CQueueAgent<StatsAgentItem> {
public:
    // The report agent's queue is its second target.
    CStatsAgent(StatsAgentQueue& input, ReportAgentQueue& reportInput)
        : CQueueAgent(L"CStatsAgent", input, StatsAgentItem{StatsAgentItem::kStop, 0, 0}, [](const StatsAgentItem& item) { return item.kind == StatsAgentItem::kStop; }),
          m_reportInput(reportInput)
    {
    }

    void configure(const std::wstring& /*hostName*/, const CDbConfig& /*database*/)
    {
        standin::logCall(L"CStatsAgent", L"configure");
    }

private:
    ReportAgentQueue& m_reportInput; // not used until reports exist
};
