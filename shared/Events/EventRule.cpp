#include "shared/Events/EventRule.h"

#include "shared/Common/StringUtil.h"

#include <algorithm>

std::wstring getFilterModeStoredName(std::int32_t mode)
{
	switch (mode) {
	case kMatchAnyOf:
		return L"matchAnyOf";
	case kMatchAllOf:
		return L"matchAllOf";
	case kMatchAllEvents:
		return L"matchAllEvents";
	default:
		return std::wstring();
	}
}

CEventRule::CEventRule(std::wstring ruleGuid, std::wstring ruleName, std::int32_t type, std::wstring ruleTypeName,
                       std::int32_t mode)
	: guid(std::move(ruleGuid)), name(std::move(ruleName)), eventType(type), typeName(std::move(ruleTypeName)),
	  filterMode(mode)
{
	variables.emplace_back(L"T", L"Timestamp in Unix time", eventvalue::kDateTime, eventvarflag::kPlain);
}

CEventRule::CEventRule(const CEventRule& other)
	: lastExecuteTime(other.lastExecuteTime.load()), targets(other.targets), guid(other.guid), name(other.name),
	  eventType(other.eventType), typeName(other.typeName), filterMode(other.filterMode), filters(other.filters),
	  variables(other.variables), enabled(other.enabled)
{
}

CEventRule& CEventRule::operator=(const CEventRule& other)
{
	if (this == &other)
		return *this;
	lastExecuteTime.store(other.lastExecuteTime.load());
	targets = other.targets;
	guid = other.guid;
	name = other.name;
	eventType = other.eventType;
	typeName = other.typeName;
	filterMode = other.filterMode;
	filters = other.filters;
	variables = other.variables;
	enabled = other.enabled;
	return *this;
}

bool CEventRule::conditionHolds(CEventFilter& filter, const CSystemEvent& event) const
{
	filter.resolvedVariables = resolveEventVariables(event.variables, variables);
	return filter.matches(event.variables);
}

bool CEventRule::matches(const CSystemEvent& event)
{
	if (event.eventType != eventType)
		return false;
	std::lock_guard<std::mutex> guard(m_evaluation);
	switch (filterMode) {
	case kMatchAnyOf: {
		bool result = false;
		for (const EventFilterPtr& filter : filters)
			if (filter && conditionHolds(*filter, event))
				result = true;
		return result;
	}
	case kMatchAllOf: {
		bool result = !filters.empty();
		for (auto it = filters.begin(); result && it != filters.end(); ++it)
			result = *it && conditionHolds(**it, event);
		return result;
	}
	case kMatchAllEvents:
		return true;
	default:
		return false;
	}
}

EventFilterPtr CEventRule::findFilter(const std::wstring& filterGuid) const
{
	for (const EventFilterPtr& filter : filters)
		if (filter && filter->guid == filterGuid)
			return filter;
	return nullptr;
}

std::size_t CEventRule::removeFilter(const std::wstring& filterGuid)
{
	const std::size_t before = filters.size();
	std::erase_if(filters, [&](const EventFilterPtr& filter) { return filter && filter->guid == filterGuid; });
	return before - filters.size();
}

bool CEventRule::findVariable(const std::wstring& variableName, CEventVariable& found) const
{
	return findEventVariableValue(variableName, variables, found);
}

EventRulePtr findEventRuleByGuid(const EventRuleList& rules, const std::wstring& ruleGuid)
{
	if (ruleGuid.empty())
		return nullptr;
	for (const EventRulePtr& rule : rules)
		if (rule && rule->guid == ruleGuid)
			return rule;
	return nullptr;
}

namespace {

int compareIgnoringCase(const std::wstring& a, const std::wstring& b)
{
	const CaseInsensitiveLess less;
	if (less(a, b))
		return -1;
	return less(b, a) ? 1 : 0;
}

} // namespace

bool ruleNameLess(const EventRulePtr& a, const EventRulePtr& b)
{
	return a && b && compareIgnoringCase(a->name, b->name) < 0;
}

bool ruleNameGreater(const EventRulePtr& a, const EventRulePtr& b)
{
	return a && b && compareIgnoringCase(a->name, b->name) > 0;
}

bool ruleTypeNameLess(const EventRulePtr& a, const EventRulePtr& b)
{
	return a && b && compareIgnoringCase(a->typeName, b->typeName) < 0;
}

bool ruleTypeNameGreater(const EventRulePtr& a, const EventRulePtr& b)
{
	return a && b && compareIgnoringCase(a->typeName, b->typeName) > 0;
}

bool ruleEnabledLess(const EventRulePtr& a, const EventRulePtr& b)
{
	return a && b && !a->enabled && b->enabled;
}

bool ruleEnabledGreater(const EventRulePtr& a, const EventRulePtr& b)
{
	return a && b && a->enabled && !b->enabled;
}
