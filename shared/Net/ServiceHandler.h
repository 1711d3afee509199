#pragma once
// The listener handlers: each listening socket has one, which turns every
// accepted socket into a protocol session and decides whether the session
// may stay (address rules, the listener's logins flag, the server's limit
// of sessions per client address and the listener's connection limit). The reactor calls `open` on thread-pool threads, possibly several
// at once for one handler, so handlers keep what `open` reads in
// single-value buffers or atomics and hold no lock there.

#include "shared/Net/IPAddress.h"
#include "shared/Net/InterfaceOpts.h"
#include "shared/Net/ServerNetServices.h"
#include "shared/Net/UserConnection.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>

class CAcceptor;
class CConfig;

class CServiceHandler
{
public:
	virtual ~CServiceHandler() = default;
	// Takes the accepted socket into a session; 0 in every case.
	virtual int open(SOCKET socket, std::uint64_t context) = 0;
	virtual void onListenerEvent() {}
	// The listening socket reported readable data.
	virtual void onListenerRead(SOCKET, int, CAcceptor*) {}
	// Schedules the handler's session clean-up, if it has one.
	virtual void scheduleCleanup() {}
};

// The outcome of an admission.
enum class ConnectionAuthorization : std::int32_t
{
	Accepted = 0,        // the session was handed to the server
	ServerError = 1,     // the server could not take the session
	ListenerFull = 2,    // the listener's connection limit is reached
	LoginsDisabled = 3,  // the listener's options do not allow logins
	AddressRejected = 4, // the address is blocked, its country refused, or geolocation failed
	AddressFull = 5,     // the address has as many sessions open as one address may
};

// The value and the text that continues the handler's log line.
using AdmissionResult = std::pair<ConnectionAuthorization, std::wstring>;

class CQuillmarServiceHandler : public CServiceHandler
{
public:
	// Runs on a refused session before it is destroyed.
	using RefusalCallback = std::function<void(ConnectionAuthorization, CUserConnection*)>;

	// services outlives the handler.
	CQuillmarServiceHandler(IServerNetServices& services, std::int32_t listenerId, CIPAddress listenerAddress,
		std::int32_t listenerPort);

	// New server settings; only stored values change, never running sessions.
	virtual void updateSettings(const CConfig&) {}
	// New listener options, for sessions opened afterwards.
	virtual void updateListenerOptions(const CInterfaceOpts&) {}

	// Admits or refuses the session. Accepted and ServerError hand the
	// session to the server; otherwise the callback runs and the session is
	// destroyed before this returns.
	AdmissionResult authorizeConnection(std::unique_ptr<CUserConnection> session, const CInterfaceOpts& options,
		const RefusalCallback& refuse, bool checkAddress, bool countConnection);

	std::int32_t getListenerId() const { return m_listenerId; }
	const CIPAddress& getListenerAddress() const { return m_listenerAddress; }
	std::int32_t getListenerPort() const { return m_listenerPort; }

protected:
	// The steps of `open` every protocol shares. The session is attached
	// and started, its connection id set, `prepare` applies the protocol's
	// options, and the admission runs. `prefix` is the opening of the log
	// line up to the listener id; `gracefulOnFailure` ends TLS and sending
	// before a failed start closes the socket. Returns the whole log text
	// and the admission value (none when the session never got that far).
	struct OpenResult
	{
		std::wstring text;
		std::optional<ConnectionAuthorization> outcome;
	};
	OpenResult openSession(SOCKET socket, std::uint32_t connectionId, const std::wstring& prefix,
		std::unique_ptr<CUserConnection> session, bool gracefulOnFailure,
		const std::function<void(CUserConnection&)>& prepare, const CInterfaceOpts& options,
		const RefusalCallback& refuse, bool checkAddress, bool countConnection);

	IServerNetServices& m_services;

private:
	std::int32_t m_listenerId;
	CIPAddress m_listenerAddress;
	std::int32_t m_listenerPort;
};
