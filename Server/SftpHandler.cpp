#include "Server/SftpHandler.h"

#include "Server/SshUser.h"
#include "shared/Common/Config.h"
#include "shared/Common/LogContextScope.h"
#include "shared/Common/xlogger.h"
#include "shared/Net/ListenerTypes.h"

#include <memory>

CSftpHandler::CSftpHandler(std::int32_t listenerId, CIPAddress listenerAddress, std::int32_t listenerPort,
	const CSshSettings& settings, IServerNetServices& services, IClientServices* clientServices)
	: CQuillmarServiceHandler(services, listenerId, std::move(listenerAddress), listenerPort),
	  m_clientServices(clientServices)
{
	m_options.send_message(CInterfaceOpts{});
	m_settings.send_message(settings);
}

CSshSettings CSftpHandler::getSettings()
{
	CSshSettings settings;
	Concurrency::try_receive(m_settings, settings);
	return settings;
}

void CSftpHandler::updateSettings(const CConfig& configuration)
{
	CSshSettings settings = getSettings();
	settings.sftpOptions = 0;
	if (configuration.getBool(L"general.getOwnerGroupInfo"))
		settings.sftpOptions |= CSshSettings::kOwnerGroupInfo;
	if (configuration.getBool(L"general.ssh_sftp.useLegacyHandles"))
		settings.sftpOptions |= CSshSettings::kLegacyHandles;
	if (configuration.getBool(L"general.ssh_sftp.noExclusiveWriteLock"))
		settings.sftpOptions |= CSshSettings::kNoExclusiveWriteLock;
	settings.requireEncryption = configuration.getBool(L"secure.ssh.requireEncryption");
	settings.allowDES = configuration.getBool(L"secure.ssh.enableDES");
	settings.ignoreWindowSize = configuration.getBool(L"secure.ssh.ignoreWindowSize");
	settings.maskServerIdentifier = configuration.getBool(L"secure.maskServerIdentifier");
	settings.requireStrictKex = configuration.getBool(L"secure.ssh.requireStrictKex");
	ssh::CSshAlgorithms::getEnabledAlgorithms(settings.algorithms, configuration.getString(L"secure.ssh.keyExchangeListV2"),
		configuration.getString(L"secure.ssh.cipherListV2"), configuration.getString(L"secure.ssh.macList"),
		configuration.getBool(L"secure.enableFIPS140-2"), settings.allowDES, settings.requireEncryption);
	settings.duoEnabled = configuration.getBool(L"secure.mfa.providers.DUO.enable");
	settings.duoHost = configuration.getString(L"secure.mfa.providers.DUO.host");
	settings.duoIntegrationKey = configuration.getString(L"secure.mfa.providers.DUO.ikey");
	settings.duoSecretKey = configuration.getEncryptedString(L"secure.mfa.providers.DUO.skey");
	m_settings.send_message(settings);
}

void CSftpHandler::updateListenerOptions(const CInterfaceOpts& options)
{
	m_options.send_message(options);
}

int CSftpHandler::open(SOCKET socket, std::uint64_t)
{
	const log4cxx::LoggerPtr logger = log4cxx::XLogger::getLogger(L"server");
	const std::uint32_t connectionId = static_cast<std::uint32_t>(m_services.getNextSessionNumber());
	CLogContextScope scope(connectionId, true, false);
	const CSshSettings settings = getSettings();
	CInterfaceOpts options;
	Concurrency::try_receive(m_options, options);

	const auto prepare = [&options](CUserConnection& connection) {
		auto& session = static_cast<CSshUser&>(connection);
		session.setProtocol(LISTENER_SFTP);
		session.setAllowScp(options.hasFlag(InterfaceOptionFlag::allowSCP));
		session.setShowWelcome(options.hasFlag(InterfaceOptionFlag::showWelcome));
	};
	const auto refuse = [](ConnectionAuthorization, CUserConnection* session) { session->closeGracefully(); };
	const OpenResult result = openSession(socket, connectionId, L"Incoming connection request on SSH SFTP listener ",
		std::make_unique<CSshUser>(settings, m_services.getSshHostKeys(), m_clientServices), true, prepare, options,
		refuse, true, true);
	XLOG_CONNECT(logger, result.text);
	return 0;
}
