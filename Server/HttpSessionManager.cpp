#include "Server/HttpSessionManager.h"

#include <utility>

CHttpSessionManager::CHttpSessionManager(std::wstring firstText, std::wstring secondText)
	: m_firstText(std::move(firstText)), m_secondText(std::move(secondText))
{
	m_settings.send_message(CHttpSettings{});
}

void CHttpSessionManager::setSettings(const CHttpSettings& settings)
{
	m_settings.send_message(settings);
}

CHttpSettings CHttpSessionManager::getSettings()
{
	CHttpSettings settings;
	Concurrency::try_receive(m_settings, settings);
	return settings;
}

void CHttpSessionManager::addSession(std::shared_ptr<CHttpSession> session)
{
	Concurrency::critical_section::scoped_lock lock(m_lock);
	m_sessions.push_back(std::move(session));
}

std::vector<std::shared_ptr<CHttpSession>> CHttpSessionManager::takeExpiredSessions(std::int64_t now)
{
	std::vector<std::shared_ptr<CHttpSession>> expired;
	const std::int64_t timeout = m_timeout.load();
	if (timeout == 0)
		return expired;
	Concurrency::critical_section::scoped_lock lock(m_lock);
	std::erase_if(m_sessions, [&](const std::shared_ptr<CHttpSession>& session) {
		if (now - session->lastActivity <= timeout)
			return false;
		expired.push_back(session);
		return true;
	});
	return expired;
}

std::vector<std::shared_ptr<CHttpSession>> CHttpSessionManager::enumerateSessions(const std::wstring& userName,
	const std::wstring& authenticationSourceId)
{
	std::vector<std::shared_ptr<CHttpSession>> found;
	Concurrency::critical_section::scoped_lock lock(m_lock);
	for (const auto& session : m_sessions)
		if (session->userName == userName && session->authenticationSourceId == authenticationSourceId)
			found.push_back(session);
	return found;
}
