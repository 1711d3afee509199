#include "Server/ServerRuntimeData.h"

#include "shared/Common/Loggers.h"
#include "shared/Common/xlogger.h"

#include <sys/socket.h>

CServerRuntimeData::CServerRuntimeData()
	: m_passivePorts(kPassiveFirstPort, kPassiveLastPort)
{
}

CServerRuntimeData::ListenerEntry CServerRuntimeData::copyOf(const Entry& entry)
{
	return ListenerEntry{true, entry.connections->load(), entry.acceptor, entry.handler};
}

std::pair<CServerRuntimeData::ListenerEntry, bool> CServerRuntimeData::registerListener(std::int32_t listenerId,
	std::shared_ptr<CQuillmarServiceHandler> handler)
{
	Concurrency::reader_writer_lock::scoped_lock lock(m_lock);
	const auto found = m_listeners.find(listenerId);
	if (found != m_listeners.end())
		return {copyOf(found->second), false};
	Entry entry;
	entry.connections = std::make_unique<std::atomic<std::int32_t>>(0);
	entry.acceptor = std::make_shared<CAcceptor>(handler, static_cast<unsigned>(listenerId));
	entry.handler = std::move(handler);
	const auto inserted = m_listeners.emplace(listenerId, std::move(entry)).first;
	return {copyOf(inserted->second), true};
}

CServerRuntimeData::ListenerEntry CServerRuntimeData::getListener(std::int32_t listenerId) const
{
	Concurrency::reader_writer_lock::scoped_lock_read lock(m_lock);
	const auto found = m_listeners.find(listenerId);
	return found == m_listeners.end() ? ListenerEntry{} : copyOf(found->second);
}

bool CServerRuntimeData::removeListener(std::int32_t listenerId)
{
	Concurrency::reader_writer_lock::scoped_lock lock(m_lock);
	const auto found = m_listeners.find(listenerId);
	if (found == m_listeners.end())
		return false;
	CAcceptor& acceptor = *found->second.acceptor;
	if (acceptor.isConnected())
		::shutdown(acceptor.getHandle(), SHUT_WR);
	acceptor.Close();
	m_listeners.erase(found);
	return true;
}

bool CServerRuntimeData::reserveConnection(std::int32_t listenerId, std::int32_t limit) const
{
	Concurrency::reader_writer_lock::scoped_lock_read lock(m_lock);
	const auto found = m_listeners.find(listenerId);
	if (found == m_listeners.end())
		return false;
	std::atomic<std::int32_t>& count = *found->second.connections;
	std::int32_t current = count.load();
	while (current < limit) {
		if (count.compare_exchange_weak(current, current + 1))
			return true;
	}
	return false;
}

std::int32_t CServerRuntimeData::releaseConnection(std::int32_t listenerId) const
{
	Concurrency::reader_writer_lock::scoped_lock_read lock(m_lock);
	const auto found = m_listeners.find(listenerId);
	if (found == m_listeners.end())
		return 0;
	// Never below 0: a count that went negative would let the listener
	// pass its limit later.
	std::atomic<std::int32_t>& count = *found->second.connections;
	std::int32_t current = count.load();
	while (current > 0) {
		if (count.compare_exchange_weak(current, current - 1))
			return current - 1;
	}
	return 0;
}

std::int32_t CServerRuntimeData::connectionCount(std::int32_t listenerId) const
{
	Concurrency::reader_writer_lock::scoped_lock_read lock(m_lock);
	const auto found = m_listeners.find(listenerId);
	return found == m_listeners.end() ? 0 : found->second.connections->load();
}

void CServerRuntimeData::configurationChange(const CConfig& configuration)
{
	XLOG_DEBUG(loggers::server(), L"Notifying acceptors of configuration changes");
	Concurrency::reader_writer_lock::scoped_lock lock(m_lock);
	for (const auto& [id, entry] : m_listeners)
		if (entry.handler)
			entry.handler->updateSettings(configuration);
}

void CServerRuntimeData::listenerConfigurationChange(std::int32_t listenerId, const CInterfaceOpts& options)
{
	XLOG_DEBUG(loggers::server(), L"Notifying acceptors of configuration changes");
	Concurrency::reader_writer_lock::scoped_lock lock(m_lock);
	const auto found = m_listeners.find(listenerId);
	if (found != m_listeners.end() && found->second.handler)
		found->second.handler->updateListenerOptions(CInterfaceOpts(options));
}

void CServerRuntimeData::cleanupHandlers()
{
	Concurrency::reader_writer_lock::scoped_lock lock(m_lock);
	for (const auto& [id, entry] : m_listeners)
		if (entry.acceptor && entry.acceptor->getHandler())
			entry.acceptor->getHandler()->scheduleCleanup();
}

void CServerRuntimeData::setPassivePortRange(std::int32_t first, std::int32_t last)
{
	m_passivePorts.setRange(first, last, 0);
}

std::int32_t CServerRuntimeData::nextPassivePort()
{
	return m_passivePorts.nextPort();
}
