#include "shared/Events/EventQueue.h"

#include "shared/Common/xlogger.h"

CEventQueue::CEventQueue(std::wstring queueName, std::int64_t highMark)
	: m_name(std::move(queueName)), m_highMark(highMark)
{
}

bool CEventQueue::send_message(const SystemEventPtr& event)
{
	const std::int64_t waiting = m_waiting.fetch_add(1) + 1;
	m_events.send_message(event);
	if (waiting > m_highMark && !m_aboveMark.exchange(true))
		XLOG_WARN(log4cxx::XLogger::getLogger(L"server.events"),
		          m_name << L" has more than " << m_highMark << L" events waiting; the rules run behind the server");
	return true;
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
	std::optional<SystemEventPtr> taken = m_events.receive_message(timeoutMs);
	noteTaken(taken);
	return taken;
}

std::optional<SystemEventPtr> CEventQueue::try_receive_message()
{
	std::optional<SystemEventPtr> taken = m_events.try_receive_message();
	noteTaken(taken);
	return taken;
}
