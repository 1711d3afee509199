#pragma once
// The web-client session of one connection. This stand-in carries the
// flags the listener handler sets, runs the TLS handshake on an HTTPS
// listener and then waits for the client to leave or the session to be
// ended; the HTTP protocol comes with the web subsystem.

#include "shared/Net/UserConnection.h"

#include <string>

class CHttpSessionManager;
class IClientServices;

// The flags the web listener handlers set before admission.
struct CWebSessionFlags
{
	bool secure = false;
	bool noExclusiveWriteLock = false;
	bool hsts = false;
	bool hstsIncludeSubDomains = false;
	bool hstsPreload = false;
	bool redirectToHttps = false;
};

// The receive loop of the web stand-in sessions: TLS first when secure.
int runWebStandInSession(CUserConnection& session, bool secure, const wchar_t* kind, std::int32_t listenerId);

class CHttpUserConnection : public CUserConnection
{
public:
	static constexpr std::size_t kReservedBuffer = 8192;

	CHttpUserConnection(IClientServices* clientServices, CHttpSessionManager& sessions);

	void reset() override { resetState(); }
	int Start(std::int32_t listenerId) override;
	bool ReceiveData() override;
	bool isLoggedIn() override { return false; }
	bool isSecure() override { return isSecured(); }

	CWebSessionFlags& flags() { return m_flags; }

private:
	IClientServices* m_clientServices; // not owned; may be null
	CHttpSessionManager& m_sessions;
	CWebSessionFlags m_flags;
	std::string m_buffer;
};
