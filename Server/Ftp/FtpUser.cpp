#include "Server/Ftp/FtpUser.h"

#include "Server/ComQueue.h"
#include "Server/Ftp/FtpClientCommand.h"
#include "Server/Ftp/FtpCommandGate.h"
#include "Server/Ftp/FtpLog.h"
#include "Server/Ftp/FtpReplies.h"
#include "Server/Ftp/FtpTextCodec.h"
#include "Server/IClientAuthentication.h"
#include "Server/QuillmarAccountPolicy.h"
#include "shared/Authentication/AuthenticatedSession.h"
#include "shared/Common/Log.h"
#include "shared/Common/StringUtil.h"
#include "shared/Common/xlogger.h"
#include "shared/Net/BufferedSender.h"
#include "shared/Net/ComMsg.h"
#include "shared/Net/GlobalSslContexts.h"
#include "shared/Net/ListenerTypes.h"
#include "shared/Net/SocketError.h"

#include <openssl/crypto.h>
#include <openssl/err.h>
#include <openssl/ssl.h>

#include <poll.h>
#include <sys/socket.h>

#include <cerrno>
#include <chrono>

namespace {

// Protocol numbers of the session's texts and logins.
constexpr std::int32_t kProtocolFtp = 1;
constexpr std::int32_t kProtocolFtps = 2;
// Kinds of the server's protocol texts.
constexpr std::int32_t kWelcomeMessage = 0;

// The longest system text a close reason carries.
constexpr std::size_t kMaxCloseReason = 254;
// The first characters of an unknown verb that are logged with their codes.
constexpr std::size_t kLoggedVerbCodes = 20;

constexpr wchar_t kDoSReason[] = L"Denial of Service (DoS) rules have triggered";
constexpr wchar_t kMissedLoginReason[] = L"No login within the login time-out";

// Upper case for the ASCII letters, as the C library's single-character
// rule does in the process locale.
void toUpperAscii(std::wstring& text)
{
	for (wchar_t& c : text)
		if (c >= L'a' && c <= L'z')
			c = static_cast<wchar_t>(c - L'a' + L'A');
}

bool startsWithNoCase(std::wstring_view text, std::wstring_view prefix)
{
	return text.size() >= prefix.size() && equalsIgnoreCase(text.substr(0, prefix.size()), prefix);
}

// Logs a reply at REPLY without its final line end, a multi-line reply one
// log line per reply line.
void logReply(const std::wstring& text)
{
	const log4cxx::LoggerPtr logger = ftpLogger();
	if (!log4cxx::XLogger::isReplyEnabled(logger))
		return;
	const std::wstring_view reply(text.data(), text.size() >= 2 ? text.size() - 2 : 0);
	std::size_t start = 0;
	for (;;) {
		const std::size_t end = reply.find(L"\r\n", start);
		const std::wstring_view line =
			reply.substr(start, end == std::wstring_view::npos ? std::wstring_view::npos : end - start);
		XLOG_REPLY(logger, std::wstring(line));
		if (end == std::wstring_view::npos)
			return;
		start = end + 2;
	}
}

// "SITE PSWD old new" carries two passwords.
bool carriesPasswordAfterSite(const std::wstring& verb, const std::wstring& arguments)
{
	return verb == L"SITE" && startsWithNoCase(trimCopy(arguments, kWhitespaceChars), L"PSWD");
}

} // namespace

CFtpUser::CFtpUser(CQuillmarAccountPolicy* services) : m_services(services) {}

CFtpUser::~CFtpUser() = default;

void CFtpUser::reset()
{
	resetState();
	resetSessionState();
}

bool CFtpUser::initialize()
{
	onConnectionStart();
	m_loginWindowStart = clockNow();
	m_missedLogin = false;
	m_activeSourcePort = 0;
	m_flags = 0;
	const auto [client, port] = getConnectionInfo();
	m_activeEndpoint = CConnectionEndpoint(client.toString(), static_cast<std::int32_t>(port));
	m_activeEndpoint.family = client.isIPv6() ? AF_INET6 : AF_INET;
	applyOptions();
	resetSessionState();
	return true;
}

