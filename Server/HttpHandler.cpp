#include "Server/HttpHandler.h"

#include "Server/HttpUserConnection.h"
#include "shared/Common/CharConvert.h"
#include "shared/Common/Config.h"
#include "shared/Common/LogContextScope.h"
#include "shared/Common/xlogger.h"
#include "shared/Net/ClientServices.h"
#include "shared/Net/ConnectionMeta.h"
#include "shared/Net/ListenerTypes.h"

#include <log4cxx/mdc.h>

#include <memory>

void applyListenerOptions(CHttpSettings& settings, const CInterfaceOpts& options)
{
	settings.logoPath = options.logoPath;
	settings.loginIconPath = options.loginIconPath;
	settings.companyName = convert::WideToUtf8(options.companyName);
	settings.defaultTheme = options.defaultTheme;
	settings.captchaSiteKey = convert::WideToUtf8(options.captchaPublicKey);
	settings.captchaSecretKey = options.captchaPrivateKey;
	settings.showTimezone = options.hasFlag(InterfaceOptionFlag::showTimezone);
	settings.showLocalTime = options.hasFlag(InterfaceOptionFlag::showLocalTime);
	settings.allowUpdate = options.hasFlag(InterfaceOptionFlag::allowUpdate);
	settings.hideAccountSettings = options.hasFlag(InterfaceOptionFlag::hideAccountSettings);
	settings.zipOperationDownloadOnly = options.hasFlag(InterfaceOptionFlag::zipOperationDownloadOnly);
	settings.captchaLogin = options.hasFlag(InterfaceOptionFlag::captchaLogin);
	settings.captchaRequest = options.hasFlag(InterfaceOptionFlag::captchaRequest);
	settings.captchaPassReset = options.hasFlag(InterfaceOptionFlag::captchaPassReset);
	settings.allowWebRequest = options.hasFlag(InterfaceOptionFlag::allowWebRequest);
	settings.allowPasswordReset = options.hasFlag(InterfaceOptionFlag::allowPasswordReset);
	settings.allowAccountRecovery = options.hasFlag(InterfaceOptionFlag::allowAccountRecovery);
	settings.showWelcome = options.hasFlag(InterfaceOptionFlag::showWelcome);
	settings.requireWelcomeAcknowledgment = options.hasFlag(InterfaceOptionFlag::requireWelcomeAcknowledgment);
	settings.defaultDirList = options.defaultDirList;
}

CHttpHandler::CHttpHandler(std::int32_t listenerId, CIPAddress listenerAddress, std::int32_t listenerPort,
	std::wstring firstText, std::wstring secondText, bool secure, IServerNetServices& services,
	IClientServices* clientServices)
	: CQuillmarServiceHandler(services, listenerId, std::move(listenerAddress), listenerPort),
	  m_clientServices(clientServices), m_sessions(std::move(firstText), std::move(secondText)), m_secure(secure)
{
	m_settings.send_message(CHttpSettings{});
	m_options.send_message(CInterfaceOpts{});
}

CHttpSettings CHttpHandler::getSettings()
{
	CHttpSettings settings;
	Concurrency::try_receive(m_settings, settings);
	return settings;
}

void CHttpHandler::updateSettings(const CConfig& configuration)
{
	CHttpSettings settings = getSettings();
	settings.duoEnabled = configuration.getBool(L"secure.mfa.providers.DUO.enable");
	settings.duoHost = configuration.getString(L"secure.mfa.providers.DUO.host");
	settings.duoIntegrationKey = configuration.getString(L"secure.mfa.providers.DUO.ikey");
	settings.duoSecretKey = configuration.getEncryptedString(L"secure.mfa.providers.DUO.skey");
	settings.otpIssuerName = configuration.getString(L"secure.mfa.providers.OTP.issuerName");
	settings.tempUploadDir = configuration.getString(L"advanced.http.tempUploadDir");
	settings.escapeHtml = configuration.getBool(L"locale.escapeHTML");
	settings.sharesRequirePassword = configuration.getBool(L"advanced.http.publicSharing.requirePasswordOnShares");
	settings.obfuscateSharedNames = configuration.getBool(L"advanced.http.publicSharing.obfuscateNames");
	settings.publicSharingDisabled = configuration.getBool(L"advanced.http.publicSharing.disable");
	settings.zipAllowedOnShares = configuration.getBool(L"advanced.http.publicSharing.allowZip");
	settings.shareDefaultDuration = configuration.getInt(L"advanced.http.publicSharing.defaultDuration");
	settings.shareMaxDuration = configuration.getInt(L"advanced.http.publicSharing.maxDuration");
	settings.zipCompressionLevel = configuration.getInt(L"advanced.http.zipCompression");
	settings.requestRequiresFirstName = configuration.getBool(L"account.request.form.require.firstName");
	settings.requestRequiresLastName = configuration.getBool(L"account.request.form.require.lastName");
	settings.requestRequiresTelephone = configuration.getBool(L"account.request.form.require.telephone");
	settings.requestRequiresMobile = configuration.getBool(L"account.request.form.require.mobile");
	settings.requestRequiresJustification = configuration.getBool(L"account.request.form.require.justification");
	m_sessions.setSessionTimeout(configuration.getBool(L"general.http.session.useTimeout")
			? configuration.getUInt(L"general.http.session.timeout")
			: 0);
	m_noExclusiveWriteLock.store(configuration.getBool(L"general.noExclusiveWriteLock"));
	m_settings.send_message(settings);
}

