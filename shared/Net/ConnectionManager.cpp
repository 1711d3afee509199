#include "shared/Net/ConnectionManager.h"

#include "shared/Common/CoInitializer.h"
#include "shared/Common/LogContextScope.h"
#include "shared/Common/Loggers.h"
#include "shared/Common/Utility.h"
#include "shared/Common/xlogger.h"


namespace {

constexpr char kThreadName[] = "User Thread";

} // namespace

CConnectionThread::CConnectionThread(std::int32_t listenerId, std::unique_ptr<CUserConnection> session)
	: m_listenerId(listenerId), m_session(std::move(session))
{
	SetStackSize(kSessionThreadStackBytes);
}

CConnectionThread::~CConnectionThread()
{
	if (m_resumed)
		WaitForExit(kWaitInfinite);
}

bool CConnectionThread::resume()
{
	m_resumed = Resume();
	return m_resumed;
}

int CConnectionThread::Run()
{
	CCoInitializer com(COINIT_MULTITHREADED | COINIT_DISABLE_OLE1DDE);
	const CConnectionMeta meta = m_session->getMeta();
	CUtility::setThreadName(CUtility::getCurrentThreadId(), kThreadName);
	CLogContextScope scope(meta.getConnectionId(), false, true);
	putLogContext(kLogContextClientIp, meta.getClientIp().toString());
	m_exitCode = m_session->Start(m_listenerId);
	// The session is over: its address may admit another one now, before
	// the server gets round to removing it.
	m_session->releaseAddressSlot();
	return ExitInstance();
}

CConnectionManager::CConnectionManager() = default;

CConnectionManager::~CConnectionManager()
{
	gracefulShutdown();
}

std::size_t CConnectionManager::size() const
{
	Concurrency::reader_writer_lock::scoped_lock_read lock(m_lock);
	return m_table.size();
}

bool CConnectionManager::addNewConnection(std::uint32_t connectionId, std::int32_t listenerId,
	std::unique_ptr<CUserConnection> session)
{
	const std::wstring client = session->getConnectionInfo().first.toString();
	auto thread = std::make_unique<CConnectionThread>(listenerId, std::move(session));
	if (thread->InitInstance(THREAD_PRIORITY_NORMAL) == 0) {
		XLOG_ERROR(loggers::server(), L"Unable to create thread for connection " << connectionId << L" from " << client);
		return false;
	}
	// Declared before the lock: a refused thread is destroyed (and its
	// never-resumed thread let go) after the lock is released.
	std::unique_ptr<CConnectionThread> refused;
	Concurrency::reader_writer_lock::scoped_lock lock(m_lock);
	auto [entry, inserted] = m_table.try_emplace(connectionId);
	if (!inserted) {
		XLOG_ERROR(loggers::server(), L"Connection " << connectionId << L" could not be added to the thread list");
		refused = std::move(thread);
		return false;
	}
	entry->second = std::move(thread);
	if (!entry->second->resume()) {
		refused = std::move(entry->second);
		m_table.erase(entry);
		XLOG_ERROR(loggers::server(), L"Unable to resume thread for connection " << connectionId << L" from " << client);
		return false;
	}
	return true;
}

void CConnectionManager::checkForIdle(std::uint32_t idleTimeoutMs) const
{
	checkForIdle(idleTimeoutMs, CUserConnection::now());
}

void CConnectionManager::checkForIdle(std::uint32_t idleTimeoutMs, std::int64_t now) const
{
	const log4cxx::LoggerPtr logger = loggers::server();
	XLOG_TRACE(logger, L"Checking for idle connections");
	const std::int64_t idleSeconds = idleTimeoutMs / 1000;
	Concurrency::reader_writer_lock::scoped_lock_read lock(m_lock);
	for (const auto& [id, thread] : m_table) {
		CUserConnection* session = thread->getSession();
		if (session == nullptr || now - session->getLastActivity() <= idleSeconds || !thread->StillActive())
			continue;
		{
			const CConnectionMeta meta = session->getMeta();
			CLogContextScope scope(meta.getConnectionId(), false, true);
			putLogContext(kLogContextClientSession, meta.getSessionId());
			putLogContext(kLogContextClientIp, meta.getClientIp().toString());
			putLogContext(kLogContextClientUser, meta.getUser());
			XLOG_CONNECT(logger, L"Connection timed out - Shutting down connection...");
		}
		if (!session->signalTermination())
			XLOG_TRACE(logger, L"checkForIdle - Unable to signal connection termination");
		session->setLastActivity(now);
	}
	XLOG_TRACE(logger, L"Idle connection check complete");
}

