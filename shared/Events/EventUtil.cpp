#include "shared/Events/EventUtil.h"

#include "shared/Common/xlogger.h"
#include "shared/Events/EventSinkLookup.h"
#include "shared/Events/EventTargets.h"

#include <exception>

namespace {

log4cxx::LoggerPtr actionsLogger()
{
	return log4cxx::XLogger::getLogger(L"server.events.actions");
}

// One run of a rule's actions: what the outcome is judged from.
struct ActionRun {
	const std::wstring& agentName;
	const CEventRule& rule;
	const EventRuleList& rules;
	const EventSinkMap& sinks;
	const CSystemEvent& event;
	const RuleProcessingCallback& processRules;
	bool result = true;
	int completed = 0;
	int failures = 0;
};

// The sink's answer; an exception out of it counts as the action's failure.
EventSinkResult sendThroughSink(const ActionRun& run, CEventSink& sink, const EventTargetPtr& target)
{
	try {
		return sink.sendEvent(run.event, target, run.rule.name, run.rule.variables, run.sinks);
	} catch (const std::exception& error) {
		XLOG_ERROR(actionsLogger(), run.agentName << L" Action of rule '" << run.rule.name << L"' through "
		                                          << sink.name << L" failed: " << error.what());
	} catch (...) {
		XLOG_ERROR(actionsLogger(), run.agentName << L" Action of rule '" << run.rule.name << L"' through "
		                                          << sink.name << L" failed");
	}
	return {false, SystemEventList(), FAIL_NEVER};
}

// The failed action's failure action, one level deep.
void runFailureStep(ActionRun& run, const CEventTarget& failed)
{
	++run.failures;
	const EventTargetPtr failureTarget = failed.failureTarget;
	if (!failureTarget)
		return;
	const EventSinkPtr sink = findEventSink(run.sinks, failureTarget->sinkID);
	if (!sink) {
		XLOG_WARN(actionsLogger(), run.agentName << L" Empty sink found in sink list for failure action");
		return;
	}
	auto [succeeded, children, childFailType] = sendThroughSink(run, *sink, failureTarget);
	if (!succeeded || children.empty())
		return;
	XLOG_DEBUG(actionsLogger(), run.agentName << L" Start Processing child failure Event set for '" << run.rule.name
	                                          << L"'");
	run.result = run.processRules(run.agentName, run.rules, run.sinks, childFailType, children);
	if (!run.result)
		XLOG_DEBUG(actionsLogger(), run.agentName << L" Stopping Processing child failure Events for  '"
		                                          << run.rule.name << L"' on FailIf directive");
	else
		XLOG_DEBUG(actionsLogger(), run.agentName << L" Finished Processing child failure Events for '"
		                                          << run.rule.name << L"'");
}

void logSystem(const std::wstring& text)
{
	XLOG_SYSTEM(actionsLogger(), text);
}

// Whether the run passes the fail type's test.
bool passesFailType(const ActionRun& run, EventFailType failType)
{
	switch (failType) {
	case FAIL_NEVER:
		return true;
	case FAIL_IF_NONE_COMPLETED:
		return run.completed != 0 || run.failures == 0;
	case FAIL_IF_ANY_FAILED:
		return run.failures == 0;
	}
	return false;
}

} // namespace

bool CEventUtil::executeRuleActions(const std::wstring& agentName, const CEventRule& rule, const EventRuleList& rules,
                                    const EventSinkMap& sinks, const CSystemEvent& event, EventFailType failType,
                                    const RuleProcessingCallback& processRules)
{
	ActionRun run{agentName, rule, rules, sinks, event, processRules};
	for (const EventTargetPtr& target : rule.targets) {
		if (!target)
			continue;
		const EventSinkPtr sink = findEventSink(sinks, target->sinkID);
		if (!sink) {
			XLOG_WARN(actionsLogger(), agentName << L" Empty sink found in sink list");
			continue;
		}
		logSystem(agentName + L" Match for rule '" + rule.name + L"' : Executing action " + sink->name);
		auto [succeeded, children, childFailType] = sendThroughSink(run, *sink, target);
		if (succeeded) {
			if (!children.empty()) {
				XLOG_DEBUG(actionsLogger(), agentName << L" Start Processing child Events for '" << rule.name << L"'");
				run.result = processRules(agentName, rules, sinks, childFailType, children);
				if (!run.result) {
					logSystem(agentName + L" Stopping rule action execution for '" + rule.name +
					          L"' on FailIf directive");
					runFailureStep(run, *target);
					break;
				}
				XLOG_DEBUG(actionsLogger(), agentName << L" Finished Processing child Events for '" << rule.name
				                                      << L"'");
			}
			++run.completed;
			continue;
		}
		runFailureStep(run, *target);
		if (target->stopOnFailure) {
			logSystem(agentName + L" Stopping rule action execution for '" + rule.name + L"'");
			run.result = false;
			break;
		}
		++run.completed;
	}
	return run.result && passesFailType(run, failType);
}

bool CEventUtil::hasFolderScanTarget(const CEventRule& rule)
{
	for (const EventTargetPtr& target : rule.targets) {
		if (dynamic_cast<const CScanFolderEventTarget*>(target.get()) != nullptr)
			return true;
	}
	return false;
}
