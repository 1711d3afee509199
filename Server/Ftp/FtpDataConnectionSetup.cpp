// The set-up of one FTP data connection: the accept on the passive
// listening socket (of the control connection's client only, unless FXP is
// allowed) or the connect to the client's active endpoint, the preliminary
// reply, and the TLS handshake of a protected data channel with the rule
// that it resumes a TLS session of this client's own login.
//
// Every wait here (accept, connect, handshake) ends when the session's
// termination event is set.

#include "Server/Ftp/FtpReplies.h"
#include "Server/Ftp/FtpLog.h"
#include "Server/Ftp/FtpUser.h"
#include "shared/Common/CharConvert.h"
#include "shared/Common/StringUtil.h"
#include "shared/Common/xlogger.h"
#include "shared/Net/SocketError.h"
#include "shared/Security/CertSubject.h"
#include "shared/Security/SSLUtils.h"
#include "shared/Security/TlsLoginRegistry.h"
#include "shared/Security/TlsSessionBinding.h"

#include <openssl/err.h>
#include <openssl/ssl.h>

#include <sys/socket.h>
#include <sys/time.h>

#include <cerrno>
#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <tuple>

namespace {

// Receive and send time-outs of an open data connection: a stalled
// transfer fails instead of holding the session thread.
constexpr std::chrono::milliseconds kDataSocketTimeout{90000};
// Binding a source port below this one needs privileges.
constexpr std::int32_t kFirstUnprivilegedPort = 1024;
// The content type of a TLS handshake record: the first byte a client
// that starts its handshake sends.
constexpr unsigned char kTlsHandshakeRecord = 0x16;

// The text of a failed active open: the first queued TLS-library error
// when there is one, else the socket error.
std::wstring openErrorText(int socketError)
{
	const unsigned long tlsError = ERR_get_error();
	ERR_clear_error();
	if (tlsError != 0)
		return CSSLUtils::getErrorString(tlsError);
	return socketErrorText(socketError);
}

// An open data connection: time-outs, and no Nagle delay, so the last
// small piece of a file or listing leaves at once.
void tuneDataSocket(const CDataConnection& data)
{
	setNoDelay(data.getHandle());
	const timeval value{static_cast<time_t>(kDataSocketTimeout.count() / 1000),
		static_cast<suseconds_t>((kDataSocketTimeout.count() % 1000) * 1000)};
	::setsockopt(data.getHandle(), SOL_SOCKET, SO_RCVTIMEO, &value, sizeof value);
	::setsockopt(data.getHandle(), SOL_SOCKET, SO_SNDTIMEO, &value, sizeof value);
}

// Whether a passive data connection comes from whom it may: with FXP denied
// only the control connection's client, else anyone. A refusal is logged.
bool admitPassivePeer(CFtpUser& session, const CDataConnection& data)
{
	if (!session.hasFlag(FtpFlag::denyFxp))
		return true;
	CIPAddress peer;
	unsigned peerPort = 0;
	const std::wstring peerText = data.getPeerAddress(peer, peerPort) ? peer.toString() : std::wstring();
	const std::wstring controlText = session.getClientAddress().toString();
	if (peerText == controlText)
		return true;
	XLOG_ERROR(ftpLogger(), L"Rejecting passive data connection from "
			<< peerText << L" because it is a different than the control connection IP of " << controlText);
	return false;
}

// Passive mode: waits on the listening socket PASV or EPSV opened for the
// connection of the client that may make it. A connection from anyone else
// is closed as it arrives and the wait goes on, so a stranger who finds the
// port can neither take the transfer nor end the owner's wait; the wait as
// a whole still ends at the listener's wait limit or on termination. The
// listening socket is closed whatever happens.
bool acceptPassiveConnection(CFtpUser& session)
{
	CDataConnection& listener = session.passiveListener();
	CDataConnection& data = session.dataConnection();
	// Without a listening socket (a second transfer after one PASV) there
	// is nothing to wait for.
	bool accepted = false;
	if (listener.getHandle() != INVALID_SOCKET) {
		const std::chrono::milliseconds waitLimit = listener.getWaitLimit();
		const auto deadline = std::chrono::steady_clock::now() + waitLimit;
		for (;;) {
			const auto left =
				std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
			if (left.count() <= 0)
				break;
			listener.setWaitLimit(left);
			if (!listener.AcceptWithTimeout(data, session.getTerminateEvent()))
				break;
			if (admitPassivePeer(session, data)) {
				accepted = true;
				break;
			}
			data.Close();
		}
		listener.setWaitLimit(waitLimit);
	}
	if (!accepted) {
		XLOG_SUGGEST(ftpLogger(), L"Passive failure: For help see " << session.getDataConnectionHelpAddress());
		data.Close();
	}
	listener.Close();
	return accepted;
}

// Active mode: a socket bound to the control connection's local address
// and the data source port (shared with the other sessions), connected to
// the client's endpoint.
bool connectActiveConnection(CFtpUser& session)
{
	const log4cxx::LoggerPtr logger = ftpLogger();
	CDataConnection& data = session.dataConnection();
	data.Close();
	const CConnectionEndpoint& target = session.getActiveEndpoint();
	const std::wstring localAddress = session.getLocalAddress().toString();
	const std::int32_t sourcePort = session.getActiveSourcePort() > 0 ? session.getActiveSourcePort() : 0;

	const auto create = [&](std::int32_t port) {
		return data.CreateSocket(static_cast<unsigned>(port), localAddress.c_str(), target.family, SOCK_STREAM,
			IPPROTO_TCP, false, true);
	};
	int created = create(sourcePort);
	int error = errno;
	if (created == 0 && sourcePort < kFirstUnprivilegedPort && (error == EACCES || error == EPERM)) {
		// Only a privileged process may bind a port below 1024; the
		// transfer then leaves from a port the system chooses.
		XLOG_DEBUG(logger, L"Unable to bind the data connection to source port "
				<< sourcePort << L" without privileges; using a port the system chooses");
		created = create(0);
		error = errno;
	}
	if (created == 0) {
		XLOG_ERROR(logger, L"Unable to create socket : " << openErrorText(error));
		XLOG_SUGGEST(logger, L"For help see " << session.getDataConnectionHelpAddress());
		data.Close();
		return false;
	}
	if (data.ConnectUntil(target.address, static_cast<unsigned>(target.port), session.getTerminateEvent()) == 0) {
		error = errno;
		XLOG_ERROR(logger, L"Unable to connect : " << openErrorText(error));
		XLOG_SUGGEST(logger, L"For help see " << session.getDataConnectionHelpAddress());
		data.Close();
		return false;
	}
	return true;
}

enum class SessionReuse
{
	Matches,    // the control connection's own session was resumed
	NotResumed, // a full handshake
	Mismatch,   // resumed, but not the control connection's session
};

// Whether the data connection resumed a TLS session of this client's own
// login: the control connection's, or (with a session cache the client
// shares between connections) one of its parallel control connections of
// the same account from the same address. A ticket names the connection
// that issued it by its binding token, whatever the TLS version; a
// session resumed by its identity (TLS 1.2 without tickets) must have the
// control session's master key.
SessionReuse checkSessionReuse(CFtpUser& session)
{
	const CDataConnection& data = session.dataConnection();
	if (!data.isSessionReused())
		return SessionReuse::NotResumed;
	const SSL* dataTls = data.getSSL();
	const SSL* controlTls = session.getSSL();
	const SSL_SESSION* dataSession = dataTls != nullptr ? SSL_get_session(dataTls) : nullptr;
	const SSL_SESSION* controlSession = controlTls != nullptr ? SSL_get_session(controlTls) : nullptr;
	if (dataSession == nullptr || controlSession == nullptr)
		return SessionReuse::Mismatch;
	const std::optional<std::string> ticketToken = tlsbinding::getTicketToken(dataSession);
	if (ticketToken && tlsbinding::tokensMatch(tlsbinding::getConnectionToken(controlTls), *ticketToken))
		return SessionReuse::Matches;
	if (SSL_version(dataTls) < TLS1_3_VERSION && data.hasSameSession(session))
		return SessionReuse::Matches;
	return SessionReuse::Mismatch;
}

// Ends the control connection for sending: the TLS close notification,
// then the TCP half-close. Reading goes on, so the session ends when the
// client closes.
void shutdownControlForSending(CFtpUser& session)
{
	if (SSL* tls = session.getSSL(); tls != nullptr && session.isSecured()) {
		SSL_shutdown(tls);
		ERR_clear_error();
	}
	::shutdown(session.getHandle(), SHUT_WR);
}

} // namespace

