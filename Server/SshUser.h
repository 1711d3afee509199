#pragma once
// The SSH session of one connection (SFTP and SCP). This stand-in keeps
// what the listener handler gives a new session and waits for the client
// to leave or the session to be ended; the SSH protocol comes with the SSH
// subsystem.

#include "shared/SSH/SshSettings.h"
#include "shared/Net/UserConnection.h"
#include "shared/Security/SSLUtils.h"

class IClientServices;

class CSshUser : public CUserConnection
{
public:
	CSshUser(CSshSettings settings, CSSLUtils::SshHostKeyMap hostKeys, IClientServices* progressListener);

	void reset() override { resetState(); }
	int Start(std::int32_t listenerId) override;
	bool ReceiveData() override;
	bool isLoggedIn() override { return false; }
	bool isSecure() override { return true; }

	void setAllowScp(bool allow) { m_allowScp = allow; }
	bool getAllowScp() const { return m_allowScp; }
	void setShowWelcome(bool show) { m_showWelcome = show; }
	bool getShowWelcome() const { return m_showWelcome; }
	const CSshSettings& getSettings() const { return m_settings; }
	const CSSLUtils::SshHostKeyMap& getHostKeys() const { return m_hostKeys; }

private:
	CSshSettings m_settings;
	CSSLUtils::SshHostKeyMap m_hostKeys;
	IClientServices* m_progressListener; // not owned; may be null
	bool m_allowScp = false;
	bool m_showWelcome = false;
};
