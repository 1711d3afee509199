#include "Server/WebAdminSessionManager.h"

CWebAdminSessionManager& CWebAdminSessionManager::instance()
{
	static CWebAdminSessionManager manager;
	return manager;
}

void CWebAdminSessionManager::setTempUploadDir(const std::wstring& folder)
{
	Concurrency::reader_writer_lock::scoped_lock lock(m_lock);
	m_tempDir = folder;
}

std::wstring CWebAdminSessionManager::getTempUploadDir() const
{
	Concurrency::reader_writer_lock::scoped_lock_read lock(m_lock);
	return m_tempDir;
}

void CWebAdminSessionManager::addSession(const Session& session)
{
	Concurrency::reader_writer_lock::scoped_lock lock(m_lock);
	m_sessions.push_back(session);
}

std::vector<CWebAdminSessionManager::Session> CWebAdminSessionManager::takeExpiredSessions(std::int64_t now)
{
	std::vector<Session> expired;
	const std::int64_t timeout = m_timeout.load();
	if (timeout == 0)
		return expired;
	Concurrency::reader_writer_lock::scoped_lock lock(m_lock);
	std::erase_if(m_sessions, [&](const Session& session) {
		if (now - session.lastActivity <= timeout)
			return false;
		expired.push_back(session);
		return true;
	});
	return expired;
}

void CWebAdminSessionManager::clear()
{
	Concurrency::reader_writer_lock::scoped_lock lock(m_lock);
	m_sessions.clear();
}
