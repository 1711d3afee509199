#include "shared/Events/EventUtil.h"

#include "shared/Common/xlogger.h"

namespace {

log4cxx::LoggerPtr actionsLogger()
{
	return log4cxx::XLogger::getLogger(L"server.events.actions");
}

} // namespace

bool CEventUtil::executeRuleActions(const std::wstring& agentName, const CEventRule& rule,
                                    const EventRuleList& /*rules*/, const EventSinkMap& /*sinks*/,
                                    const CSystemEvent& /*event*/, EventFailType /*failType*/,
                                    const RuleProcessingCallback& /*processRules*/)
{
	XLOG_WARN(actionsLogger(), agentName << L" Match for rule '" << rule.name
	                                     << L"': rule actions are not available yet; " << rule.targets.size()
	                                     << L" action(s) not run");
	return true;
}

bool CEventUtil::hasFolderScanTarget(const CEventRule& /*rule*/)
{
	return false;
}
