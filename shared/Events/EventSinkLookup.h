#pragma once
// Look-ups in the sink map and the rule list. Lookups answer with an empty
// pointer or false instead of failing; the services that change their
// argument run on a private copy that the caller then publishes.

#include "shared/Events/EventRule.h"
#include "shared/Events/EventSinks.h"

#include <memory>
#include <string>
#include <utility>
#include <vector>

using SmtpEventSinkPtr = std::shared_ptr<CSmtpEventSink>;
using SmtpEventSinkList = std::vector<SmtpEventSinkPtr>;

// The sink stored under exactly that id, or empty.
EventSinkPtr findEventSink(const EventSinkMap& sinks, const std::wstring& sinkGuid);

// The mail sink with that id and true; else the last mail sink in key
// order and false; else empty and false.
std::pair<SmtpEventSinkPtr, bool> findSmtpEventSink(const EventSinkMap& sinks, const std::wstring& sinkGuid);

// The mail sinks of the map in key order.
SmtpEventSinkList getSmtpEventSinks(const EventSinkMap& sinks);

// The last sink of the list with exactly that id, or empty.
SmtpEventSinkPtr findSmtpEventSinkInList(const SmtpEventSinkList& list, const std::wstring& sinkGuid);

// Stores each sink under its own guid, replacing what was there.
bool putSmtpEventSinks(EventSinkMap& sinks, const SmtpEventSinkList& list);

// Removes the sink unless an action of some rule uses it (failure actions
// are not looked at); false with the reason otherwise.
bool deleteEventSink(const std::wstring& sinkGuid, const EventRuleList& rules, EventSinkMap& sinks,
                     std::wstring& error);

// Removes every rule with exactly that guid; true when one was removed.
bool removeEventRuleByGuid(const std::wstring& ruleGuid, EventRuleList& rules);

// Whether an action of some rule mails that saved report.
bool isSavedReportInUse(const std::wstring& savedReportGuid, const EventRuleList& rules);

// Orderings of the pages' sink lists; false when either is empty.
bool compareSinksBySummaryAscending(const EventSinkPtr& a, const EventSinkPtr& b);
bool compareSinksBySummaryDescending(const EventSinkPtr& a, const EventSinkPtr& b);
bool compareSinksByNameAscending(const EventSinkPtr& a, const EventSinkPtr& b);
bool compareSinksByNameDescending(const EventSinkPtr& a, const EventSinkPtr& b);
