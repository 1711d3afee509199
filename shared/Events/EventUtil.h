#pragma once
// The running of a matched rule's actions: each action through the sink its
// sinkID names, its child events through the rules again, one level of
// failure action, and the outcome judged by the caller's EventFailType.

#include "shared/Events/EventRule.h"
#include "shared/Events/EventSink.h"
#include "shared/Events/SystemEvent.h"

#include <functional>
#include <map>
#include <memory>
#include <string>

// The rule processing that child events go through again: agent name, rule
// list, sink map, fail type, events; true when every matching rule succeeded.
using RuleProcessingCallback = std::function<bool(const std::wstring& agentName, const EventRuleList& rules,
                                                  const EventSinkMap& sinks, EventFailType failType,
                                                  SystemEventList events)>;

class CEventUtil {
public:
	// Runs the rule's actions in order for the event; the rule's outcome.
	static bool executeRuleActions(const std::wstring& agentName, const CEventRule& rule, const EventRuleList& rules,
	                               const EventSinkMap& sinks, const CSystemEvent& event, EventFailType failType,
	                               const RuleProcessingCallback& processRules);

	// Whether one of the rule's actions scans folders; such rules run on the
	// folder-scan agent.
	static bool hasFolderScanTarget(const CEventRule& rule);
};
