#pragma once
// An event rule: one event type, conditions combined by a filter mode, and
// the actions that run when an event matches. The rule types derive from
// it (EventRuleTypes.h). Both events agents and the server's minute check
// work on the same rule objects; the rule's own lock keeps their
// evaluations apart.

#include "shared/Events/EventFilter.h"
#include "shared/Events/EventVariable.h"
#include "shared/Events/SystemEvent.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

class CEventTarget;
using EventTargetPtr = std::shared_ptr<CEventTarget>;
using EventTargetList = std::vector<EventTargetPtr>;

// How a rule's conditions combine; the events file stores the names.
enum EventFilterMode : std::int32_t {
	kMatchAnyOf = 0,     // "matchAnyOf": at least one condition holds
	kMatchAllOf = 1,     // "matchAllOf": every condition holds, and there is one
	kMatchAllEvents = 2, // "matchAllEvents": the conditions are not consulted
};

std::wstring getFilterModeStoredName(std::int32_t mode);

class CEventRule {
public:
	CEventRule(std::wstring ruleGuid, std::wstring ruleName, std::int32_t type, std::wstring ruleTypeName,
	           std::int32_t mode);
	virtual ~CEventRule() = default;
	// Copies share the conditions and actions of the rule copied from.
	CEventRule(const CEventRule& other);
	CEventRule& operator=(const CEventRule& other);

	virtual std::int32_t getEventType() const { return eventType; }
	virtual std::wstring getTypeName() const { return typeName; }
	// Whether the event is of the rule's type and satisfies its conditions
	// under the filter mode. Holds the rule's lock while the conditions run.
	virtual bool matches(const CSystemEvent& event);

	std::wstring getGuid() const { return guid; }
	std::wstring getName() const { return name; }
	void setGuid(const std::wstring& value) { guid = value; }
	void setName(const std::wstring& value) { name = value; }
	void setEnabled(bool value) { enabled = value; }

	void setTargets(const EventTargetList& list) { targets = list; }
	void addTarget(const EventTargetPtr& target) { targets.push_back(target); }
	void setFilters(const EventFilterList& list) { filters = list; }
	void addFilter(const EventFilterPtr& filter) { filters.push_back(filter); }
	EventFilterPtr findFilter(const std::wstring& filterGuid) const;
	std::size_t removeFilter(const std::wstring& filterGuid);
	bool findVariable(const std::wstring& variableName, CEventVariable& found) const;

	// The lock that keeps evaluations of the rule apart: matching writes the
	// conditions' resolved variables, the minute check the schedules' last
	// runs; readers of either (the events file writer) take it too.
	std::mutex& evaluationLock() const { return m_evaluation; }

	std::atomic<std::int64_t> lastExecuteTime{0}; // Unix seconds of the last run of the actions
	EventTargetList targets;
	std::wstring guid;
	std::wstring name;
	std::int32_t eventType;
	std::wstring typeName;
	std::int32_t filterMode;
	EventFilterList filters;
	EventVariableList variables;
	bool enabled = true;

protected:
	// One condition against the event, with freshly resolved variables.
	// Caller holds the rule's lock.
	bool conditionHolds(CEventFilter& filter, const CSystemEvent& event) const;

private:
	mutable std::mutex m_evaluation; // guards the conditions' evaluation state (see evaluationLock)
};

using EventRulePtr = std::shared_ptr<CEventRule>;
using EventRuleList = std::vector<EventRulePtr>;

// The rule with exactly that guid; empty when the guid is empty or unknown.
EventRulePtr findEventRuleByGuid(const EventRuleList& rules, const std::wstring& ruleGuid);

// Orderings of the administration's rule list; false when either is empty.
bool ruleNameLess(const EventRulePtr& a, const EventRulePtr& b);
bool ruleNameGreater(const EventRulePtr& a, const EventRulePtr& b);
bool ruleTypeNameLess(const EventRulePtr& a, const EventRulePtr& b);
bool ruleTypeNameGreater(const EventRulePtr& a, const EventRulePtr& b);
bool ruleEnabledLess(const EventRulePtr& a, const EventRulePtr& b);
bool ruleEnabledGreater(const EventRulePtr& a, const EventRulePtr& b);
