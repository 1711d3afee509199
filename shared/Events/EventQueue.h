#pragma once
// The unbounded queue of events in front of one events agent. Raisers on
// any thread put events in without waiting; the agent takes them in order.
// A backlog that grows past the high mark logs one WARN each time it
// crosses the mark upwards.

#include "shared/Events/SystemEvent.h"

#include "platform/Concurrency.h"

#include <atomic>
#include <cstdint>
#include <optional>
#include <string>

class CEventQueue : public Concurrency::ITarget<SystemEventPtr>, public Concurrency::ISource<SystemEventPtr> {
public:
	static constexpr std::int64_t kDefaultHighMark = 10000;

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
	void noteTaken(const std::optional<SystemEventPtr>& taken);

	const std::wstring m_name;
	const std::int64_t m_highMark;
	Concurrency::unbounded_buffer<SystemEventPtr> m_events; // locks itself
	std::atomic<std::int64_t> m_waiting{0};                 // events put in and not yet taken
	std::atomic<bool> m_aboveMark{false};                   // the backlog is past the mark and was reported
};