bool CConnectionManager::getConnectionList(std::vector<CConnectedUser>& list) const
{
	Concurrency::reader_writer_lock::scoped_lock_read lock(m_lock);
	for (const auto& [id, thread] : m_table) {
		CUserConnection* session = thread->getSession();
		if (session == nullptr)
			continue;
		const std::uint32_t protocol = session->getMeta().getProtocol();
		if (protocol == 32 || protocol == 64)
			continue;
		list.push_back(session->toConnectedUser(thread->getListenerId()));
	}
	return true;
}

void CConnectionManager::logoffUser(const std::wstring& authenticationSourceId, const std::wstring& userName) const
{
	// Collected under the table lock and ended after it: shutdownConnection
	// takes the same lock, which is not re-entrant.
	std::vector<std::uint32_t> matching;
	{
		Concurrency::reader_writer_lock::scoped_lock_read lock(m_lock);
		for (const auto& [id, thread] : m_table) {
			CUserConnection* session = thread->getSession();
			if (session == nullptr)
				continue;
			const CConnectionMeta meta = session->getMeta();
			if (meta.getUser() == userName
				&& meta.getUserText(CConnectionMeta::AuthenticationSourceId) == authenticationSourceId) {
				session->logoff();
				matching.push_back(id);
			}
		}
	}
	for (const std::uint32_t id : matching)
		shutdownConnection(id);
}

bool CConnectionManager::shutdownConnection(std::uint32_t connectionId) const
{
	bool signalled = false;
	{
		Concurrency::reader_writer_lock::scoped_lock_read lock(m_lock);
		const auto found = m_table.find(connectionId);
		if (found != m_table.end() && found->second->getSession() != nullptr)
			signalled = found->second->getSession()->signalTermination();
	}
	if (!signalled)
		XLOG_TRACE(loggers::server(), L"shutdownConnection - Unable to signal connection termination");
	return signalled;
}

void CConnectionManager::shutdownConnectionsOnInterface(std::int32_t listenerId) const
{
	Concurrency::reader_writer_lock::scoped_lock_read lock(m_lock);
	for (const auto& [id, thread] : m_table) {
		if (thread->getListenerId() != listenerId)
			continue;
		CUserConnection* session = thread->getSession();
		if (session == nullptr || !session->signalTermination())
			XLOG_TRACE(loggers::server(), L"shutdownConnectionsOnInterface - Unable to signal connection termination");
	}
}

bool CConnectionManager::WaitForConnectionShutdown(CConnectionThread* thread, DWORD timeoutMs) const
{
	if (thread == nullptr || !thread->StillActive())
		return true;
	CUserConnection* session = thread->getSession();
	const std::uint32_t id = session != nullptr ? session->getConnectionId() : 0;
	if (session == nullptr || !session->signalTermination())
		XLOG_TRACE(loggers::server(),
			L"WaitForConnectionShutdown - Unable to signal connection termination for connection '" << id << L"'");
	const bool ended = thread->WaitForExit(timeoutMs);
	if (!ended)
		XLOG_WARN(loggers::server(), L"Unable to confirm shutdown for connection '" << id << L"'");
	return ended;
}

bool CConnectionManager::removeFinishedConnection(std::uint32_t connectionId)
{
	std::unique_ptr<CConnectionThread> thread;
	{
		Concurrency::reader_writer_lock::scoped_lock lock(m_lock);
		const auto found = m_table.find(connectionId);
		if (found == m_table.end())
			return true;
		thread = std::move(found->second);
		m_table.erase(found);
	}
	return thread->WaitForExit(kRemovalWaitMs);
}

void CConnectionManager::gracefulShutdown()
{
	{
		Concurrency::reader_writer_lock::scoped_lock_read lock(m_lock);
		for (const auto& [id, thread] : m_table) {
			CUserConnection* session = thread->getSession();
			if (session == nullptr || !session->signalTermination())
				XLOG_TRACE(loggers::server(), L"GracefulShutdown - Unable to signal connection termination");
		}
	}
	Concurrency::reader_writer_lock::scoped_lock lock(m_lock);
	while (!m_table.empty()) {
		auto entry = m_table.begin();
		if (!WaitForConnectionShutdown(entry->second.get(), kGracefulWaitMs))
			XLOG_ERROR(loggers::server(), L"Connection exceeded 30 second shutdown time");
		m_table.erase(entry);
	}
}
