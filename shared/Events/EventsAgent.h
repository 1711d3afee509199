#pragma once
// The worker that turns queued system events into rule executions. Each
// agent takes events from its own queue, one at a time, takes over the
// rules, sinks and settings published since the last event, and runs every
// enabled rule that matches. An empty event ends it.

#include "shared/Events/EventQueue.h"
#include "shared/Events/EventRule.h"
#include "shared/Events/EventSettings.h"
#include "shared/Events/EventUtil.h"

#include "platform/Concurrency.h"

#include <atomic>
#include <string>

class CEventsAgent : public Concurrency::agent {
public:
	// Child events nest at most this deep below the event the agent took.
	static constexpr int kMaxChildEventDepth = 16;

	// The queue must outlive the agent.
	CEventsAgent(CEventQueue& source, std::wstring name);
	// An agent still running when it goes is sent its stop message first.
	~CEventsAgent() override;

	// Each publishes its value, then marks it changed; the next event takes it.
	void setEventSettings(const CEventSettings& settings);
	void setEventSinks(const EventSinkMap& sinks);
	void setEventRules(const EventRuleList& rules);
	CEventSettings getEventSettings();
	EventSinkMap getEventSinks();
	EventRuleList getEventRules();

	const std::wstring& getName() const { return agentName; }

	// Offers each event to each enabled rule; a rule whose actions fail ends
	// the processing of the list. True when every matching rule succeeded.
	static bool processRules(const std::wstring& agentName, const EventRuleList& rules, const EventSinkMap& sinks,
	                         EventFailType failType, SystemEventList events);

protected:
	void run() override;

private:
	// The published values the agent uses next, read when they changed.
	void takePublishedChanges(EventRuleList& rules, EventSinkMap& sinks);

	const std::wstring agentName;
	std::atomic<bool> rulesChanged{true};
	std::atomic<bool> sinksChanged{true};
	std::atomic<bool> settingsChanged{true};
	Concurrency::overwrite_buffer<EventSinkMap> eventSinksBuffer;      // locks itself
	Concurrency::overwrite_buffer<EventRuleList> eventRulesBuffer;     // locks itself
	Concurrency::overwrite_buffer<CEventSettings> eventSettingsBuffer; // locks itself
	CEventQueue& eventSource;
};