void CFtpUser::applyOptions()
{
	setFlag(FtpFlag::listenerRequiresSecureControl, m_options.requireSecureControl);
	setFlag(FtpFlag::listenerRequiresSecureData, m_options.requireSecureData);
	setFlag(FtpFlag::passiveDontUseExternalIpForLocal, m_options.passiveDontUseExternalIPForLocal);
	setFlag(FtpFlag::passiveUseLocalIpForPlainFtp, m_options.passiveUseLocalIPForPlainFTP);
	setFlag(FtpFlag::requireSessionReuse, m_options.requireSessionReuse);
	setFlag(FtpFlag::implicitTls, m_options.implicitTls);
	setFlag(FtpFlag::controlSecured, m_options.controlSecured);
	setFlag(FtpFlag::dataProtected, m_options.dataProtection);
	setFlag(FtpFlag::modeZAllowed, m_options.modeZ);
	setFlag(FtpFlag::mlstEnabled, m_options.mlst);
	setFlag(FtpFlag::mdtmUsesUtc, m_options.mdtmUsesUtc);
	setFlag(FtpFlag::listUsesUtc, m_options.listUsesUtc);
	setFlag(FtpFlag::mdtmSetModifyTime, m_options.mdtmSetModifyTime);
	setFlag(FtpFlag::mdtmSetAccessTime, m_options.mdtmSetAccessTime);
	setFlag(FtpFlag::denyFxp, m_options.denyFxp);
	setFlag(FtpFlag::denyReservedPorts, m_options.denyReservedPorts);
	setFlag(FtpFlag::getOwnerGroupInfo, m_options.ownerGroupInfo);
	setFlag(FtpFlag::noExclusiveWriteLock, m_options.noExclusiveWriteLock);
	setFlag(FtpFlag::allowReplaceOnRename, m_options.allowReplaceOnRename);
	setFlag(FtpFlag::useOptimizedSendFile, m_options.optimizedSendFile);
	m_passiveAddress = m_options.passiveAddress;
	m_activeSourcePort = m_options.activeDataPort;
	if (m_options.tlsSessionLifetime > 0)
		setSessionTimeout(m_options.tlsSessionLifetime);
}

void CFtpUser::resetSessionState(bool keepCharacterSet)
{
	const bool utf8 = hasFlag(FtpFlag::utf8Enabled);
	// A session that leaves its login has the whole login time again.
	if (hasFlag(FtpFlag::loggedIn))
		m_loginWindowStart = clockNow();
	m_securityDataState = 0;
	setFlag(FtpFlag::loggedIn, false);
	withdrawTlsLogin();
	{
		Concurrency::reader_writer_lock::scoped_lock lock(m_lock);
		m_meta.setUser(std::wstring());
		m_meta.setUserText(CConnectionMeta::GroupName, std::wstring());
	}
	setFlags(FtpFlag::passiveMode | FtpFlag::siteZoneSet | FtpFlag::accountRequiresSecureControl
			| FtpFlag::accountRequiresSecureData,
		false);
	setFlags(FtpFlag::utf8Enabled | FtpFlag::tlsCommandsAllowed, true);
	if (keepCharacterSet)
		setFlag(FtpFlag::utf8Enabled, utf8);
	else
		m_mlstFacts = mlstfacts::kAllFacts;
	// The listener's choices hold for the whole connection.
	setFlag(FtpFlag::allowUpgradeToTls, m_options.allowUpgradeToTls);
	m_sendBufferSize = m_options.sendBufferSize;
	m_receiveBufferSize = m_options.receiveBufferSize;
	m_restartOffset = 0;
	m_transferType = kTypeAscii;
	m_transferMode = kModeStream;
	m_fileStructure = 0;
	m_hashAlgorithm = 0;
	m_modeZLevel = kDefaultModeZLevel;
	clearRenameFrom();
	m_pathTranslator = CPathTranslator();
	m_maxUploadSize = 0;
}

std::pair<bool, bool> CFtpUser::reportViolation(const std::wstring& reason)
{
	if (hasFlag(FtpFlag::loggedIn) || m_services == nullptr)
		return {false, false};
	return {true, m_services->checkDoS(getClientAddress(), reason)};
}