void CHttpHandler::updateListenerOptions(const CInterfaceOpts& options)
{
	m_options.send_message(options);
	CHttpSettings settings = getSettings();
	applyListenerOptions(settings, options);
	m_settings.send_message(settings);
	m_sessions.setRedirectPort(options.redirectToHttpsPort);
	m_sessions.setSettings(settings);
}

int CHttpHandler::open(SOCKET socket, std::uint64_t)
{
	const log4cxx::LoggerPtr logger = log4cxx::XLogger::getLogger(L"server");
	const std::uint32_t connectionId = static_cast<std::uint32_t>(m_services.getNextSessionNumber());
	CLogContextScope scope(connectionId, true, false);
	const std::wstring prefix =
		std::wstring(L"Incoming connection request on ") + (m_secure ? L"HTTPS" : L"HTTP") + L" listener ";
	CInterfaceOpts options;
	Concurrency::try_receive(m_options, options);
	const bool secure = m_secure;
	const bool noExclusiveWriteLock = m_noExclusiveWriteLock.load();

	const auto prepare = [&](CUserConnection& connection) {
		auto& session = static_cast<CHttpUserConnection&>(connection);
		session.setProtocol(secure ? LISTENER_HTTPS : LISTENER_HTTP);
		CWebSessionFlags& flags = session.flags();
		flags.secure = secure;
		flags.noExclusiveWriteLock = noExclusiveWriteLock;
		flags.hsts = options.hasFlag(InterfaceOptionFlag::useHSTS);
		flags.hstsIncludeSubDomains = options.hasFlag(InterfaceOptionFlag::HSTSIncludeSubDomains);
		flags.hstsPreload = options.hasFlag(InterfaceOptionFlag::HSTSPreload);
		flags.redirectToHttps = options.hasFlag(InterfaceOptionFlag::redirectToHttps);
	};
	const auto refuse = [](ConnectionAuthorization, CUserConnection* session) { session->Close(); };
	const OpenResult result = openSession(socket, connectionId, prefix,
		std::make_unique<CHttpUserConnection>(m_clientServices, m_sessions), false, prepare, options, refuse, true,
		true);
	XLOG_CONNECT(logger, result.text);
	return 0;
}

void CHttpHandler::sweepExpiredSessions(std::int64_t now)
{
	sessionRemovalTaskImpl(*this, m_sessions.takeExpiredSessions(now), kInactivityReason);
}

void CHttpHandler::scheduleCleanup()
{
	std::shared_ptr<CHttpHandler> self = weak_from_this().lock();
	if (!self) {
		sweepExpiredSessions(CUserConnection::now());
		return;
	}
	Concurrency::thread_pool::shared().submit([self] { self->sweepExpiredSessions(CUserConnection::now()); });
}

void CHttpHandler::removeAccountSessions(const std::wstring& userName, const std::wstring& authenticationSourceId)
{
	sessionRemovalTaskImpl(*this, m_sessions.enumerateSessions(userName, authenticationSourceId), kAccountReason);
}

void CHttpHandler::sessionRemovalTaskImpl(CHttpHandler& handler,
	const std::vector<std::shared_ptr<CHttpSession>>& sessions, const std::wstring& reason)
{
	const log4cxx::LoggerPtr logger = log4cxx::XLogger::getLogger(L"http");
	CLogContextScope scope(L"server");
	for (const auto& session : sessions) {
		if (!session || !session->loggedIn)
			continue;
		XLOG_INFO(logger, L"An HTTP/S session for user '" << session->userName << reason);
		CConnectionMeta meta;
		meta.setSessionId(session->sessionId);
		meta.setUser(session->userName);
		meta.setUserText(CConnectionMeta::AuthenticationSourceId, session->authenticationSourceId);
		meta.setClientText(session->clientText);
		meta.setProtocol(handler.m_secure ? LISTENER_HTTPS : LISTENER_HTTP);
		if (handler.m_clientServices != nullptr)
			handler.m_clientServices->sessionEvent(IClientServices::kLoggedOff, meta);
	}
}
