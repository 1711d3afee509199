#pragma once
// The handler of web administration listeners (HTTP and HTTPS), the
// dedicated local administration listener among them: owns the listener's
// router, keeps the web settings record and the listener's options in
// single-value buffers, opens a CWebAdminConnection for every accepted
// socket and sweeps expired administrator sessions. Its sessions are not
// counted as connections. The dedicated listener (the one given a per-run
// identifier) admits every address; the others apply the IP rules.

#include "Server/HttpSettings.h"
#include "Server/WebAdminRouter.h"
#include "shared/Net/ServiceHandler.h"

#include "platform/Concurrency.h"

#include <memory>
#include <string>

class CConfig;
class IClientServices;

class CWebAdminHandler : public CQuillmarServiceHandler, public std::enable_shared_from_this<CWebAdminHandler>
{
public:
	// dataPath: the server's data folder, the default home of uploads.
	CWebAdminHandler(std::int32_t listenerId, CIPAddress listenerAddress, std::int32_t listenerPort,
		std::wstring serverText, std::wstring webRoot, bool secure, std::wstring dataPath,
		IServerNetServices& services, IClientServices* clientServices, std::wstring perRunId);

	void updateSettings(const CConfig& configuration) override;
	void updateListenerOptions(const CInterfaceOpts& options) override;
	int open(SOCKET socket, std::uint64_t context) override;
	void scheduleCleanup() override;

	// The expiry sweep; the argument is not read.
	static void sessionCleanupTask(void* argument);

	CHttpSettings getSettings();
	CWebAdminRouter& getRouter() { return m_router; }
	bool checksAddresses() const { return m_checkAddresses; }

private:
	IClientServices* m_clientServices; // not owned; may be null
	std::wstring m_dataPath;
	CWebAdminRouter m_router;
	Concurrency::overwrite_buffer<CHttpSettings> m_settings;
	Concurrency::overwrite_buffer<CInterfaceOpts> m_options;
	const bool m_secure;
	const bool m_checkAddresses;
};