int CFtpUser::Start(std::int32_t listenerId)
{
	const log4cxx::LoggerPtr logger = ftpLogger();
	// The lines of each command (request, reply, transfer) are written
	// together when the session next waits for its client.
	CLog::holdThreadLines(true);
	// Every command's path resolves beneath the account's roots: they stay
	// open for the session instead of being opened per command.
	const CRootedPath::HoldRoots heldRoots;
	initialize();
	setProtocol(hasFlag(FtpFlag::implicitTls) ? LISTENER_FTPS : LISTENER_FTP);

	// Urgent bytes (the Telnet Synch before an abort, or ABOR itself sent as
	// urgent data) stay in the command stream.
	SetSockOpt(SO_OOBINLINE, 1);

	std::wstring reason;
	int exitCode = 0;
	if (hasFlag(FtpFlag::implicitTls) && !startTls()) {
		XLOG_ERROR(logger, L"Unable to establish secure FTPS connection");
		if (!isServerSslContextReady())
			XLOG_SUGGEST(logger, ftpadvice::kEnableTlsForFtps);
		reason = L"Unable to establish secure FTPS connection";
	} else if (!SendWelcomeMsg()) {
		XLOG_ERROR(logger, L"Error: Unable to send welcome message - Terminating connection");
		reason = L"Unable to send welcome message";
		exitCode = kExitWelcomeFailed;
	} else {
		if (!DispatchEvents()) {
			XLOG_ERROR(logger, L"Error: EventLoop - Terminating connection");
			reason = L"Event loop error";
			exitCode = kExitEventLoopFailed;
		} else if (m_missedLogin) {
			reason = kMissedLoginReason;
		}
		if (m_authenticatedSession)
			m_authenticatedSession->close();
	}
	if (isConnected())
		closeGracefully();
	m_passiveListener.Close();
	m_dataConnection.Close();
	reportSessionEnd(listenerId, std::move(reason));
	XLOG_CONNECT(logger, L"Connection terminated");
	CLog::holdThreadLines(false);
	return exitCode;
}

void CFtpUser::reportSessionEnd(std::int32_t listenerId, std::wstring reason)
{
	// A connection that never tried to log in counts toward the server's
	// denial-of-service rules.
	if (!hasFlag(FtpFlag::loggedIn) && !hasFlag(FtpFlag::loginAttempted)) {
		reason = reason.empty() ? std::wstring(kDoSReason) : reason + L"; " + kDoSReason;
		if (m_services != nullptr)
			m_services->checkDoS(getClientAddress(), reason);
	}
	const CConnectionMeta meta = getMeta();
	if (hasFlag(FtpFlag::loggedIn) && m_services != nullptr)
		m_services->sessionEvent(IClientServices::kLoggedOff, meta);
	CComQueue::getInstance().SendMessageW(
		CRemoveUserMsg(static_cast<std::int32_t>(meta.getConnectionId()), listenerId, true));
}

bool CFtpUser::SendWelcomeMsg()
{
	std::wstring text;
	if (m_services != nullptr)
		m_services->getServerMessage(getProtocolNumber(), kWelcomeMessage, text);
	if (text.empty())
		text = ftpreply::kDefaultWelcome;
	// The welcome goes out as UTF-8 whatever the session's character set.
	setBlocking(false);
	if (!sendText(text.c_str(), static_cast<int>(text.size()), getTerminateEvent())) {
		XLOG_ERROR(ftpLogger(), L"Unable to send welcome message");
		XLOG_SUGGEST(ftpLogger(), ftpadvice::kCheckFirewall);
		return false;
	}
	return true;
}

bool CFtpUser::ReceiveData()
{
	if (!readControlConnection())
		return false;
	if (loginDeadlinePassed())
		return endForMissedLogin();
	return handleBufferedLines();
}

bool CFtpUser::onIdle()
{
	if (loginDeadlinePassed())
		return endForMissedLogin();
	return true;
}

bool CFtpUser::loginDeadlinePassed() const
{
	const std::int64_t timeout = m_options.loginTimeoutSeconds;
	return timeout > 0 && !hasFlag(FtpFlag::loggedIn) && clockNow() - m_loginWindowStart >= timeout;
}

bool CFtpUser::endForMissedLogin()
{
	XLOG_CONNECT(ftpLogger(), L"No login within " << m_options.loginTimeoutSeconds
													<< L" seconds - Closing connection");
	m_missedLogin = true;
	m_lines.clear();
	// The reply is a courtesy: with the termination event set, a client that
	// does not read cannot hold the session.
	terminate();
	sendReply(std::wstring(ftpreply::kLoginTimeout), true);
	closeAndEnd();
	return false;
}

