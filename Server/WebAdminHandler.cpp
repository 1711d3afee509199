#include "Server/WebAdminHandler.h"

#include "Server/WebAdminConnection.h"
#include "Server/WebAdminSessionManager.h"
#include "shared/Common/Config.h"
#include "shared/Common/LogContextScope.h"
#include "shared/Common/xlogger.h"
#include "shared/Net/ListenerTypes.h"

#include <memory>

namespace {

constexpr wchar_t kPageTemplate[] = L"index.tpl";
constexpr wchar_t kTempFilesFolder[] = L"/tempFiles";

} // namespace

CWebAdminHandler::CWebAdminHandler(std::int32_t listenerId, CIPAddress listenerAddress, std::int32_t listenerPort,
	std::wstring serverText, std::wstring webRoot, bool secure, std::wstring dataPath, IServerNetServices& services,
	IClientServices* clientServices, std::wstring perRunId)
	: CQuillmarServiceHandler(services, listenerId, std::move(listenerAddress), listenerPort),
	  m_clientServices(clientServices), m_dataPath(std::move(dataPath)), m_router(kPageTemplate), m_secure(secure),
	  m_checkAddresses(perRunId.empty())
{
	m_router.registerControllers(std::move(webRoot), std::move(serverText), std::move(perRunId), clientServices);
	m_settings.send_message(CHttpSettings{});
	m_options.send_message(CInterfaceOpts{});
}

CHttpSettings CWebAdminHandler::getSettings()
{
	CHttpSettings settings;
	Concurrency::try_receive(m_settings, settings);
	return settings;
}

void CWebAdminHandler::updateSettings(const CConfig& configuration)
{
	CHttpSettings settings = getSettings();
	settings.tempUploadDir = configuration.getString(L"advanced.http.tempUploadDir");
	if (settings.tempUploadDir.empty())
		settings.tempUploadDir = m_dataPath + kTempFilesFolder;
	CWebAdminSessionManager& sessions = CWebAdminSessionManager::instance();
	sessions.setTempUploadDir(settings.tempUploadDir);
	settings.zipCompressionLevel = configuration.getInt(L"advanced.http.zipCompression");
	settings.duoEnabled = configuration.getBool(L"secure.mfa.providers.DUO.enable");
	settings.duoHost = configuration.getString(L"secure.mfa.providers.DUO.host");
	settings.duoIntegrationKey = configuration.getString(L"secure.mfa.providers.DUO.ikey");
	settings.duoSecretKey = configuration.getEncryptedString(L"secure.mfa.providers.DUO.skey");
	settings.otpIssuerName = configuration.getString(L"secure.mfa.providers.OTP.issuerName");
	sessions.setSessionTimeout(configuration.getBool(L"general.admin.session.useTimeout")
			? configuration.getUInt(L"general.admin.session.timeout")
			: 0);
	m_settings.send_message(settings);
	m_router.setSettings(settings);
}

void CWebAdminHandler::updateListenerOptions(const CInterfaceOpts& options)
{
	m_options.send_message(options);
	CHttpSettings settings = getSettings();
	settings.defaultTheme = options.defaultTheme;
	settings.defaultDirList = options.defaultDirList;
	m_router.setRedirectPort(options.redirectToHttpsPort);
	m_settings.send_message(settings);
	m_router.setSettings(settings);
}

int CWebAdminHandler::open(SOCKET socket, std::uint64_t)
{
	const log4cxx::LoggerPtr logger = log4cxx::XLogger::getLogger(L"http");
	const std::uint32_t connectionId = static_cast<std::uint32_t>(m_services.getNextSessionNumber());
	CLogContextScope scope(connectionId, true, false);
	const std::wstring prefix = std::wstring(L"Incoming connection request on ") + (m_secure ? L"HTTPS" : L"HTTP")
		+ L" administration listener ";
	CInterfaceOpts options;
	Concurrency::try_receive(m_options, options);
	const bool secure = m_secure;

	const auto prepare = [&](CUserConnection& connection) {
		auto& session = static_cast<CWebAdminConnection&>(connection);
		session.setProtocol(secure ? LISTENER_HTTPS_ADMIN : LISTENER_HTTP_ADMIN);
		CWebSessionFlags& flags = session.flags();
		flags.secure = secure;
		flags.hsts = options.hasFlag(InterfaceOptionFlag::useHSTS);
		flags.hstsIncludeSubDomains = options.hasFlag(InterfaceOptionFlag::HSTSIncludeSubDomains);
		flags.hstsPreload = options.hasFlag(InterfaceOptionFlag::HSTSPreload);
		flags.redirectToHttps = options.hasFlag(InterfaceOptionFlag::redirectToHttps);
	};
	const auto refuse = [](ConnectionAuthorization, CUserConnection* session) { session->Close(); };
	const OpenResult result = openSession(socket, connectionId, prefix,
		std::make_unique<CWebAdminConnection>(m_clientServices, m_router), false, prepare, options, refuse,
		m_checkAddresses, false);
	if (result.outcome == ConnectionAuthorization::Accepted)
		XLOG_DEBUG(logger, result.text);
	else
		XLOG_INFO(logger, result.text);
	return 0;
}

void CWebAdminHandler::scheduleCleanup()
{
	Concurrency::thread_pool::shared().submit([] { sessionCleanupTask(nullptr); });
}

void CWebAdminHandler::sessionCleanupTask(void*)
{
	const log4cxx::LoggerPtr logger = log4cxx::XLogger::getLogger(L"http");
	CLogContextScope scope(L"server");
	for (const auto& session : CWebAdminSessionManager::instance().takeExpiredSessions(CUserConnection::now())) {
		if (session.loginState == CWebAdminSessionManager::kLoggedIn)
			XLOG_INFO(logger, L"An HTTP/S session for admin '" << session.adminName << L"' has expired due to inactivity");
	}
}
