#pragma once
// Stand-in of the report agent until reports exist: it takes the items the
// server posts (session report requests from the 5-minute timer, the
// end-of-work item) and produces no report.

#include "Server/Standins/QueueAgent.h"
#include "shared/Common/DbConfig.h"

#include <cstdint>
#include <memory>
#include <string>

class CReportAgentItem {
public:
    virtual ~CReportAgentItem() = default;
};

class CReportSessionNotifyItem : public CReportAgentItem {
public:
    static constexpr std::int32_t kSessionReport = 4; // the periodic session report
    static constexpr std::int32_t kStop = 999;        // the agent's end of work

    explicit CReportSessionNotifyItem(std::int32_t kind) : m_kind(kind) {}
    std::int32_t getKind() const { return m_kind; }

private:
    std::int32_t m_kind;
};

using ReportAgentQueue = Concurrency::unbounded_buffer<std::shared_ptr<CReportAgentItem>>;

class CReportAgent : public CQueueAgent<std::shared_ptr<CReportAgentItem>> {
public:
    explicit CReportAgent(ReportAgentQueue& input)
        : CQueueAgent(L"CReportAgent", input, std::make_shared<CReportSessionNotifyItem>(CReportSessionNotifyItem::kStop), &CReportAgent::isStopItem)
    {
    }

    void initialize(const CDbConfig& /*database*/, const std::wstring& /*hostName*/,
                    const std::wstring& /*applicationFolder*/)
    {
        standin::logCall(L"CReportAgent", L"initialize");
    }

    static bool isStopItem(const std::shared_ptr<CReportAgentItem>& item)
    {
        const auto* notify = dynamic_cast<const CReportSessionNotifyItem*>(item.get());
        return notify != nullptr && notify->getKind() == CReportSessionNotifyItem::kStop;
    }
};
