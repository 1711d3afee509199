#pragma once
// A sink for tests of rule actions: it records every action it is asked to
// perform and answers with the result set for that action (success, no
// child events, by default). Both events agents may call it at once.

#include "shared/Events/EventSink.h"
#include "shared/Events/EventTarget.h"

#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace eventtest {

inline constexpr wchar_t kRecorderGuid[] = L"{recorder}";

// An action of no particular kind, performed by whichever sink it names.
class RecordedAction : public CEventTargetCRTP<RecordedAction> {
public:
	bool sameFields(const RecordedAction& other) const { return baseEquals(other); }
};

inline std::shared_ptr<RecordedAction> recordedAction(const std::wstring& guid,
                                                      const std::wstring& sinkId = kRecorderGuid,
                                                      bool stopOnFailure = false)
{
	auto action = std::make_shared<RecordedAction>();
	action->guid = guid;
	action->sinkID = sinkId;
	action->stopOnFailure = stopOnFailure;
	return action;
}

class RecordingEventSink : public CEventSink {
public:
	struct Call {
		std::wstring eventName;
		std::wstring ruleName;
		std::wstring actionGuid;
	};

	explicit RecordingEventSink(std::wstring sinkGuid = kRecorderGuid) : CEventSink(std::move(sinkGuid), L"Recorder")
	{
	}
	std::wstring getActionText() const override { return L"Record"; }
	std::wstring getSummaryText() const override { return L"Recorder"; }

	EventSinkResult sendEvent(const CSystemEvent& event, EventTargetPtr target, const std::wstring& ruleName,
	                          const EventVariableList& /*ruleVariables*/, const EventSinkMap& /*sinks*/) override
	{
		const std::lock_guard<std::mutex> lock(m_mutex);
		const std::wstring guid = target ? target->guid : std::wstring();
		m_calls.push_back({event.name, ruleName, guid});
		const auto found = m_results.find(guid);
		return found == m_results.end() ? EventSinkResult{true, SystemEventList(), FAIL_NEVER} : found->second;
	}

	void setResult(const std::wstring& actionGuid, const EventSinkResult& result)
	{
		const std::lock_guard<std::mutex> lock(m_mutex);
		m_results[actionGuid] = result;
	}

	std::vector<Call> calls() const
	{
		const std::lock_guard<std::mutex> lock(m_mutex);
		return m_calls;
	}

	// The guids of the actions performed, in order.
	std::vector<std::wstring> actionGuids() const
	{
		std::vector<std::wstring> guids;
		for (const Call& call : calls())
			guids.push_back(call.actionGuid);
		return guids;
	}

private:
	mutable std::mutex m_mutex; // guards m_calls and m_results
	std::vector<Call> m_calls;
	std::map<std::wstring, EventSinkResult> m_results;
};

// A sink map holding the sink under its guid.
inline EventSinkMap sinkMapOf(const std::shared_ptr<CEventSink>& sink)
{
	return EventSinkMap{{sink->guid, sink}};
}

} // namespace eventtest
