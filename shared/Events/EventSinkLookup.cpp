#include "shared/Events/EventSinkLookup.h"

#include "shared/Events/ReportEventTargets.h"

#include <algorithm>

EventSinkPtr findEventSink(const EventSinkMap& sinks, const std::wstring& sinkGuid)
{
	const auto found = sinks.find(sinkGuid);
	return found == sinks.end() ? EventSinkPtr() : found->second;
}

std::pair<SmtpEventSinkPtr, bool> findSmtpEventSink(const EventSinkMap& sinks, const std::wstring& sinkGuid)
{
	SmtpEventSinkPtr last;
	for (const auto& [guid, sink] : sinks) {
		auto smtp = std::dynamic_pointer_cast<CSmtpEventSink>(sink);
		if (!smtp)
			continue;
		if (smtp->guid == sinkGuid)
			return {smtp, true};
		last = std::move(smtp);
	}
	return {last, false};
}

SmtpEventSinkList getSmtpEventSinks(const EventSinkMap& sinks)
{
	SmtpEventSinkList list;
	for (const auto& entry : sinks) {
		if (auto smtp = std::dynamic_pointer_cast<CSmtpEventSink>(entry.second))
			list.push_back(std::move(smtp));
	}
	return list;
}

SmtpEventSinkPtr findSmtpEventSinkInList(const SmtpEventSinkList& list, const std::wstring& sinkGuid)
{
	SmtpEventSinkPtr found;
	for (const SmtpEventSinkPtr& sink : list) {
		if (sink && sink->guid == sinkGuid)
			found = sink;
	}
	return found;
}

bool putSmtpEventSinks(EventSinkMap& sinks, const SmtpEventSinkList& list)
{
	for (const SmtpEventSinkPtr& sink : list) {
		if (sink)
			sinks[sink->guid] = sink;
	}
	return true;
}

bool deleteEventSink(const std::wstring& sinkGuid, const EventRuleList& rules, EventSinkMap& sinks,
                     std::wstring& error)
{
	if (sinkGuid.empty()) {
		error = L"Unable to delete: No event target selected";
		return false;
	}
	for (const EventRulePtr& rule : rules) {
		if (!rule)
			continue;
		for (const EventTargetPtr& target : rule->targets) {
			if (target && target->usesSink(sinkGuid)) {
				error = L"You cannot delete an event target that is currently in use by a rule. Remove the target "
				        L"from all rules and then you can delete the event target.";
				return false;
			}
		}
	}
	if (sinks.erase(sinkGuid) > 0)
		return true;
	error = L"Unable to find event target with ID '" + sinkGuid + L"'";
	return false;
}

bool removeEventRuleByGuid(const std::wstring& ruleGuid, EventRuleList& rules)
{
	const auto removed = std::erase_if(rules, [&](const EventRulePtr& rule) { return rule && rule->guid == ruleGuid; });
	return removed > 0;
}

bool isSavedReportInUse(const std::wstring& savedReportGuid, const EventRuleList& rules)
{
	for (const EventRulePtr& rule : rules) {
		if (!rule)
			continue;
		for (const EventTargetPtr& target : rule->targets) {
			const auto* report = dynamic_cast<const CSavedReportEmailEventTarget*>(target.get());
			if (report && report->guidSavedReport == savedReportGuid)
				return true;
		}
	}
	return false;
}

bool compareSinksBySummaryAscending(const EventSinkPtr& a, const EventSinkPtr& b)
{
	return a && b && a->getSummaryText() < b->getSummaryText();
}

bool compareSinksBySummaryDescending(const EventSinkPtr& a, const EventSinkPtr& b)
{
	return a && b && a->getSummaryText() > b->getSummaryText();
}

bool compareSinksByNameAscending(const EventSinkPtr& a, const EventSinkPtr& b)
{
	return a && b && a->name < b->name;
}

bool compareSinksByNameDescending(const EventSinkPtr& a, const EventSinkPtr& b)
{
	return a && b && a->name > b->name;
}