bool CFtpUser::readControlConnection()
{
	// Reads never block: a client that sends part of a TLS record cannot
	// hold the session past its termination.
	setBlocking(false);
	char block[kReadBlock];
	for (;;) {
		const int count = Receive(block, sizeof block);
		const int error = errno;
		if (count > 0) {
			m_lines.append(block, static_cast<std::size_t>(count));
			OPENSSL_cleanse(block, static_cast<std::size_t>(count));
			// TLS may hold further decrypted records that the socket no
			// longer signals.
			if (isSecured() && SSL_pending(getSSL()) > 0 && m_lines.size() <= CFtpLineBuffer::kMaxPending)
				continue;
			return true;
		}
		if (isSecured()) {
			const int tlsError = SSL_get_error(getSSL(), count);
			ERR_clear_error();
			if (tlsError == SSL_ERROR_WANT_READ || tlsError == SSL_ERROR_WANT_WRITE)
				return true;
			OnClose(tlsError == SSL_ERROR_ZERO_RETURN || (tlsError == SSL_ERROR_SYSCALL && error == 0) ? 0 : error);
			return false;
		}
		if (count == 0) {
			OnClose(0);
			return false;
		}
		if (error == EINTR)
			continue;
		if (error == EAGAIN || error == EWOULDBLOCK)
			return true;
		OnClose(error);
		return false;
	}
}

bool CFtpUser::handleBufferedLines()
{
	const log4cxx::LoggerPtr logger = ftpLogger();
	for (;;) {
		std::string raw;
		switch (nextCommandLine(raw)) {
		case CFtpLineBuffer::Next::Incomplete:
			if (!m_lines.empty())
				XLOG_DEBUG(logger, L"Caching FTP data");
			return true;
		case CFtpLineBuffer::Next::Overflow:
			XLOG_WARN(logger, L"Terminating connection due to improperly formatted FTP message received (message "
							  L"size exceeded "
					<< CFtpLineBuffer::kMaxPending << L" bytes)");
			m_lines.clear();
			return false;
		case CFtpLineBuffer::Next::Line:
			break;
		}
		// A whole command line is activity; the bytes before it were not.
		setLastActivity(clockNow());
		std::wstring line = ftptext::decode(raw, hasFlag(FtpFlag::utf8Enabled));
		const bool undecodable = line.empty() && !raw.empty();
		wipeText(raw);
		if (undecodable) {
			XLOG_WARN(logger, L"Warning: Unable to decode FTP message");
			m_lines.clear();
			return false;
		}
		const std::size_t space = line.find(L' ');
		std::wstring verb = line.substr(0, space);
		std::wstring arguments = space == std::wstring::npos ? std::wstring() : line.substr(space + 1);
		wipeText(line);
		toUpperAscii(verb);

		logCommand(verb, arguments);
		setCommand(verb, 1);
		const bool securedBefore = isSecured();
		processCommand(verb, arguments);
		wipeText(arguments);

		if (isTerminating() || !isConnected()) {
			m_lines.clear();
			return false;
		}
		// Whatever came in the clear together with AUTH stays outside the
		// protected session.
		if (!securedBefore && isSecured()) {
			m_lines.clear();
			m_queuedLines.clear();
		}
	}
}

CFtpLineBuffer::Next CFtpUser::nextCommandLine(std::string& line)
{
	if (m_queuedLines.pop(line))
		return CFtpLineBuffer::Next::Line;
	return m_lines.next(line);
}

void CFtpUser::queueCompleteLines()
{
	std::string raw;
	while (!m_queuedLines.full() && m_lines.next(raw) == CFtpLineBuffer::Next::Line)
		m_queuedLines.push(raw);
	wipeText(raw);
}

bool CFtpUser::readControlConnectionDuringTransfer()
{
	// A client that floods the connection during a transfer is read no
	// further; what it sent is judged after the transfer.
	if (m_queuedLines.full() || m_lines.size() > CFtpLineBuffer::kMaxPending)
		return false;
	if (!readControlConnection())
		return false;
	queueCompleteLines();
	return !m_queuedLines.full() && m_lines.size() <= CFtpLineBuffer::kMaxPending;
}

bool CFtpUser::takeQueuedAbort()
{
	queueCompleteLines();
	return m_queuedLines.takeAbort();
}

bool CFtpUser::hasPendingControlBytes() const
{
	return isSecured() && getSSL() != nullptr && SSL_pending(getSSL()) > 0;
}

