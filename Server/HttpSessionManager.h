#pragma once
// The web-client session table of one HTTP listener. This stand-in keeps
// what the listener handler hands it (time-out, HTTPS redirect port,
// settings) and the sessions themselves, and gives out the expired ones
// and those of one account; sign-in comes with the web client.

#include "Server/HttpSettings.h"

#include "platform/Concurrency.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

// One web-client session.
struct CHttpSession
{
	bool loggedIn = false;
	std::wstring userName;
	std::wstring sessionId;
	std::wstring authenticationSourceId;
	std::wstring clientText;
	std::int64_t lastActivity = 0; // seconds since 1970
};

class CHttpSessionManager
{
public:
	CHttpSessionManager(std::wstring firstText, std::wstring secondText);

	// Seconds of inactivity after which a session expires; 0 for never.
	void setSessionTimeout(std::uint32_t seconds) { m_timeout.store(seconds); }
	std::uint32_t getSessionTimeout() const { return m_timeout.load(); }
	void setRedirectPort(std::uint16_t port) { m_redirectPort.store(port); }
	std::uint16_t getRedirectPort() const { return m_redirectPort.load(); }
	void setSettings(const CHttpSettings& settings);
	CHttpSettings getSettings();

	void addSession(std::shared_ptr<CHttpSession> session);
	// Removes and returns the sessions idle for longer than the time-out.
	std::vector<std::shared_ptr<CHttpSession>> takeExpiredSessions(std::int64_t now);
	// The sessions of one account.
	std::vector<std::shared_ptr<CHttpSession>> enumerateSessions(const std::wstring& userName,
		const std::wstring& authenticationSourceId);

private:
	std::wstring m_firstText;
	std::wstring m_secondText;
	std::atomic<std::uint32_t> m_timeout{0};
	std::atomic<std::uint16_t> m_redirectPort{443};
	Concurrency::overwrite_buffer<CHttpSettings> m_settings;
	Concurrency::critical_section m_lock; // guards m_sessions
	std::vector<std::shared_ptr<CHttpSession>> m_sessions;
};
