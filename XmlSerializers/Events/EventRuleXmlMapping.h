#pragma once
// The events file's rules, conditions, schedules and e-mail layout settings:
// the copy of the rules engine's objects into the generated records and
// back. The actions of a rule are copied by the caller's functions (the
// action mapping needs the sinks and the protection of secrets).
//
// Writing allocates every record in the context and fails (false, with the
// context's error set) when the context runs out of memory or a value has
// no stored form (a filter mode, comparison or repeat unit outside its
// table would be written as a number the reader refuses). Reading never
// fails: entries of no known kind and null entries are dropped.

#include "XmlSerializers/Schema/serializeH.h"
#include "shared/Events/EventRule.h"
#include "shared/Events/EventSettings.h"

#include <functional>

namespace eventsxml {

// Fills `out` from the rule's actions; false when the document cannot be
// written.
using TargetsWriter = std::function<bool(soap*, const EventTargetList&, serialize::ns1__EventTargetList&)>;
// The rule's actions from a list that was read.
using TargetsReader = std::function<EventTargetList(const serialize::ns1__EventTargetList&)>;

serialize::ns1__EventSettings* settingsToXml(soap* ctx, const CEventSettings& settings);
// Absent include flags of source, type and time read as true.
void settingsFromXml(const serialize::ns1__EventSettings& record, CEventSettings& settings);

bool filtersToXml(soap* ctx, const EventFilterList& filters, serialize::ns1__EventFilterList& out);
EventFilterList filtersFromXml(const serialize::ns1__EventFilterList& list);

// Appends the rule's record to the list; a rule of no stored kind is left
// out (true). Holds the rule's lock while its conditions are copied, so a
// schedule's last run is read whole.
bool appendRuleXml(soap* ctx, const CEventRule& rule, const TargetsWriter& writeTargets,
	serialize::ns1__EventRuleList& out);
// The rule a record stands for; null for a plain rule record.
EventRulePtr ruleFromXml(const serialize::ns1__EventRule& record, const TargetsReader& readTargets);

} // namespace eventsxml
