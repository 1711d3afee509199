#pragma once
// The handler of SSH listeners (SFTP and SCP): keeps the SSH settings
// record and the listener's options in single-value buffers and opens a
// CSshUser for every accepted socket. Refusals close without a reply.

#include "shared/SSH/SshSettings.h"
#include "shared/Net/ServiceHandler.h"

#include "platform/Concurrency.h"

class CConfig;
class IClientServices;

class CSftpHandler : public CQuillmarServiceHandler
{
public:
	CSftpHandler(std::int32_t listenerId, CIPAddress listenerAddress, std::int32_t listenerPort,
		const CSshSettings& settings, IServerNetServices& services, IClientServices* clientServices);

	void updateSettings(const CConfig& configuration) override;
	void updateListenerOptions(const CInterfaceOpts& options) override;
	int open(SOCKET socket, std::uint64_t context) override;

	CSshSettings getSettings();

private:
	Concurrency::overwrite_buffer<CInterfaceOpts> m_options;
	Concurrency::overwrite_buffer<CSshSettings> m_settings;
	IClientServices* m_clientServices; // not owned; may be null
};