void CFtpUser::logCommand(const std::wstring& verb, const std::wstring& arguments) const
{
	std::wstring text = verb;
	if (verb == L"PASS") {
		text += kPasswordMask;
	} else if (carriesPasswordAfterSite(verb, arguments)) {
		text += L" PSWD";
		text += kPasswordMask;
	} else {
		text += L' ';
		text += arguments;
	}
	if (text.size() > kMaxLoggedCommand)
		text.resize(kMaxLoggedCommand);
	XLOG_COMMAND(ftpLogger(), text);
}

void CFtpUser::logUnrecognizedCommand(const std::wstring& verb) const
{
	std::wstring codes;
	for (std::size_t i = 0; i < verb.size() && i < kLoggedVerbCodes && verb[i] != L'\0'; ++i)
		codes += L"[" + std::to_wstring(static_cast<std::uint32_t>(verb[i])) + L"]";
	XLOG_DEBUG(ftpLogger(), L"Unknown FTP command: " << verb << L" = " << codes);
}

void CFtpUser::processCommand(const std::wstring& verb, const std::wstring& arguments)
{
	if (hasFlag(FtpFlag::listenerRequiresSecureControl) && !hasFlag(FtpFlag::controlSecured)
		&& !ftpgate::isCommandAllowedBeforeTls(verb, arguments)) {
		sendReply(std::wstring(ftpreply::kSecureAuthRequired), true);
	} else if (!hasFlag(FtpFlag::loggedIn) && !ftpgate::isCommandAllowedBeforeLogin(verb, arguments)) {
		sendReply(std::wstring(ftpreply::kNotLoggedIn), true);
	} else {
		CCommandResult result;
		if (CClientCommand::execute(*this, verb, arguments, result)) {
			if (result.send)
				sendReply(result.reply.substr(0, result.reply.find(L'\0')), true);
		} else if (!dispatchTransferCommand(verb, arguments)) {
			logUnrecognizedCommand(verb);
			sendReply(std::wstring(ftpreply::kUnrecognized), true);
		}
	}
	setCommand(verb, CConnectionMeta::kCommandComplete);
}

bool CFtpUser::sendReply(const std::wstring& text, bool log)
{
	const std::string bytes = ftptext::encode(text, hasFlag(FtpFlag::utf8Enabled));
	if (!isConnected()) {
		XLOG_ERROR(ftpLogger(), L"Error sending command reply: " << socketErrorText(ENOTCONN));
		return false;
	}
	setBlocking(false);
	CBufferedSender sender(*this, getTerminateEvent(), hasFlag(FtpFlag::utf8Enabled), false, 0, kReplyBlock);
	if (!sender.send(bytes.data(), bytes.size(), true)) {
		XLOG_ERROR(ftpLogger(), L"Error sending command reply: " << socketErrorText(errno));
		return false;
	}
	if (log)
		logReply(text);
	return true;
}

bool CFtpUser::sendReply(const std::string& bytes, bool log)
{
	if (!isConnected()) {
		XLOG_ERROR(ftpLogger(), L"Error sending command reply: " << socketErrorText(ENOTCONN));
		return false;
	}
	setBlocking(false);
	CBufferedSender sender(*this, getTerminateEvent(), hasFlag(FtpFlag::utf8Enabled), false, 0, kReplyBlock);
	if (!sender.send(bytes.data(), bytes.size(), true)) {
		XLOG_ERROR(ftpLogger(), L"Error sending command reply: " << socketErrorText(errno));
		return false;
	}
	if (log)
		logReply(ftptext::decode(bytes, hasFlag(FtpFlag::utf8Enabled)));
	return true;
}