int CFtpUser::secondaryHandle()
{
	if (!hasFlag(FtpFlag::passiveMode) || !hasFlag(FtpFlag::dataProtected))
		return -1;
	if (m_earlyData.handle == INVALID_SOCKET)
		return m_earlyData.listenerFailed ? -1 : m_passiveListener.getHandle();
	return m_earlyData.handshakeTried ? -1 : m_earlyData.handle;
}

void CFtpUser::onSecondaryReadable()
{
	if (m_earlyData.handle == INVALID_SOCKET) {
		// The client opened the data connection: take it, if it comes from
		// whom it may, and close the listening socket as the transfer
		// command's own accept would.
		const SOCKET accepted =
			::accept4(m_passiveListener.getHandle(), nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
		if (accepted == INVALID_SOCKET) {
			if (errno != EAGAIN && errno != EWOULDBLOCK && errno != ECONNABORTED && errno != EINTR)
				m_earlyData.listenerFailed = true;
			return;
		}
		m_dataConnection.Close();
		m_dataConnection.Attach(accepted);
		m_dataConnection.setBlocking(true);
		if (!admitPassivePeer(*this, m_dataConnection)) {
			m_dataConnection.Close();
			return;
		}
		m_passiveListener.Close();
		m_earlyData.handle = accepted;
		return;
	}
	// The data socket has something: secure it now only when the client
	// has begun its handshake, which it will then see through; anything
	// else waits for the transfer command.
	m_earlyData.handshakeTried = true;
	unsigned char first = 0;
	if (::recv(m_earlyData.handle, &first, 1, MSG_PEEK | MSG_DONTWAIT) != 1 || first != kTlsHandshakeRecord)
		return;
	// A passive data connection issues no tickets of its own: the client
	// is to resume the control connection's session every time.
	auto [secured, description] = m_dataConnection.SecureAccept(getTerminateEvent(), &m_earlyData.subject, true);
	m_earlyData.handshakeRan = true;
	m_earlyData.secured = secured;
	m_earlyData.description = std::move(description);
}

void CFtpUser::forgetEarlyDataConnection()
{
	m_earlyData = EarlyDataConnection{};
}

int CFtpUser::PrepareDataConnection(const wchar_t* preliminaryReply)
{
	const log4cxx::LoggerPtr logger = ftpLogger();
	// What was taken early is used by this transfer or not at all.
	EarlyDataConnection early = std::move(m_earlyData);
	forgetEarlyDataConnection();
	if ((hasFlag(FtpFlag::listenerRequiresSecureData) || hasFlag(FtpFlag::accountRequiresSecureData))
		&& !hasFlag(FtpFlag::dataProtected)) {
		sendReply(std::wstring(ftpreply::kDataProtectionRequired), true);
		return 0;
	}

	const bool passive = hasFlag(FtpFlag::passiveMode);
	const bool takenEarly =
		passive && early.handle != INVALID_SOCKET && early.handle == m_dataConnection.getHandle();
	const bool opened =
		takenEarly || (passive ? acceptPassiveConnection(*this) : connectActiveConnection(*this));
	if (!opened) {
		sendReply(std::wstring(ftpreply::kCannotOpenDataConnection), true);
		return 0;
	}

	setLastActivity(now());
	tuneDataSocket(m_dataConnection);

	const bool sent = preliminaryReply != nullptr ? sendReply(std::wstring(preliminaryReply), true)
												  : sendReply(std::string(ftpreply::kOpeningDataConnection), true);
	if (!sent) {
		XLOG_ERROR(logger, L"Unable to send reply");
		return 0;
	}
	if (!hasFlag(FtpFlag::dataProtected))
		return 1;

	// A passive data connection issues no tickets of its own: the client
	// is to resume the control connection's session every time.
	std::unique_ptr<CCertSubject> subject;
	bool secured = false;
	std::wstring description;
	if (takenEarly && early.handshakeRan) {
		secured = early.secured;
		description = std::move(early.description);
		subject = std::move(early.subject);
	} else {
		std::tie(secured, description) = m_dataConnection.SecureAccept(getTerminateEvent(), &subject, passive);
	}
	if (!secured) {
		XLOG_ERROR(logger, L"Unable to secure data connection");
		sendReply(std::wstring(ftpreply::kCannotSecureDataConnection), true);
		return 0;
	}

	if (passive && hasFlag(FtpFlag::requireSessionReuse)) {
		const SessionReuse reuse = checkSessionReuse(*this);
		if (reuse != SessionReuse::Matches) {
			if (reuse == SessionReuse::Mismatch)
				XLOG_ERROR(logger, L"Data connection attempted to resume a session that does not match the control "
								   L"connection");
			else
				XLOG_ERROR(logger, L"Data connection did not reuse control connection session as required");
			sendReply(std::wstring(ftpreply::kCannotSecureDataConnection), true);
			shutdownControlForSending(*this);
			return 0;
		}
	}

	XLOG_CONNECT(logger, L"SSL data connection established");
	if (subject)
		setClientCertificate(std::move(subject));
	return 1;
}

void CFtpUser::prepareTlsObject(SSL* ssl)
{
	if (!tlsbinding::setConnectionToken(ssl, getTlsBindingToken()))
		XLOG_ERROR(ftpLogger(), L"Unable to bind the TLS session to this connection");
	// The tickets of the handshake (clients that keep the session as soon
	// as it is made resume them on their data connections) lend the
	// session to the client's other connections only once this one has
	// logged in.
	m_publishedLogin.announce(getTlsBindingToken(), convert::WideToUtf8(getClientAddress().toString()));
}

const std::string& CFtpUser::getTlsBindingToken()
{
	if (m_tlsBindingToken.empty())
		m_tlsBindingToken = tlsbinding::newToken();
	return m_tlsBindingToken;
}

void CFtpUser::publishTlsLogin()
{
	// Only a secured control connection has sessions to lend; its data
	// connections are the only ones that can be secured.
	if (!isSecured())
		return;
	// The account: its authentication source and its name, which every
	// source compares without regard to case.
	const std::wstring account = getMeta().getUserText(CConnectionMeta::AuthenticationSourceId) + L'\n'
		+ toLowerCase(getUserName());
	m_publishedLogin.publish(
		getTlsBindingToken(), convert::WideToUtf8(account), convert::WideToUtf8(getClientAddress().toString()));
	// A fresh TLS 1.3 ticket with the next reply: a client that keeps one
	// session cache for several connections then holds the ticket of a
	// connection that has logged in. (TLS 1.2 issues tickets only in the
	// handshake.)
	SSL* tls = getSSL();
	if (tls != nullptr && isSecured() && SSL_version(tls) >= TLS1_3_VERSION && SSL_new_session_ticket(tls) != 1) {
		ERR_clear_error();
		XLOG_ERROR(ftpLogger(), L"Unable to issue a session ticket for the login");
	}
}

void CFtpUser::setClientCertificate(std::unique_ptr<CCertSubject> subject)
{
	m_dataClientCertificate = std::move(subject);
}

const CCertSubject* CFtpUser::getClientCertificate() const
{
	return m_dataClientCertificate ? m_dataClientCertificate.get() : getTlsSubject();
}
