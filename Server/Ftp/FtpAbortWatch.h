#pragma once
// Watches a session's control connection while one of its transfers runs,
// so that ABOR is acted on during the transfer (RFC 959, 4.1.3). The
// transfer loops ask it before each block and include its descriptor in
// their waits; when the control connection has bytes, the watch reads them
// into the session's line buffer, moves the complete lines to the session's
// command queue and takes the first ABOR out of it. The other lines stay
// queued, in order, for after the transfer.
//
// Armed only for the life of a Scope around one transfer; disarmed, it
// never reads and never stops anything. Used by the session's thread only.

#include "shared/Net/WaitInterrupt.h"

#include <chrono>

class CFtpUser;

class CFtpAbortWatch : public IWaitInterrupt
{
public:
	// Between two looks at the control connection while data keeps flowing.
	static constexpr std::chrono::milliseconds kLookInterval{100};

	explicit CFtpAbortWatch(CFtpUser& session) : m_session(session) {}
	CFtpAbortWatch(const CFtpAbortWatch&) = delete;
	CFtpAbortWatch& operator=(const CFtpAbortWatch&) = delete;

	// Arms the watch for one transfer and disarms it at the end.
	class Scope
	{
	public:
		explicit Scope(CFtpAbortWatch& watch);
		~Scope();
		Scope(const Scope&) = delete;
		Scope& operator=(const Scope&) = delete;

	private:
		CFtpAbortWatch& m_watch;
	};

	// The control connection while the watch reads it; -1 otherwise.
	int wakeDescriptor() const override;
	// With woken, reads the control connection now; otherwise as check().
	bool interrupted(bool woken) override;
	// Before each block: true once an ABOR arrived. Looks at the control
	// connection at most every kLookInterval.
	bool check();
	// Whether the running (or last) transfer was aborted by the client.
	bool aborted() const { return m_aborted; }

private:
	// Reads what the control connection holds and looks for ABOR among the
	// complete lines.
	void look();

	CFtpUser& m_session;
	bool m_armed = false;
	bool m_aborted = false;
	bool m_reading = false; // false once the queue is full or the connection ended
	std::chrono::steady_clock::time_point m_nextLook{};
};
