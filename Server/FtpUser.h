#pragma once
// The FTP session of one control connection. This stand-in greets the
// client (after the TLS handshake on an implicit-TLS listener) and then
// waits for the client to leave or for the session to be ended; the
// command set comes with the FTP protocol itself. It carries every option
// the listener handler gives a new session.

#include "shared/Net/UserConnection.h"

#include <cstdint>
#include <string>

class IClientServices;

// The options the FTP listener handler sets before admission.
struct CFtpSessionOptions
{
	std::int32_t activeDataPort = 0;
	std::wstring passiveAddress;
	bool requireSecureControl = false;
	bool requireSecureData = false;
	bool requireSessionReuse = false;
	std::int32_t tlsSessionLifetime = 0; // seconds; 7200 with session reuse
	bool passiveDontUseExternalIPForLocal = false;
	bool passiveUseLocalIPForPlainFTP = false;
	bool implicitTls = false;
	bool controlSecured = false;
	bool dataProtection = false;
	bool allowUpgradeToTls = true;
	bool allowReplaceOnRename = false;
	bool modeZ = false;
	bool mlst = true;
	bool mdtmUsesUtc = true;
	bool listUsesUtc = true;
	bool mdtmSetModifyTime = true;
	bool mdtmSetAccessTime = true;
	bool denyFxp = false;
	bool denyReservedPorts = true;
	bool ownerGroupInfo = false;
	bool noExclusiveWriteLock = false;
	bool optimizedSendFile = false;
	std::uint32_t receiveBufferSize = 4096;
	std::uint32_t sendBufferSize = 4096;
};

class CFtpUser : public CUserConnection
{
public:
	// The greeting of this stand-in.
	static constexpr char kGreeting[] = "220 Service ready\r\n";

	explicit CFtpUser(IClientServices* clientServices);

	void reset() override;
	int Start(std::int32_t listenerId) override;
	bool ReceiveData() override;
	bool isLoggedIn() override { return false; }
	bool isSecure() override { return isSecured(); }

	CFtpSessionOptions& options() { return m_options; }
	const CFtpSessionOptions& options() const { return m_options; }

private:
	IClientServices* m_clientServices; // not owned; may be null
	CFtpSessionOptions m_options;      // set before the session starts
};
