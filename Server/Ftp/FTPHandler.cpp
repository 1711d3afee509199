#include "Server/Ftp/FTPHandler.h"

#include "Server/Ftp/FtpUser.h"
#include "shared/Common/CharConvert.h"
#include "shared/Common/Config.h"
#include "shared/Common/LogContextScope.h"
#include "shared/Common/xlogger.h"
#include "shared/Net/ListenerTypes.h"

#include <memory>
#include <string>

namespace {

// FTP protocol texts of the server: the protocol and the two refusal kinds.
constexpr std::int32_t kFtpProtocol = 1;
constexpr std::int32_t kWelcomeDeniedMessage = 2;
constexpr std::int32_t kConnectionLimitMessage = 3;

} // namespace

CFtpHandler::CFtpHandler(std::int32_t listenerId, CIPAddress listenerAddress, std::int32_t listenerPort,
	bool implicitTls, IServerNetServices& services, CQuillmarAccountPolicy* clientServices)
	: CQuillmarServiceHandler(services, listenerId, std::move(listenerAddress), listenerPort),
	  m_clientServices(clientServices), m_implicitTls(implicitTls)
{
	m_options.send_message(CInterfaceOpts{});
}

void CFtpHandler::updateSettings(const CConfig& configuration)
{
	m_modeZ.store(configuration.getBool(L"general.ftp.modez.enable"));
	m_modeZDisableForLocal.store(configuration.getBool(L"general.ftp.modez.disableForLocal"));
	m_mlst.store(configuration.getBool(L"general.ftp.mlst.enable"));
	m_mdtmUsesUtc.store(configuration.getBool(L"general.mdtmUsesUTC"));
	m_listUsesUtc.store(configuration.getBool(L"general.listUsesUTC"));
	m_mdtmSetModifyTime.store(configuration.getBool(L"general.mdtmSetModifyTime"));
	m_mdtmSetAccessTime.store(configuration.getBool(L"general.mdtmSetAccessTime"));
	m_denyFxp.store(configuration.getBool(L"general.denyFXP"));
	m_denyReservedPorts.store(configuration.getBool(L"general.denyReservedPorts"));
	m_ownerGroupInfo.store(configuration.getBool(L"general.getOwnerGroupInfo"));
	m_noExclusiveWriteLock.store(configuration.getBool(L"general.noExclusiveWriteLock"));
	m_allowReplaceOnRename.store(configuration.getBool(L"general.ftp.allowReplaceOnRename"));
	m_allowUpgradeToTls.store(configuration.getBool(L"general.ftp.allowUpgradeToTLS"));
	m_optimizedSendFile.store(configuration.getBool(L"general.useOptimizedSendFile"));
	m_receiveBuffers.store(configuration.getUInt(L"general.receiveBuffers"));
	m_sendBuffers.store(configuration.getUInt(L"general.sendBuffers"));
	m_loginTimeoutSeconds.store(configuration.getUInt(L"general.ftp.loginTimeout"));
}

void CFtpHandler::updateListenerOptions(const CInterfaceOpts& options)
{
	m_options.send_message(options);
}

void CFtpHandler::applySessionOptions(CFtpSessionOptions& session, const CInterfaceOpts& options,
	const CIPAddress& client) const
{
	session.activeDataPort = options.port - 1;
	session.passiveAddress = options.passiveAddress;
	session.requireSecureControl = options.hasFlag(InterfaceOptionFlag::requiresSecureControl);
	session.requireSecureData = options.hasFlag(InterfaceOptionFlag::requiresSecureData);
	session.passiveDontUseExternalIPForLocal = options.hasFlag(InterfaceOptionFlag::passiveDontUseExternalIPForLocal);
	session.passiveUseLocalIPForPlainFTP = options.hasFlag(InterfaceOptionFlag::passiveUseLocalIPForPlainFTP);
	if (options.hasFlag(InterfaceOptionFlag::requiresSessionReuse)) {
		session.requireSessionReuse = true;
		session.tlsSessionLifetime = kReuseSessionLifetime;
	}
	session.implicitTls = m_implicitTls;
	if (m_implicitTls) {
		session.controlSecured = true;
		session.dataProtection = true;
		session.requireSecureControl = true;
		session.requireSecureData = true;
	}
	session.allowUpgradeToTls = m_allowUpgradeToTls.load();
	session.allowReplaceOnRename = m_allowReplaceOnRename.load();
	session.mlst = m_mlst.load();
	session.mdtmUsesUtc = m_mdtmUsesUtc.load();
	session.listUsesUtc = m_listUsesUtc.load();
	session.mdtmSetModifyTime = m_mdtmSetModifyTime.load();
	session.mdtmSetAccessTime = m_mdtmSetAccessTime.load();
	session.denyFxp = m_denyFxp.load();
	session.denyReservedPorts = m_denyReservedPorts.load();
	session.ownerGroupInfo = m_ownerGroupInfo.load();
	session.noExclusiveWriteLock = m_noExclusiveWriteLock.load();
	session.optimizedSendFile = m_optimizedSendFile.load();
	session.receiveBufferSize = m_receiveBuffers.load();
	session.sendBufferSize = m_sendBuffers.load();
	session.loginTimeoutSeconds = m_loginTimeoutSeconds.load();
	session.modeZ = m_modeZ.load() && !(m_modeZDisableForLocal.load() && client.isPrivate());
}

int CFtpHandler::open(SOCKET socket, std::uint64_t)
{
	const log4cxx::LoggerPtr logger = log4cxx::XLogger::getLogger(L"server");
	const std::uint32_t connectionId = static_cast<std::uint32_t>(m_services.getNextSessionNumber());
	CLogContextScope scope(connectionId, true, false);
	const std::wstring prefix =
		std::wstring(L"Incoming connection request on ") + (m_implicitTls ? L"FTPS" : L"FTP") + L" listener ";

	CInterfaceOpts options;
	Concurrency::try_receive(m_options, options);
	const bool implicitTls = m_implicitTls;
	IServerNetServices& services = m_services;

	const auto prepare = [&](CUserConnection& connection) {
		auto& session = static_cast<CFtpUser&>(connection);
		if (m_sessionClock)
			session.setClock(m_sessionClock);
		session.setProtocol(implicitTls ? LISTENER_FTPS : LISTENER_FTP);
		applySessionOptions(session.options(), options, session.getConnectionInfo().first);
	};
	const auto refuse = [implicitTls, &services](ConnectionAuthorization value, CUserConnection* session) {
		const bool limited =
			value == ConnectionAuthorization::ListenerFull || value == ConnectionAuthorization::AddressFull;
		const bool replied = limited || value == ConnectionAuthorization::LoginsDisabled;
		if (replied && !implicitTls) {
			std::wstring text;
			services.getProtocolMessage(kFtpProtocol, limited ? kConnectionLimitMessage : kWelcomeDeniedMessage, text);
			const std::string reply = convert::WideToUtf8(text);
			session->waitForWritable(reply.data(), reply.size(), session->getTerminateEvent());
		}
		session->closeGracefully();
	};
	const OpenResult result = openSession(socket, connectionId, prefix, std::make_unique<CFtpUser>(m_clientServices),
		true, prepare, options, refuse, true, true);
	XLOG_CONNECT(logger, result.text);
	return 0;
}
