#pragma once
// The base of every protocol session: the session's TLS-capable socket with
// its identity record, its lock, its termination latch and its time stamps,
// and the receive loop the protocols run inside Start.
//
// The session thread owns the socket. Other threads (the connection
// manager, administration calls, the server's timers) read the identity
// record through copies taken under the reader lock and may set the
// termination event at any time; the session sees it within one wait slice.

#include "shared/Common/StringUtil.h"
#include "shared/Net/BlockingSocket.h"
#include "shared/Net/ConnectedUser.h"
#include "shared/Net/ConnectionMeta.h"
#include "shared/Net/ConnectionsPerAddress.h"

#include "platform/Concurrency.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>

class CCertSubject;

class CUserConnection : public CBlockingSocket
{
public:
	// One wait of the receive loop; a termination request is seen within it.
	static constexpr int kReceiveSliceMs = 1500;
	// Every blocking receive on a session socket gives up after this long.
	static constexpr int kReceiveTimeoutMs = 180000;

	// Seconds since 1970; the system clock unless a test gives its own.
	using Clock = std::function<std::int64_t()>;

	CUserConnection();
	~CUserConnection() override;

	// Attaches the socket (blocking mode) and records the peer's address and
	// port and the local address in the identity record. The attach result.
	int Attach(SOCKET s) override;

	// Start and last-activity time := now; true.
	virtual bool onConnectionStart();
	// The protocol's reset of the session; implementations call resetState.
	virtual void reset() = 0;
	// Run before an administrator's log-off ends the session; nothing here.
	virtual void logoff();
	// Runs the whole session on the connection thread; the thread's exit code.
	virtual int Start(std::int32_t listenerId) = 0;
	// Handles readable data; false ends the receive loop.
	virtual bool ReceiveData() = 0;
	// A wait ended without data; false ends the receive loop.
	virtual bool onIdle();
	// Asks the session to end; safe from any thread. True.
	virtual bool signalTermination();
	virtual bool isLoggedIn() = 0;
	// Whether the session's channel runs over TLS.
	virtual bool isSecure() = 0;

	// Clears the identity record, the security state and the protocol
	// counter and resets the termination event (under the writer lock).
	void resetState();

	// The client's address and port (reader lock).
	std::pair<CIPAddress, std::uint32_t> getConnectionInfo() const;
	// A copy of the identity record (reader lock).
	CConnectionMeta getMeta() const;
	std::uint32_t getConnectionId() const;
	void setConnectionId(std::uint32_t id);
	// Stores the last command and its state (writer lock).
	void setCommand(const std::wstring& command, std::int32_t state);
	void setCommand(const std::wstring& command, std::int32_t state, const std::wstring& clientText);
	// Sets the protocol type bit of the identity record (writer lock).
	void setProtocol(std::uint32_t listenerType);

	// The server side of a TLS handshake on the session's socket, cut short
	// by the termination event; stores the TLS description. Success.
	bool startTls();

	// The blocking receive loop (see the class comment); false only when
	// waiting on the socket failed.
	bool DispatchEvents();

	// Ends TLS and the sending side when connected, then closes the socket.
	void closeGracefully();

	// The listed form of the session for the connected-user list.
	CConnectedUser toConnectedUser(std::int32_t listenerId);

	Concurrency::event& getTerminateEvent() { return m_terminate; }
	bool isTerminating() { return m_terminate.wait(0) == 0; }

	std::int64_t getStartTime() const { return m_startTime.load(); }
	std::int64_t getLastActivity() const { return m_lastActivity.load(); }
	void setLastActivity(std::int64_t seconds) { m_lastActivity.store(seconds); }
	std::int32_t getSecurityState() const { return m_securityState.load(); }
	void setSecurityState(std::int32_t state) { m_securityState.store(state); }
	std::uint64_t getProtocolCounter() const { return m_protocolCounter.load(); }
	void setProtocolCounter(std::uint64_t value) { m_protocolCounter.store(value); }
	// The client certificate subject of the last secure accept, if any.
	const CCertSubject* getTlsSubject() const { return m_tlsSubject.get(); }

	// Seconds since 1970 now.
	static std::int64_t now();

	// The clock of the session's start and activity times (set before the
	// session starts); clockNow reads it.
	void setClock(Clock clock) { m_clock = std::move(clock); }
	std::int64_t clockNow() const { return m_clock ? m_clock() : now(); }

	// The slot admission took for the client's address; it is given back
	// when the session's thread ends or the session goes.
	void holdAddressSlot(CAddressConnectionSlot slot) { m_addressSlot = std::move(slot); }
	void releaseAddressSlot() { m_addressSlot.release(); }

protected:
	// Whether data from the client counts as activity for the idle check
	// as soon as it is readable. A protocol that answers false stamps the
	// activity itself (setLastActivity) when a request is complete.
	virtual bool readsAreActivity() const { return true; }

	// A second descriptor the receive loop waits on beside the session's
	// socket (-1: none), and what the session does when it turns readable.
	// The session's own input is handled first; the handler must leave the
	// descriptor unready or stop naming it, or the loop spins.
	virtual int secondaryHandle() { return -1; }
	virtual void onSecondaryReadable() {}

	// Guards m_meta and the other fields written after the session started.
	mutable Concurrency::reader_writer_lock m_lock;
	CConnectionMeta m_meta;

private:
	std::atomic<std::int32_t> m_securityState{0};
	std::atomic<std::int64_t> m_startTime{0};
	std::atomic<std::int64_t> m_lastActivity{0};
	std::unique_ptr<CCertSubject> m_tlsSubject; // session thread only
	Concurrency::event m_terminate;             // manual reset: set means end the session
	std::atomic<std::uint64_t> m_protocolCounter{0};
	Clock m_clock;                          // set before the session starts
	CAddressConnectionSlot m_addressSlot;   // admission and the session's thread only
};

// The request's "Content-Length" as a decimal number; 0 when it is missing
// or not a number.
std::uint64_t getContentLength(const CaseInsensitiveMultimap& headers);
