#pragma once
// Owns every admitted client session together with the thread that runs
// it ("User Thread"), from admission until the server removes the finished
// session or shuts everything down.
//
// Lock order: the table lock first, then a session's own lock. No session
// thread ever takes the table lock, so waiting for a session thread while
// holding it cannot deadlock with the sessions.

#include "shared/Common/ThreadBase.h"
#include "shared/Net/ConnectedUser.h"
#include "shared/Net/UserConnection.h"

#include "platform/Concurrency.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

// The thread of one session; destroying it destroys the session.
class CConnectionThread : public CThreadBase
{
public:
	// Stack of a session thread: enough for a session's deepest calls (TLS
	// handshakes, logging), small enough that thousands of idle sessions
	// stay cheap. Sanitizer builds need room for their larger frames.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
	static constexpr std::size_t kSessionThreadStackBytes = 2048 * 1024;
#else
	static constexpr std::size_t kSessionThreadStackBytes = 256 * 1024;
#endif

	CConnectionThread(std::int32_t listenerId, std::unique_ptr<CUserConnection> session);
	// Waits for a resumed thread to end first: the session must never go
	// while its thread still runs it.
	~CConnectionThread() override;

	// Lets the suspended thread run the session; false when it could not.
	bool resume();

	int Run() override;

	std::int32_t getListenerId() const { return m_listenerId; }
	CUserConnection* getSession() const { return m_session.get(); }

private:
	std::int32_t m_listenerId; // -1 when none
	std::unique_ptr<CUserConnection> m_session;
	bool m_resumed = false;
};

class CConnectionManager
{
public:
	// Waits of the stop sequence and of the removal of a finished session.
	static constexpr DWORD kGracefulWaitMs = 30000;
	static constexpr DWORD kRemovalWaitMs = 60000;

	CConnectionManager();
	~CConnectionManager();

	CConnectionManager(const CConnectionManager&) = delete;
	CConnectionManager& operator=(const CConnectionManager&) = delete;

	// Starts the session on a thread of its own and keeps it; false (the
	// session destroyed) when the thread cannot be made or the id is taken.
	bool addNewConnection(std::uint32_t connectionId, std::int32_t listenerId, std::unique_ptr<CUserConnection> session);
	// Ends the sessions idle for longer than the time-out, at `now`
	// (seconds since 1970; the system clock in the first form).
	void checkForIdle(std::uint32_t idleTimeoutMs) const;
	void checkForIdle(std::uint32_t idleTimeoutMs, std::int64_t now) const;
	// Every session but the web administration ones; always true.
	bool getConnectionList(std::vector<CConnectedUser>& list) const;
	// Logs off and ends every session of the account.
	void logoffUser(const std::wstring& authenticationSourceId, const std::wstring& userName) const;
	// Asks one session to end without waiting; false when unknown.
	bool shutdownConnection(std::uint32_t connectionId) const;
	// Asks every session of the listener to end.
	void shutdownConnectionsOnInterface(std::int32_t listenerId) const;
	// Forgets a finished session, waiting for its thread; true for an
	// unknown id.
	bool removeFinishedConnection(std::uint32_t connectionId);
	// Signals the session of the thread and waits for its end.
	bool WaitForConnectionShutdown(CConnectionThread* thread, DWORD timeoutMs) const;
	// Ends every session, all signalled first, then waited for one by one.
	void gracefulShutdown();

	std::size_t size() const;

private:
	using Table = std::unordered_map<std::uint32_t, std::unique_ptr<CConnectionThread>>;

	// Guards m_table (the map itself; sessions guard their own data).
	mutable Concurrency::reader_writer_lock m_lock;
	Table m_table;
};
