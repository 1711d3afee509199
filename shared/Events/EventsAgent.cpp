#include "shared/Events/EventsAgent.h"

#include "shared/Common/LogContextScope.h"
#include "shared/Common/xlogger.h"

#include <ctime>
#include <exception>

namespace {

log4cxx::LoggerPtr eventsLogger()
{
	return log4cxx::XLogger::getLogger(L"server.events");
}

// How deep the rule processing of the calling thread is nested: 1 for the
// event an agent took, one more for each level of child events.
thread_local int t_processingDepth = 0;

class ProcessingDepth {
public:
	ProcessingDepth() { ++t_processingDepth; }
	~ProcessingDepth() { --t_processingDepth; }
	ProcessingDepth(const ProcessingDepth&) = delete;
	ProcessingDepth& operator=(const ProcessingDepth&) = delete;
};

// Whether the rule matches; a failing evaluation is logged and matches not.
bool ruleMatchesEvent(const std::wstring& agentName, CEventRule& rule, const CSystemEvent& event)
{
	try {
		return rule.matches(event);
	} catch (const std::exception& error) {
		XLOG_ERROR(eventsLogger(), agentName << L" Evaluating event rule '" << rule.name << L"' failed: "
		                                     << error.what());
	} catch (...) {
		XLOG_ERROR(eventsLogger(), agentName << L" Evaluating event rule '" << rule.name << L"' failed");
	}
	return false;
}

// The rule's outcome; a failure escaping the actions is logged and fails the rule.
bool runRuleActions(const std::wstring& agentName, const CEventRule& rule, const EventRuleList& rules,
                    const EventSinkMap& sinks, const CSystemEvent& event, EventFailType failType)
{
	try {
		return CEventUtil::executeRuleActions(agentName, rule, rules, sinks, event, failType,
		                                      &CEventsAgent::processRules);
	} catch (const std::exception& error) {
		XLOG_ERROR(eventsLogger(), agentName << L" Running the actions of event rule '" << rule.name
		                                     << L"' failed: " << error.what());
	} catch (...) {
		XLOG_ERROR(eventsLogger(), agentName << L" Running the actions of event rule '" << rule.name << L"' failed");
	}
	return false;
}

} // namespace

CEventsAgent::CEventsAgent(CEventQueue& source, std::wstring name) : agentName(std::move(name)), eventSource(source)
{
	eventSinksBuffer.send_message(EventSinkMap());
	eventRulesBuffer.send_message(EventRuleList());
	eventSettingsBuffer.send_message(CEventSettings());
}

CEventsAgent::~CEventsAgent()
{
	const Concurrency::agent_status now = status();
	if (now == Concurrency::agent_started || now == Concurrency::agent_runnable) {
		eventSource.send_message(SystemEventPtr());
		// The thread works on this object's members until it takes the
		// stop: it must be done before they go.
		Concurrency::agent::wait(this);
	}
}

void CEventsAgent::setEventSettings(const CEventSettings& settings)
{
	eventSettingsBuffer.send_message(settings);
	settingsChanged.store(true);
}

void CEventsAgent::setEventSinks(const EventSinkMap& sinks)
{
	eventSinksBuffer.send_message(sinks);
	sinksChanged.store(true);
}

void CEventsAgent::setEventRules(const EventRuleList& rules)
{
	eventRulesBuffer.send_message(rules);
	rulesChanged.store(true);
}

CEventSettings CEventsAgent::getEventSettings()
{
	return eventSettingsBuffer.value();
}

EventSinkMap CEventsAgent::getEventSinks()
{
	return eventSinksBuffer.value();
}

EventRuleList CEventsAgent::getEventRules()
{
	return eventRulesBuffer.value();
}

void CEventsAgent::takePublishedChanges(EventRuleList& rules, EventSinkMap& sinks)
{
	// Each flag is cleared before its buffer is read, so a value published
	// meanwhile is read now or at the next event, never lost.
	if (settingsChanged.exchange(false))
		XLOG_DEBUG(eventsLogger(), L"Event settings changed since last event");
	if (rulesChanged.exchange(false)) {
		XLOG_DEBUG(eventsLogger(), L"Event rules list changed since last event");
		rules = eventRulesBuffer.value();
	}
	if (sinksChanged.exchange(false)) {
		XLOG_DEBUG(eventsLogger(), L"Event targets list changed since last event");
		sinks = eventSinksBuffer.value();
	}
}

void CEventsAgent::run()
{
	{
		CLogContextScope context(L"server");
		XLOG_DEBUG(eventsLogger(), agentName << L" Started");
		EventRuleList rules;
		EventSinkMap sinks;
		for (;;) {
			const SystemEventPtr event = Concurrency::receive(eventSource);
			if (!event)
				break;
			takePublishedChanges(rules, sinks);
			try {
				processRules(agentName, rules, sinks, FAIL_IF_ANY_FAILED, {event});
			} catch (const std::exception& error) {
				XLOG_ERROR(eventsLogger(), agentName << L" Processing event '" << event->name
				                                     << L"' failed: " << error.what());
			} catch (...) {
				XLOG_ERROR(eventsLogger(), agentName << L" Processing event '" << event->name << L"' failed");
			}
		}
		XLOG_DEBUG(eventsLogger(), agentName << L" Done");
	}
	done();
}

bool CEventsAgent::processRules(const std::wstring& agentName, const EventRuleList& rules, const EventSinkMap& sinks,
                                EventFailType failType, SystemEventList events)
{
	const ProcessingDepth depth;
	if (t_processingDepth > kMaxChildEventDepth + 1) {
		XLOG_ERROR(eventsLogger(), agentName << L" Dropping " << events.size()
		                                     << L" child event(s): child events nest more than "
		                                     << kMaxChildEventDepth << L" deep");
		return false;
	}
	for (const SystemEventPtr& event : events) {
		if (!event)
			continue;
		for (const EventRulePtr& rule : rules) {
			if (!rule)
				continue;
			if (!rule->enabled) {
				XLOG_DEBUG(eventsLogger(), agentName << L" Skipping disabled event rule '" << rule->name << L"'");
				continue;
			}
			if (!ruleMatchesEvent(agentName, *rule, *event))
				continue;
			const bool succeeded = runRuleActions(agentName, *rule, rules, sinks, *event, failType);
			rule->lastExecuteTime.store(static_cast<std::int64_t>(std::time(nullptr)));
			if (!succeeded)
				return false;
		}
	}
	return true;
}
