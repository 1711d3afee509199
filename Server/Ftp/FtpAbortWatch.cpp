#include "Server/Ftp/FtpAbortWatch.h"

#include "Server/Ftp/FtpUser.h"

#include <poll.h>

CFtpAbortWatch::Scope::Scope(CFtpAbortWatch& watch) : m_watch(watch)
{
	m_watch.m_armed = true;
	m_watch.m_reading = true;
	// The first check looks at the control connection at once; lines that
	// came together with the transfer command are looked at here.
	m_watch.m_nextLook = std::chrono::steady_clock::time_point{};
	m_watch.m_aborted = m_watch.m_session.takeQueuedAbort();
}

CFtpAbortWatch::Scope::~Scope()
{
	m_watch.m_armed = false;
}

int CFtpAbortWatch::wakeDescriptor() const
{
	return m_armed && m_reading && !m_aborted ? m_session.getHandle() : -1;
}

bool CFtpAbortWatch::interrupted(bool woken)
{
	if (woken && wakeDescriptor() >= 0)
		look();
	return check();
}

bool CFtpAbortWatch::check()
{
	if (!m_armed || m_aborted)
		return m_aborted;
	const auto now = std::chrono::steady_clock::now();
	if (m_reading && now >= m_nextLook) {
		m_nextLook = now + kLookInterval;
		pollfd entry{m_session.getHandle(), POLLIN, 0};
		// TLS may hold decrypted bytes the socket no longer signals.
		if (m_session.hasPendingControlBytes() || ::poll(&entry, 1, 0) > 0)
			look();
	}
	return m_aborted;
}

void CFtpAbortWatch::look()
{
	if (!m_session.readControlConnectionDuringTransfer()) {
		// Ended or flooded: the session deals with it after the transfer.
		m_reading = false;
		return;
	}
	m_aborted = m_session.takeQueuedAbort();
}
