#pragma once
// The process-wide table of administrator sessions of the web
// administration. This stand-in keeps the temporary upload folder, the
// session time-out and the sessions, and gives out the expired ones.

#include "platform/Concurrency.h"

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

class CWebAdminSessionManager
{
public:
	// The login state of a fully logged-in administrator.
	static constexpr std::int32_t kLoggedIn = 3;

	struct Session
	{
		std::int32_t loginState = 0;
		std::wstring adminName;
		std::int64_t lastActivity = 0; // seconds since 1970
	};

	static CWebAdminSessionManager& instance();

	void setTempUploadDir(const std::wstring& folder);
	std::wstring getTempUploadDir() const;
	void setSessionTimeout(std::uint32_t seconds) { m_timeout.store(seconds); }
	std::uint32_t getSessionTimeout() const { return m_timeout.load(); }

	void addSession(const Session& session);
	// Removes and returns the sessions idle for longer than the time-out.
	std::vector<Session> takeExpiredSessions(std::int64_t now);
	void clear();

private:
	mutable Concurrency::reader_writer_lock m_lock; // guards m_tempDir and m_sessions
	std::wstring m_tempDir;
	std::vector<Session> m_sessions;
	std::atomic<std::uint32_t> m_timeout{0};
};
