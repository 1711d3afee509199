#pragma once
// The unbounded queue of events in front of one events agent. Raisers on
// any thread put events in without waiting; the agent takes them in order.
// A backlog that grows past the high mark logs one WARN each time it
// crosses the mark upwards.
//
// Events come at the pace of the sessions (one per uploaded file, one per
// login): waking the agent for each would cost more than the transfer of a
// small file. An event waits up to kGatherDelay for others to join it, and
// the agent then takes them one after the other; the empty event (the
// agent's stop) wakes it at once and takes the others along.

#include "shared/Events/SystemEvent.h"

#include "platform/Concurrency.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <optional>
#include <string>

class CEventQueue : public Concurrency::ITarget<SystemEventPtr>, public Concurrency::ISource<SystemEventPtr> {
public:
	static constexpr std::int64_t kDefaultHighMark = 10000;
	static constexpr std::chrono::milliseconds kGatherDelay{50};

	// The name begins the WARN line.
	explicit CEventQueue(std::wstring queueName, std::int64_t highMark = kDefaultHighMark);
	CEventQueue(const CEventQueue&) = delete;
	CEventQueue& operator=(const CEventQueue&) = delete;

	bool send_message(const SystemEventPtr& event) override;
	std::optional<SystemEventPtr> receive_message(unsigned timeoutMs) override;
	std::optional<SystemEventPtr> try_receive_message() override;

	// Events waiting now.
	std::int64_t size() const { return m_waiting.load(); }

private:
	using Clock = std::chrono::steady_clock;

	// The front event, if any; called with m_mutex held.
	std::optional<SystemEventPtr> takeFront();
	void noteTaken(const std::optional<SystemEventPtr>& taken);

	const std::wstring m_name;
	const std::int64_t m_highMark;
	std::mutex m_mutex;                // guards m_events, m_oldestQueued and m_stopQueued
	std::condition_variable m_wake;    // an event is due: the first one, or a stop
	std::deque<SystemEventPtr> m_events;
	Clock::time_point m_oldestQueued;  // when the queue last went from empty to not empty
	bool m_stopQueued = false;         // an empty event waits in the queue
	std::atomic<std::int64_t> m_waiting{0};                 // events put in and not yet taken
	std::atomic<bool> m_aboveMark{false};                   // the backlog is past the mark and was reported
};
