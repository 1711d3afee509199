#pragma once
// The web administration session of one connection. This stand-in carries
// the flags the listener handler sets, runs the TLS handshake on an HTTPS
// listener and then waits for the client to leave or the session to be
// ended; the pages come with the web administration framework.

#include "Server/HttpUserConnection.h"
#include "shared/Net/UserConnection.h"

#include <string>

class CWebAdminRouter;
class IClientServices;

class CWebAdminConnection : public CUserConnection
{
public:
	static constexpr std::size_t kReservedBuffer = 8192;

	CWebAdminConnection(IClientServices* clientServices, CWebAdminRouter& router);

	void reset() override { resetState(); }
	int Start(std::int32_t listenerId) override;
	bool ReceiveData() override;
	bool isLoggedIn() override { return false; }
	bool isSecure() override { return isSecured(); }

	CWebSessionFlags& flags() { return m_flags; }

private:
	IClientServices* m_clientServices; // not owned; may be null
	CWebAdminRouter& m_router;
	CWebSessionFlags m_flags;
	std::string m_buffer;
};
