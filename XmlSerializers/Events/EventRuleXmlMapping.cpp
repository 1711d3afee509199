#include "XmlSerializers/Events/EventRuleXmlMapping.h"

#include "XmlSerializers/Schema/SoapValue.h"
#include "XmlSerializers/XmlSerializers/XmlTranslator.h"
#include "shared/Common/Loggers.h"
#include "shared/Common/xlogger.h"
#include "shared/Events/BoolEventFilter.h"
#include "shared/Events/EventRuleTypes.h"
#include "shared/Events/ScheduleEventFilter.h"
#include "shared/Events/StringEventFilter.h"
#include "shared/Events/TimeEventFilter.h"
#include "shared/Events/TimeStringEventFilter.h"

#include <array>
#include <ctime>
#include <mutex>

using namespace serialize;

namespace eventsxml {

namespace {

// One stored rule kind: the rule type's event number and the record's
// generated type.
struct RuleKind {
	std::int32_t eventType;
	long soapType;
	ns1__EventRule* (*make)(soap*);
};

// A table row: the event number, the record's generated type and a maker of
// an empty record of it.
#define EVENT_RULE_KIND(number, Record) \
	RuleKind{number, SOAP_TYPE_serialize_##Record, [](soap* ctx) -> ns1__EventRule* { return soap_new_##Record(ctx); }}

// The seventeen stored kinds, in the order of the event types.
const std::array<RuleKind, 17>& ruleKinds()
{
	static const std::array<RuleKind, 17> kinds{{
		EVENT_RULE_KIND(1, ns1__FileTransferEventRule),
		EVENT_RULE_KIND(2, ns1__IpBlockedEventRule),
		EVENT_RULE_KIND(3, ns1__UserBlockedEventRule),
		EVENT_RULE_KIND(4, ns1__UserDisabledEventRule),
		EVENT_RULE_KIND(5, ns1__NewAccountRequestEventRule),
		EVENT_RULE_KIND(6, ns1__UserLoginEventRule),
		EVENT_RULE_KIND(7, ns1__UserLogoffEventRule),
		EVENT_RULE_KIND(8, ns1__FileDeletedRule),
		EVENT_RULE_KIND(9, ns1__DirectoryCreatedRule),
		EVENT_RULE_KIND(10, ns1__FileOperationRule),
		EVENT_RULE_KIND(11, ns1__UpgradeAvailableRule),
		EVENT_RULE_KIND(12, ns1__ScheduledTaskRule),
		EVENT_RULE_KIND(13, ns1__PublicFileSharedEventRule),
		EVENT_RULE_KIND(14, ns1__PublicFileDownloadedEventRule),
		EVENT_RULE_KIND(15, ns1__ServerSynchronizedEventRule),
		EVENT_RULE_KIND(16, ns1__AccountPasswordExpiringEventRule),
		EVENT_RULE_KIND(17, ns1__FileScannedEventRule),
	}};
	return kinds;
}

#undef EVENT_RULE_KIND

// Whether the rule object is of the class that its event type names (a
// plain CEventRule, or a rule type whose number was changed, has no stored
// form).
bool isStoredRuleClass(const CEventRule& rule)
{
	const std::unique_ptr<CEventRule> probe = createEventRule(rule.getEventType(), std::wstring(), std::wstring());
	return probe && typeid(*probe) == typeid(rule);
}

// Refuses a value that has no stored form: the save fails rather than
// write a number that the reader would refuse (which would make the whole
// file unreadable at the next start).
bool refuseValue(soap* ctx, const wchar_t* what, std::int64_t value, const std::wstring& owner)
{
	XLOG_ERROR(loggers::server(), L"Events file write error : " << what << L" " << value << L" of '" << owner
	                                                             << L"' has no stored form");
	ctx->error = SOAP_TYPE;
	return false;
}

bool inRange(std::int64_t value, std::int64_t first, std::int64_t last)
{
	return value >= first && value <= last;
}

bool scheduleToXml(soap* ctx, const CScheduleEventFilter& filter, ns1__ScheduleEventFilter& record)
{
	record.schedule.reserve(filter.getEntries().size());
	for (const ScheduleEntry& entry : filter.getEntries()) {
		if (!inRange(entry.frequency, kRepeatNever, kRepeatYears))
			return refuseValue(ctx, L"the repeat unit", entry.frequency, filter.guid);
		ns1__Schedule* item = soap_new_req_ns1__Schedule(ctx, entry.start,
			static_cast<ns1__RepeatFrequency>(entry.frequency), entry.count);
		if (!item)
			return false;
		if (entry.last != 0) {
			item->last = soapvalue::newValue(ctx, static_cast<time_t>(entry.last));
			if (!item->last)
				return false;
		}
		record.schedule.push_back(item);
	}
	return true;
}

// The record of one condition, by its class (the time-string kind before
// its text base); null with no error set for a class of no stored kind.
ns1__EventFilter* filterRecord(soap* ctx, const CEventFilter& filter, bool& failed)
{
	failed = false;
	if (const auto* timeString = dynamic_cast<const CTimeStringEventFilter*>(&filter)) {
		auto* record = soap_new_ns1__TimeStringEventFilter(ctx);
		if (record)
			record->item = timeString->getValues();
		failed = record == nullptr;
		return record;
	}
	if (const auto* text = dynamic_cast<const CStringEventFilter*>(&filter)) {
		auto* record = soap_new_ns1__StringEventFilter(ctx);
		if (record)
			record->item = text->getValues();
		failed = record == nullptr;
		return record;
	}
	if (const auto* flag = dynamic_cast<const CBoolEventFilter*>(&filter)) {
		auto* record = soap_new_ns1__BoolEventFilter(ctx);
		if (record)
			record->item = flag->value;
		failed = record == nullptr;
		return record;
	}
	if (const auto* times = dynamic_cast<const CTimeEventFilter*>(&filter)) {
		auto* record = soap_new_ns1__TimeEventFilter(ctx);
		if (record)
			record->item.assign(times->getValues().begin(), times->getValues().end());
		failed = record == nullptr;
		return record;
	}
	if (const auto* schedule = dynamic_cast<const CScheduleEventFilter*>(&filter)) {
		auto* record = soap_new_ns1__ScheduleEventFilter(ctx);
		failed = record == nullptr || !scheduleToXml(ctx, *schedule, *record);
		return failed ? nullptr : record;
	}
	return nullptr;
}

std::shared_ptr<CEventFilter> filterFromXml(const ns1__EventFilter& record)
{
	switch (record.soap_type()) {
	case SOAP_TYPE_serialize_ns1__TimeStringEventFilter: {
		auto filter = std::make_shared<CTimeStringEventFilter>();
		for (const std::wstring& value : static_cast<const ns1__TimeStringEventFilter&>(record).item)
			filter->addValue(value);
		return filter;
	}
	case SOAP_TYPE_serialize_ns1__StringEventFilter: {
		auto filter = std::make_shared<CStringEventFilter>();
		for (const std::wstring& value : static_cast<const ns1__StringEventFilter&>(record).item)
			filter->addValue(value);
		return filter;
	}
	case SOAP_TYPE_serialize_ns1__BoolEventFilter: {
		auto filter = std::make_shared<CBoolEventFilter>();
		filter->value = static_cast<const ns1__BoolEventFilter&>(record).item;
		return filter;
	}
	case SOAP_TYPE_serialize_ns1__TimeEventFilter: {
		auto filter = std::make_shared<CTimeEventFilter>();
		for (const LONG64 value : static_cast<const ns1__TimeEventFilter&>(record).item)
			filter->addTime(value);
		return filter;
	}
	case SOAP_TYPE_serialize_ns1__ScheduleEventFilter: {
		auto filter = std::make_shared<CScheduleEventFilter>();
		for (const ns1__Schedule* item : static_cast<const ns1__ScheduleEventFilter&>(record).schedule) {
			if (!item)
				continue;
			ScheduleEntry entry;
			entry.start = item->start;
			entry.frequency = static_cast<std::uint32_t>(item->frequency);
			entry.count = item->count;
			entry.last = item->last ? static_cast<std::int64_t>(*item->last) : 0;
			filter->addEntry(entry);
		}
		return filter;
	}
	default:
		return nullptr;
	}
}

const RuleKind* kindOfEventType(std::int32_t eventType)
{
	for (const RuleKind& kind : ruleKinds())
		if (kind.eventType == eventType)
			return &kind;
	return nullptr;
}

const RuleKind* kindOfRecord(long soapType)
{
	for (const RuleKind& kind : ruleKinds())
		if (kind.soapType == soapType)
			return &kind;
	return nullptr;
}

} // namespace

ns1__EventSettings* settingsToXml(soap* ctx, const CEventSettings& settings)
{
	ns1__EventSettings* record = soap_new_req_ns1__EventSettings(ctx, settings.emailEventTitle,
		settings.emailIncludeOrigin, settings.emailIncludeDescription, settings.emailImageLogoPath,
		settings.includeEmailImageLogo);
	if (!record)
		return nullptr;
	record->emailIncludeSource = CXmlTranslator::getOptionalBool(ctx, settings.emailIncludeSource);
	record->emailIncludeType = CXmlTranslator::getOptionalBool(ctx, settings.emailIncludeType);
	record->emailIncludeTime = CXmlTranslator::getOptionalBool(ctx, settings.emailIncludeTime);
	if (!record->emailIncludeSource || !record->emailIncludeType || !record->emailIncludeTime)
		return nullptr;
	return record;
}

void settingsFromXml(const ns1__EventSettings& record, CEventSettings& settings)
{
	settings.emailEventTitle = record.emailEventTitle;
	settings.emailIncludeOrigin = record.emailIncludeOrigin;
	settings.emailIncludeDescription = record.emailIncludeDescription;
	settings.emailIncludeSource = record.emailIncludeSource ? *record.emailIncludeSource : true;
	settings.emailIncludeType = record.emailIncludeType ? *record.emailIncludeType : true;
	settings.emailIncludeTime = record.emailIncludeTime ? *record.emailIncludeTime : true;
	settings.emailImageLogoPath = record.emailImageLogoPath;
	settings.includeEmailImageLogo = record.includeEmailImageLogo;
}

bool filtersToXml(soap* ctx, const EventFilterList& filters, ns1__EventFilterList& out)
{
	out.filter.reserve(filters.size());
	for (const EventFilterPtr& filter : filters) {
		if (!filter)
			continue;
		if (!inRange(filter->comparisonType, kGreaterThan, kRegExMatch))
			return refuseValue(ctx, L"the comparison", filter->comparisonType, filter->guid);
		bool failed = false;
		ns1__EventFilter* record = filterRecord(ctx, *filter, failed);
		if (failed)
			return false;
		if (!record)
			continue;
		record->guid = filter->guid;
		record->variable = filter->variable;
		record->op = static_cast<ns1__EventFilterOp>(filter->comparisonType);
		out.filter.push_back(record);
	}
	return true;
}

EventFilterList filtersFromXml(const ns1__EventFilterList& list)
{
	EventFilterList filters;
	filters.reserve(list.filter.size());
	for (const ns1__EventFilter* record : list.filter) {
		if (!record)
			continue;
		std::shared_ptr<CEventFilter> filter = filterFromXml(*record);
		if (!filter)
			continue;
		filter->guid = record->guid;
		filter->variable = record->variable;
		filter->comparisonType = static_cast<std::int32_t>(record->op);
		filters.push_back(std::move(filter));
	}
	return filters;
}

bool appendRuleXml(soap* ctx, const CEventRule& rule, const TargetsWriter& writeTargets, ns1__EventRuleList& out)
{
	const RuleKind* kind = kindOfEventType(rule.getEventType());
	if (!kind || !isStoredRuleClass(rule))
		return true;
	if (!inRange(rule.filterMode, kMatchAnyOf, kMatchAllEvents))
		return refuseValue(ctx, L"the filter mode", rule.filterMode, rule.guid);
	ns1__EventRule* record = kind->make(ctx);
	if (!record)
		return false;
	record->guid = rule.guid;
	record->name = rule.name;
	record->filterMode = static_cast<ns1__EventFilterMode>(rule.filterMode);
	record->enabled = CXmlTranslator::getOptionalBool(ctx, rule.enabled);
	if (!record->enabled)
		return false;
	const std::int64_t lastRun = rule.lastExecuteTime.load();
	if (lastRun != 0) {
		record->lastExecuteTime = soapvalue::newValue(ctx, static_cast<time_t>(lastRun));
		if (!record->lastExecuteTime)
			return false;
	}
	record->filters = soap_new_ns1__EventFilterList(ctx);
	record->targets = soap_new_ns1__EventTargetList(ctx);
	if (!record->filters || !record->targets)
		return false;
	{
		// The minute check moves the schedules' last runs under this lock.
		std::lock_guard<std::mutex> guard(rule.evaluationLock());
		if (!filtersToXml(ctx, rule.filters, *record->filters))
			return false;
	}
	if (!writeTargets(ctx, rule.targets, *record->targets))
		return false;
	out.rule.push_back(record);
	return true;
}

EventRulePtr ruleFromXml(const ns1__EventRule& record, const TargetsReader& readTargets)
{
	const RuleKind* kind = kindOfRecord(record.soap_type());
	if (!kind)
		return nullptr;
	EventRulePtr rule = createEventRule(kind->eventType, record.guid, record.name);
	if (!rule)
		return nullptr;
	rule->enabled = record.enabled ? *record.enabled : true;
	rule->lastExecuteTime = record.lastExecuteTime ? static_cast<std::int64_t>(*record.lastExecuteTime) : 0;
	rule->filterMode = static_cast<std::int32_t>(record.filterMode);
	if (record.targets)
		rule->setTargets(readTargets(*record.targets));
	if (record.filters)
		rule->setFilters(filtersFromXml(*record.filters));
	return rule;
}

} // namespace eventsxml
