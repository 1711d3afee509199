#include "shared/Events/EventQueue.h"

#include "shared/Common/xlogger.h"

#include <algorithm>

CEventQueue::CEventQueue(std::wstring queueName, std::int64_t highMark)
	: m_name(std::move(queueName)), m_highMark(highMark)
{
}

bool CEventQueue::send_message(const SystemEventPtr& event)
{
	const std::int64_t waiting = m_waiting.fetch_add(1) + 1;
	{
		std::lock_guard lock(m_mutex);
		const bool wasEmpty = m_events.empty();
		m_events.push_back(event);
		if (wasEmpty)
			m_oldestQueued = Clock::now();
		if (!event)
			m_stopQueued = true;
		// The agent waits for the first event, then for a stop; an event
		// behind others wakes nobody.
		if (wasEmpty || !event)
			m_wake.notify_one();
	}
	if (waiting > m_highMark && !m_aboveMark.exchange(true))
		XLOG_WARN(log4cxx::XLogger::getLogger(L"server.events"),
		          m_name << L" has more than " << m_highMark << L" events waiting; the rules run behind the server");
	return true;
}

std::optional<SystemEventPtr> CEventQueue::takeFront()
{
	if (m_events.empty())
		return std::nullopt;
	SystemEventPtr event = std::move(m_events.front());
	m_events.pop_front();
	if (!event)
		m_stopQueued = std::any_of(m_events.begin(), m_events.end(), [](const SystemEventPtr& e) { return !e; });
	return event;
}

void CEventQueue::noteTaken(const std::optional<SystemEventPtr>& taken)
{
	if (!taken)
		return;
	const std::int64_t waiting = m_waiting.fetch_sub(1) - 1;
	if (waiting <= m_highMark)
		m_aboveMark.store(false);
}

std::optional<SystemEventPtr> CEventQueue::receive_message(unsigned timeoutMs)
{
	const std::optional<Clock::time_point> deadline = Concurrency::detail::deadlineAfter(timeoutMs);
	const auto due = [this] { return !m_events.empty(); };
	std::optional<SystemEventPtr> taken;
	{
		std::unique_lock lock(m_mutex);
		if (deadline)
			m_wake.wait_until(lock, *deadline, due);
		else
			m_wake.wait(lock, due);
		if (!m_events.empty() && !m_stopQueued) {
			// Let others join the first event, up to the delay; a stop or
			// the caller's own deadline ends the wait sooner.
			Clock::time_point until = m_oldestQueued + kGatherDelay;
			if (deadline && *deadline < until)
				until = *deadline;
			// Once the first has waited its time, the ones behind it are
			// taken without a wait (a wait that has passed still costs a
			// call to the system).
			if (Clock::now() < until)
				m_wake.wait_until(lock, until, [this] { return m_stopQueued; });
		}
		taken = takeFront();
	}
	noteTaken(taken);
	return taken;
}

std::optional<SystemEventPtr> CEventQueue::try_receive_message()
{
	std::optional<SystemEventPtr> taken;
	{
		std::lock_guard lock(m_mutex);
		taken = takeFront();
	}
	noteTaken(taken);
	return taken;
}