bool CFtpUser::authenticateUser(const std::wstring& userName, const std::wstring& password)
{
	IClientAuthentication* authentication = m_services != nullptr ? m_services->getClientAuthentication() : nullptr;
	if (authentication == nullptr)
		return false;
	if (!authentication->authenticateCertificate(userName.c_str(), getClientCertificate()))
		return false;
	const CIPAddress client = getClientAddress();
	const ProtocolType protocol = getProtocolNumber() == kProtocolFtps ? PROTOCOL_FTPS : PROTOCOL_FTP;
	CUserAuthenticationResult result =
		authentication->authenticateUser(userName.c_str(), password.c_str(), client, protocol);
	if (result.code == AuthLoginOkSecondFactorRequired)
		XLOG_CONNECT(ftpLogger(), L"FTP authentication successful but this account requires 2 factor authentication "
								  L"to login (not available with FTP)");
	if (result.code != AuthLoginOk) {
		// A session opened for a login FTP cannot complete ends here.
		if (result.session)
			result.session->close();
		return false;
	}
	m_authenticatedSession = std::move(result.session);
	m_pathTranslator = result.pathTranslator;
	m_maxUploadSize = result.account.maxUploadFilesize();
	Concurrency::reader_writer_lock::scoped_lock lock(m_lock);
	m_meta.setUserText(CConnectionMeta::AuthenticationSourceId, result.authenticatorId);
	m_meta.setSessionId(result.loginId);
	m_meta.setUserText(CConnectionMeta::FirstName, result.account.fname);
	m_meta.setUserText(CConnectionMeta::LastName, result.account.sname);
	m_meta.setUserText(CConnectionMeta::GroupName, result.account.getGroupName());
	m_meta.setUserText(CConnectionMeta::EmailAddress, result.account.email);
	return true;
}

void CFtpUser::OnClose(int error)
{
	const log4cxx::LoggerPtr logger = ftpLogger();
	if (error != 0) {
		std::wstring text = socketErrorText(error);
		if (text.size() > kMaxCloseReason)
			text.resize(kMaxCloseReason);
		XLOG_CONNECT(logger, L"Closing connection: " << text);
	} else {
		XLOG_CONNECT(logger, L"The client closed the connection");
		if (isSecured() && SecureShutdown(false) == 1)
			::shutdown(getHandle(), SHUT_WR);
	}
	Close();
	terminate();
}

void CFtpUser::dropControlProtection()
{
	setFlags(FtpFlag::controlSecured | FtpFlag::dataProtected, false);
}

bool CFtpUser::startControlTls()
{
	m_lines.clear();
	m_queuedLines.clear();
	return startTls();
}

bool CFtpUser::shutdownControlTls(bool waitForPeer)
{
	if (!isSecured())
		return true;
	SSL* ssl = getSSL();
	if (!waitForPeer || ssl == nullptr)
		return SecureShutdown(false) == 1;
	// Send our close notification, then wait for the client's in slices
	// that the termination event cuts short.
	setBlocking(false);
	int result = SSL_shutdown(ssl);
	const auto deadline = std::chrono::steady_clock::now() + kDefaultWaitLimit;
	while (result == 0 || (result < 0 && SSL_get_error(ssl, result) == SSL_ERROR_WANT_READ)) {
		ERR_clear_error();
		if (isTerminating() || std::chrono::steady_clock::now() >= deadline)
			break;
		pollfd entry{getHandle(), POLLIN, 0};
		if (::poll(&entry, 1, kWaitSliceMs) > 0)
			result = SSL_shutdown(ssl);
	}
	ERR_clear_error();
	// Marks the socket clear; the shutdown state is already final.
	SecureShutdown(false);
	return result == 1;
}

void CFtpUser::closeAndEnd()
{
	if (isConnected())
		::shutdown(getHandle(), SHUT_WR);
	Close();
	terminate();
}

std::wstring CFtpUser::getUserName() const
{
	Concurrency::reader_writer_lock::scoped_lock_read lock(m_lock);
	return m_meta.getUser();
}

void CFtpUser::setUserName(const std::wstring& name)
{
	Concurrency::reader_writer_lock::scoped_lock lock(m_lock);
	m_meta.setUser(name);
}

CIPAddress CFtpUser::getClientAddress() const
{
	Concurrency::reader_writer_lock::scoped_lock_read lock(m_lock);
	return m_meta.getClientIp();
}

CIPAddress CFtpUser::getLocalAddress() const
{
	Concurrency::reader_writer_lock::scoped_lock_read lock(m_lock);
	return m_meta.getLocalIp();
}

std::int32_t CFtpUser::getProtocolNumber() const
{
	return hasFlag(FtpFlag::implicitTls) ? kProtocolFtps : kProtocolFtp;
}

std::wstring CFtpUser::getClientSoftware() const
{
	Concurrency::reader_writer_lock::scoped_lock_read lock(m_lock);
	return m_meta.getClientText();
}

void CFtpUser::setClientSoftware(const std::wstring& name)
{
	Concurrency::reader_writer_lock::scoped_lock lock(m_lock);
	m_meta.setClientText(name);
}
