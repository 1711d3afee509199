#pragma once
// A sink carries out one kind of rule action: it holds the configuration of
// what it talks to and performs every action that names its guid. The
// server keeps the sinks in a map by guid and publishes copies of it (the
// copies share the sink objects) to both events agents, which may call one
// sink at the same time: each kind keeps its own sends apart.

#include "shared/Events/EventTarget.h"
#include "shared/Events/EventVariable.h"
#include "shared/Events/SystemEvent.h"

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <tuple>

class CEventSink;
using EventSinkPtr = std::shared_ptr<CEventSink>;
// The action sinks by guid.
using EventSinkMap = std::map<std::wstring, EventSinkPtr>;

// How the processing of a list of events (an action's child events) is
// judged.
enum EventFailType : std::int32_t {
	FAIL_NEVER = 0,
	FAIL_IF_NONE_COMPLETED = 1,
	FAIL_IF_ANY_FAILED = 2,
};

// What a sink answers for one action: success, the child events it made
// and how their processing is judged.
using EventSinkResult = std::tuple<bool, SystemEventList, EventFailType>;

class CEventSink {
public:
	CEventSink(std::wstring sinkGuid, std::wstring kindName) : guid(std::move(sinkGuid)), name(std::move(kindName)) {}
	virtual ~CEventSink() = default;
	CEventSink(const CEventSink&) = default;
	CEventSink& operator=(const CEventSink&) = default;

	// The text that presents the sink as the performer of an action.
	virtual std::wstring getActionText() const = 0;
	// The line that presents one of its actions: by default the action
	// text, a blank and the action's description.
	virtual std::wstring getTargetDescription(EventTargetPtr target, EventSinkMap sinks) const;
	// The sink's one-line summary for lists.
	virtual std::wstring getSummaryText() const = 0;
	virtual std::string getIconName() const { return "question-sign"; }
	// Performs the action for the event. Must not throw; the engine still
	// catches and counts an exception as the action's failure.
	virtual EventSinkResult sendEvent(const CSystemEvent& event, EventTargetPtr target, const std::wstring& ruleName,
	                                  const EventVariableList& ruleVariables, const EventSinkMap& sinks) = 0;

	// Same object, or equal guid, name and label.
	bool operator==(const CEventSink& other) const;

	std::wstring guid;
	std::wstring name;
	std::wstring label;

protected:
	// "label: " when the label is set, else empty.
	std::wstring labelPrefix() const;
};
