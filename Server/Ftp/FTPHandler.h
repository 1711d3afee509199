#pragma once
// The handler of FTP and implicit-TLS FTPS listeners: keeps the FTP
// settings its sessions need (each an atomic value) and the listener's
// options (a single-value buffer), and opens a CFtpUser for every accepted
// socket. A plain FTP client refused for the listener's connection limit,
// the limit of connections per address or disabled logins gets the
// configured reply; every other refusal, and any
// on an implicit-TLS listener, closes without a reply.

#include "shared/Net/ServiceHandler.h"

#include "platform/Concurrency.h"

#include <atomic>
#include <cstdint>

class CConfig;
class CQuillmarAccountPolicy;
struct CFtpSessionOptions;

class CFtpHandler : public CQuillmarServiceHandler
{
public:
	// The session lifetime of TLS sessions reused on data connections.
	static constexpr std::int32_t kReuseSessionLifetime = 7200;

	CFtpHandler(std::int32_t listenerId, CIPAddress listenerAddress, std::int32_t listenerPort, bool implicitTls,
		IServerNetServices& services, CQuillmarAccountPolicy* clientServices);

	void updateSettings(const CConfig& configuration) override;
	void updateListenerOptions(const CInterfaceOpts& options) override;
	int open(SOCKET socket, std::uint64_t context) override;

	bool isImplicitTls() const { return m_implicitTls; }
	// The clock the handler's sessions read for their start, activity and
	// login deadline (tests); set before the listener opens.
	void setSessionClock(CUserConnection::Clock clock) { m_sessionClock = std::move(clock); }
	// The session options the handler's settings and options give a client
	// at this address.
	void applySessionOptions(CFtpSessionOptions& session, const CInterfaceOpts& options,
		const CIPAddress& client) const;

private:
	CQuillmarAccountPolicy* m_clientServices; // not owned; may be null
	Concurrency::overwrite_buffer<CInterfaceOpts> m_options;
	const bool m_implicitTls;
	CUserConnection::Clock m_sessionClock; // empty: the system clock; written before the listener opens

	std::atomic<bool> m_modeZ{false};
	std::atomic<bool> m_modeZDisableForLocal{true};
	std::atomic<bool> m_mlst{true};
	std::atomic<bool> m_mdtmUsesUtc{true};
	std::atomic<bool> m_listUsesUtc{true};
	std::atomic<bool> m_mdtmSetModifyTime{true};
	std::atomic<bool> m_mdtmSetAccessTime{true};
	std::atomic<bool> m_denyFxp{true};
	std::atomic<bool> m_denyReservedPorts{true};
	std::atomic<bool> m_ownerGroupInfo{false};
	std::atomic<bool> m_noExclusiveWriteLock{false};
	std::atomic<bool> m_allowReplaceOnRename{false};
	std::atomic<bool> m_allowUpgradeToTls{true};
	std::atomic<bool> m_optimizedSendFile{false};
	std::atomic<std::uint32_t> m_receiveBuffers{4096};
	std::atomic<std::uint32_t> m_sendBuffers{4096};
	std::atomic<std::int64_t> m_loginTimeoutSeconds{60};
};
