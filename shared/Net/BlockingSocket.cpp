#include "shared/Net/BlockingSocket.h"

#include "platform/Concurrency.h"
#include "shared/Common/CharConvert.h"
#include "shared/Common/Loggers.h"
#include "shared/Common/xlogger.h"
#include "shared/Net/GlobalSslContexts.h"
#include "shared/Net/SocketError.h"
#include "shared/Security/CertSubject.h"
#include "shared/Security/SSLUtils.h"

#include <openssl/err.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>

std::atomic<bool> CBlockingSocket::s_oldSecureAccept{false};

namespace {

bool terminationRequested(Concurrency::event* event) { return event != nullptr && event->wait(0) == 0; }

// Longest printed certificate name that is logged.
constexpr std::size_t kNameTextCapacity = 512;
// Longest cipher description.
constexpr std::size_t kCipherTextCapacity = 512;

// A certificate name in the RFC 2253 form without DER dumps; empty when
// it is too long to log.
std::wstring nameText(const X509_NAME* name) {
	const openssl_unique_ptr<BIO> bio(BIO_new(BIO_s_mem()));
	if (!bio || name == nullptr)
		return {};
	X509_NAME_print_ex(bio.get(), name, 0, XN_FLAG_RFC2253 & ~ASN1_STRFLGS_DUMP_DER);
	char* data = nullptr;
	const long length = BIO_get_mem_data(bio.get(), &data);
	if (length <= 0 || static_cast<std::size_t>(length) >= kNameTextCapacity)
		return {};
	return convert::Utf8ToWide(std::string_view(data, static_cast<std::size_t>(length)));
}

const char* versionName(int version) {
	switch (version) {
	case 0x0002: return "SSLv2";
	case SSL3_VERSION: return "SSLv3";
	case TLS1_VERSION: return "TLSv1.0";
	case TLS1_1_VERSION: return "TLSv1.1";
	case TLS1_2_VERSION: return "TLSv1.2";
	case TLS1_3_VERSION: return "TLSv1.3";
	default: return nullptr;
	}
}

bool isAddressLiteral(const std::string& host) {
	unsigned char buffer[sizeof(in6_addr)];
	return ::inet_pton(AF_INET, host.c_str(), buffer) == 1 || ::inet_pton(AF_INET6, host.c_str(), buffer) == 1;
}

// Receive and send time-outs of a blocking socket for the life of the object.
class ScopedIoTimeout
{
public:
	ScopedIoTimeout(SOCKET s, std::chrono::milliseconds limit) : m_socket(s) {
		const timeval value{static_cast<time_t>(limit.count() / 1000), static_cast<suseconds_t>((limit.count() % 1000) * 1000)};
		::setsockopt(m_socket, SOL_SOCKET, SO_RCVTIMEO, &value, sizeof value);
		::setsockopt(m_socket, SOL_SOCKET, SO_SNDTIMEO, &value, sizeof value);
	}
	~ScopedIoTimeout() {
		const timeval none{0, 0};
		::setsockopt(m_socket, SOL_SOCKET, SO_RCVTIMEO, &none, sizeof none);
		::setsockopt(m_socket, SOL_SOCKET, SO_SNDTIMEO, &none, sizeof none);
	}
	ScopedIoTimeout(const ScopedIoTimeout&) = delete;
	ScopedIoTimeout& operator=(const ScopedIoTimeout&) = delete;

private:
	SOCKET m_socket;
};

} // namespace

CBlockingSocket::CBlockingSocket(std::shared_ptr<SSL_CTX> context) : m_context(std::move(context)) {}

CBlockingSocket::CBlockingSocket(CBlockingSocket&& other) noexcept
	: CBaseSocket(std::move(other)),
	  m_handshakeCount(std::exchange(other.m_handshakeCount, 0)),
	  m_ssl(std::move(other.m_ssl)),
	  m_context(std::move(other.m_context)),
	  m_secured(std::exchange(other.m_secured, false)),
	  m_hostname(std::move(other.m_hostname)),
	  m_sessionTimeout(other.m_sessionTimeout),
	  m_waitLimit(other.m_waitLimit),
	  m_blockingMode(std::exchange(other.m_blockingMode, -1)),
	  m_statusFlags(other.m_statusFlags) {
	if (m_ssl)
		SSL_set_app_data(m_ssl.get(), this);
}

CBlockingSocket& CBlockingSocket::operator=(CBlockingSocket&& other) noexcept {
	if (this != &other) {
		Close();
		CBaseSocket::operator=(std::move(other));
		m_handshakeCount = std::exchange(other.m_handshakeCount, 0);
		m_ssl = std::move(other.m_ssl);
		m_context = std::move(other.m_context);
		m_secured = std::exchange(other.m_secured, false);
		m_hostname = std::move(other.m_hostname);
		m_sessionTimeout = other.m_sessionTimeout;
		m_waitLimit = other.m_waitLimit;
		m_blockingMode = std::exchange(other.m_blockingMode, -1);
		m_statusFlags = other.m_statusFlags;
		if (m_ssl)
			SSL_set_app_data(m_ssl.get(), this);
	}
	return *this;
}

CBlockingSocket::~CBlockingSocket() { Close(); }

int CBlockingSocket::Attach(SOCKET s) {
	if (s != INVALID_SOCKET) {
		Close();
		m_socket = s;
		m_connected = 1;
	}
	m_blockingMode = -1;
	const int flags = ::fcntl(m_socket, F_GETFL);
	if (flags < 0 || ((flags & O_NONBLOCK) != 0 && ::fcntl(m_socket, F_SETFL, flags & ~O_NONBLOCK) != 0)) {
		XLOG_ERROR(loggers::socket(), L"Error setting socket to blocking mode: " << socketErrorText(errno));
		return 0;
	}
	m_statusFlags = flags & ~O_NONBLOCK;
	m_blockingMode = 1;
	return 1;
}

bool CBlockingSocket::setBlocking(bool blocking) {
	const std::int8_t mode = blocking ? 1 : 0;
	if (m_socket != INVALID_SOCKET && m_blockingMode == mode)
		return true;
	// While the mode is known, so are the other flags: only this object
	// changes them.
	const int flags = m_blockingMode >= 0 ? m_statusFlags : ::fcntl(m_socket, F_GETFL);
	const int wanted = blocking ? (flags & ~O_NONBLOCK) : (flags | O_NONBLOCK);
	if (flags < 0 || (wanted != flags && ::fcntl(m_socket, F_SETFL, wanted) != 0)) {
		m_blockingMode = -1;
		XLOG_ERROR(loggers::socket(), L"Error setting socket blocking mode: " << socketErrorText(errno));
		return false;
	}
	m_statusFlags = wanted;
	m_blockingMode = mode;
	return true;
}

void CBlockingSocket::releaseSSL() {
	if (m_ssl) {
		SSL_set_info_callback(m_ssl.get(), nullptr);
		SSL_set_app_data(m_ssl.get(), nullptr);
	}
}

bool CBlockingSocket::Close() {
	releaseSSL();
	SecureShutdown(false);
	m_blockingMode = -1;
	const bool closed = CBaseSocket::Close();
	m_ssl.reset();
	m_secured = false;
	return closed;
}

void CBlockingSocket::setHostname(const std::wstring& host) { m_hostname = convert::WideToMb(host, CP_ACP); }

int CBlockingSocket::Connect(const wchar_t* address, unsigned port) {
	if (m_hostname.empty() && address != nullptr)
		setHostname(address);
	return CBaseSocket::Connect(address, port);
}

int CBlockingSocket::ConnectByName(const std::wstring& host, unsigned port) {
	if (m_hostname.empty())
		setHostname(host);
	return CBaseSocket::ConnectByName(host, port);
}

int CBlockingSocket::Receive(char* buffer, std::size_t length) {
	if (!m_secured || !m_ssl)
		return CBaseSocket::Receive(buffer, length);
	const int count = log4cxx::checked_cast_logger(&loggers::socket, "nBufLen").narrow<int>(length);
	return SSL_read(m_ssl.get(), buffer, std::max(count, 0));
}

int CBlockingSocket::Send(const char* data, std::size_t length) {
	if (!m_secured || !m_ssl)
		return CBaseSocket::Send(data, length);
	const int count = log4cxx::checked_cast_logger(&loggers::socket, "nBufLen").narrow<int>(length);
	if (count <= 0)
		return 0;
	const int written = SSL_write(m_ssl.get(), data, count);
	if (written > 0)
		return written;
	const int error = SSL_get_error(m_ssl.get(), written);
	ERR_clear_error();
	// Only a pause of the link may be retried; a closed or failed link is
	// an error, so a sender never loops on it.
	errno = (error == SSL_ERROR_WANT_READ || error == SSL_ERROR_WANT_WRITE) ? EAGAIN : EPIPE;
	return SOCKET_ERROR;
}

std::pair<bool, bool> CBlockingSocket::reportViolation(const std::wstring& /*reason*/) { return {false, false}; }

openssl_unique_ptr<SSL> CBlockingSocket::newSSL() {
	if (!m_context)
		return {};
	openssl_unique_ptr<SSL> ssl(SSL_new(m_context.get()));
	if (!ssl)
		return {};
	SSL_set_app_data(ssl.get(), this);
	SSL_set_info_callback(ssl.get(), &CBlockingSocket::SSL_callback_CBSHandshake);
	prepareTlsObject(ssl.get());
	return ssl;
}

void CBlockingSocket::prepareTlsObject(SSL* /*ssl*/) {}

void CBlockingSocket::SSL_callback_CBSHandshake(const SSL* ssl, int where, int ret) {
	SSL* connection = const_cast<SSL*>(ssl);
	auto* self = static_cast<CBlockingSocket*>(SSL_get_app_data(ssl));
	if (self == nullptr)
		return;
	if ((where & SSL_CB_HANDSHAKE_START) != 0) {
		++self->m_handshakeCount;
		if (self->m_handshakeCount >= 2) {
			const auto [reported, blocked] =
				self->reportViolation(L"Client attempted unauthenticated SSL renegotiation");
			(void)blocked;
			if (reported)
				XLOG_WARN(loggers::socket(), L"Denied and flagging client attempt for SSL renegotiation: "
				                              << self->m_handshakeCount);
			// Refused whether or not anyone took note: no connection may
			// renegotiate after its first handshake.
			SSL_set_options(connection, SSL_OP_NO_RENEGOTIATION);
			SSL_clear_mode(connection, SSL_MODE_AUTO_RETRY);
		}
	}
	if (where == SSL_CB_ACCEPT_EXIT && ret < 0 && self->m_sessionTimeout > 0) {
		if (SSL_SESSION* session = SSL_get_session(ssl))
			SSL_SESSION_set_timeout(session, self->m_sessionTimeout);
	}
}

bool CBlockingSocket::driveHandshake(int (*step)(SSL*), Concurrency::event* terminate, bool serverSide,
	std::wstring& failure) {
	const log4cxx::LoggerPtr logger = loggers::socket();
	const wchar_t* what = serverSide ? L"accept" : L"connect";
	if (!setBlocking(false))
		return false;
	const auto start = std::chrono::steady_clock::now();
	bool done = false;
	bool result = false;
	while (!done) {
		const int stepResult = step(m_ssl.get());
		if (stepResult == 1) {
			result = true;
			break;
		}
		const int error = SSL_get_error(m_ssl.get(), stepResult);
		if (stepResult > 0 || (error != SSL_ERROR_WANT_READ && error != SSL_ERROR_WANT_WRITE)) {
			failure = CSSLUtils::getSSLErrorString(error);
			if (serverSide)
				XLOG_ERROR(logger, L"SSL accept error: " << failure);
			break;
		}
		XLOG_TRACE(logger, L"SSL " << what
		                           << (error == SSL_ERROR_WANT_READ ? L" SSL_ERROR_WANT_READ" : L" SSL_ERROR_WANT_WRITE"));
		const short events = error == SSL_ERROR_WANT_WRITE ? POLLOUT : POLLIN;
		for (;;) {
			pollfd entry{m_socket, events, 0};
			const int ready = ::poll(&entry, 1, kWaitSliceMs);
			const int pollError = errno;
			if (std::chrono::steady_clock::now() - start > m_waitLimit) {
				failure = L"Timeout while waiting for SSL connection";
				XLOG_WARN(logger, failure);
				done = true;
			} else if (terminationRequested(terminate)) {
				failure = L"Terminate command received while waiting for SSL connection";
				XLOG_WARN(logger, failure);
				done = true;
			} else if (ready < 0 && pollError != EINTR) {
				failure = L"Socket error while waiting for SSL connection: " + socketErrorText(pollError);
				XLOG_ERROR(logger, failure);
				done = true;
			}
			if (done || ready > 0)
				break;
		}
	}
	ERR_clear_error();
	setBlocking(true);
	return result;
}

bool CBlockingSocket::secureAcceptWithTimeout(Concurrency::event& terminate) {
	std::wstring failure;
	m_secured = driveHandshake(&SSL_accept, &terminate, true, failure);
	return m_secured;
}

bool CBlockingSocket::oldSecureAccept(Concurrency::event& terminate) {
	const log4cxx::LoggerPtr logger = loggers::socket();
	// A blocking handshake, yet never longer than the wait limit per step.
	const ScopedIoTimeout timeout(m_socket, m_waitLimit);
	int result = SSL_accept(m_ssl.get());
	for (int retries = 0; result != 1 && retries < 2; ++retries) {
		const int error = SSL_get_error(m_ssl.get(), result);
		if (result > 0 || (error != SSL_ERROR_WANT_READ && error != SSL_ERROR_WANT_WRITE))
			break;
		if (terminationRequested(&terminate)) {
			XLOG_WARN(logger, L"Terminate command received while waiting for SSL connection");
			break;
		}
		result = SSL_accept(m_ssl.get());
	}
	if (result != 1) {
		XLOG_ERROR(logger, L"SSL accept error: " << CSSLUtils::getSSLErrorString(SSL_get_error(m_ssl.get(), result)));
		ERR_clear_error();
	}
	return result == 1;
}

bool CBlockingSocket::prepareSSL(std::wstring& error) {
	m_ssl = newSSL();
	if (!m_ssl) {
		error = L"Unable to allocate SSL context";
		return false;
	}
	if ((SSL_set_mode(m_ssl.get(), SSL_MODE_AUTO_RETRY) & SSL_MODE_AUTO_RETRY) == 0) {
		error = L"SSL_set_mode error";
		return false;
	}
	return true;
}

std::tuple<bool, std::wstring> CBlockingSocket::SecureAccept(Concurrency::event& terminate,
	std::unique_ptr<CCertSubject>* subject, bool noTickets) {
	const log4cxx::LoggerPtr logger = loggers::socket();
	m_secured = false;
	if (!m_context)
		m_context = getServerSslContext();
	std::wstring error;
	if (!prepareSSL(error)) {
		XLOG_ERROR(logger, error);
		return {false, std::wstring()};
	}
	if (noTickets && SSL_set_num_tickets(m_ssl.get(), 0) != 1) {
		XLOG_ERROR(logger, L"Unable to manage session resumption tickets");
		return {false, std::wstring()};
	}
	if (SSL_set_fd(m_ssl.get(), m_socket) != 1) {
		XLOG_ERROR(logger, L"SSL_set_fd error: " << CSSLUtils::getErrorString(ERR_get_error()));
		ERR_clear_error();
		return {false, std::wstring()};
	}
	const bool accepted = getUseOldSecureAccept() ? oldSecureAccept(terminate) : secureAcceptWithTimeout(terminate);
	if (!accepted) {
		XLOG_DEBUG(logger, L"New SSL Accept failed");
		m_secured = false;
		return {false, std::wstring()};
	}
	std::wstring description;
	if (const std::optional<std::string> cipher = getCipherDescription()) {
		description = convert::Utf8ToWide(*cipher);
		XLOG_CONNECT(logger, L"SSL connection using " << description << L" encryption");
	}
	logClientCertificate(subject);
	m_secured = true;
	return {true, description};
}

void CBlockingSocket::logClientCertificate(std::unique_ptr<CCertSubject>* subject) {
	const log4cxx::LoggerPtr logger = loggers::socket();
	const openssl_unique_ptr<X509> certificate(SSL_get1_peer_certificate(m_ssl.get()));
	if (!certificate) {
		XLOG_DEBUG(logger, L"Client does not have a certificate");
		return;
	}
	const X509_NAME* name = X509_get_subject_name(certificate.get());
	if (name == nullptr)
		return;
	if (subject != nullptr) {
		*subject = std::make_unique<CCertSubject>();
		if (!(*subject)->setSubjectFromX509Name(name))
			XLOG_DEBUG(logger, L"Unable to retrieve subject name");
	}
	XLOG_CONNECT(logger, L"Client Certificate Subject: " << nameText(name));
	XLOG_DEBUG(logger, L"Client Certificate Issuer: " << nameText(X509_get_issuer_name(certificate.get())));
}

bool CBlockingSocket::SecureConnect(std::wstring& error) {
	const log4cxx::LoggerPtr logger = loggers::socket();
	m_secured = false;
	if (!m_context)
		m_context = getSharedClientSslContext();
	if (!prepareSSL(error))
		return false;
	if (SSL_set_fd(m_ssl.get(), m_socket) != 1) {
		error = L"SSL_set_fd error: " + CSSLUtils::getSSLErrorString(SSL_ERROR_SSL);
		ERR_clear_error();
		return false;
	}
	setupServerNameIndication();
	if (!setupHostnameVerification()) {
		XLOG_ERROR(logger, L"Unable to initialize hostname validation");
		return false;
	}

	// The handshake must finish: a connection whose handshake is still
	// under way is no secured connection.
	std::wstring failure;
	if (!driveHandshake(&SSL_connect, nullptr, false, failure)) {
		const long verifyResult = SSL_get_verify_result(m_ssl.get());
		error = L"SSL_connect Error: " + failure;
		if (verifyResult != X509_V_OK)
			error += L" " + convert::Utf8ToWide(X509_verify_cert_error_string(verifyResult));
		if (verifyResult == X509_V_ERR_HOSTNAME_MISMATCH || verifyResult == X509_V_ERR_IP_ADDRESS_MISMATCH)
			error += L" Expected hostname: " + convert::Utf8ToWide(m_hostname);
		return false;
	}
	m_secured = true;
	if (const std::optional<std::string> cipher = getCipherDescription())
		XLOG_CONNECT(logger, L"SSL connection using " << convert::Utf8ToWide(*cipher) << L" encryption");
	return true;
}

bool CBlockingSocket::setupServerNameIndication() {
	// A server name is a host name; an address literal is never sent as one.
	if (m_hostname.empty() || isAddressLiteral(m_hostname))
		return true;
	if (SSL_set_tlsext_host_name(m_ssl.get(), m_hostname.c_str()) != 1) {
		XLOG_WARN(loggers::socket(), L"Unable to set SNI servername");
		ERR_clear_error();
		return false;
	}
	return true;
}

bool CBlockingSocket::setupHostnameVerification() {
	if ((SSL_CTX_get_verify_mode(m_context.get()) & SSL_VERIFY_PEER) == 0)
		return true;
	if (m_hostname.empty()) {
		XLOG_ERROR(loggers::socket(), L"Peer verification enabled, but no hostname is available to verify");
		return false;
	}
	X509_VERIFY_PARAM* param = SSL_get0_param(m_ssl.get());
	X509_VERIFY_PARAM_set_hostflags(param, 0);
	const bool set = isAddressLiteral(m_hostname) ? X509_VERIFY_PARAM_set1_ip_asc(param, m_hostname.c_str()) == 1
	                                              : X509_VERIFY_PARAM_set1_host(param, m_hostname.c_str(), 0) == 1;
	if (!set) {
		XLOG_ERROR(loggers::socket(), L"Failed to set hostname verification parameters");
		ERR_clear_error();
		return false;
	}
	return true;
}

std::optional<std::string> CBlockingSocket::getCipherDescription() const {
	if (!m_ssl)
		return std::nullopt;
	const SSL_CIPHER* cipher = SSL_get_current_cipher(m_ssl.get());
	if (cipher == nullptr)
		return std::nullopt;
	const char* version = versionName(SSL_version(m_ssl.get()));
	if (version == nullptr)
		version = SSL_CIPHER_get_version(cipher);
	char text[kCipherTextCapacity];
	std::snprintf(text, sizeof text, "%s (%s), %i bit", version, SSL_CIPHER_get_name(cipher),
		SSL_CIPHER_get_bits(cipher, nullptr));
	return std::string(text);
}

bool CBlockingSocket::AcceptWithTimeout(CBlockingSocket& target, Concurrency::event& terminate) {
	const log4cxx::LoggerPtr logger = loggers::socket();
	const auto start = std::chrono::steady_clock::now();
	for (;;) {
		pollfd entry{m_socket, POLLIN, 0};
		const int ready = ::poll(&entry, 1, kWaitSliceMs);
		const int pollError = errno;
		if (std::chrono::steady_clock::now() - start > m_waitLimit) {
			XLOG_WARN(logger, L"Timeout while waiting for connection");
			return false;
		}
		if (ready < 0 && pollError != EINTR) {
			XLOG_ERROR(logger, L"Socket error while waiting for connection: " << socketErrorText(pollError));
			return false;
		}
		if (terminationRequested(&terminate)) {
			XLOG_WARN(logger, L"Terminate command received while waiting for connection");
			return false;
		}
		if (ready > 0) {
			const SOCKET s = ::accept4(m_socket, nullptr, nullptr, SOCK_CLOEXEC);
			if (s == INVALID_SOCKET) {
				XLOG_ERROR(logger, L"Unable to accept connection: " << socketErrorText(errno));
				return false;
			}
			return target.Attach(s) == 1;
		}
	}
}

int CBlockingSocket::SecureShutdown(bool waitForPeer) {
	if (m_connected == 0 || !m_secured || !m_ssl)
		return 1;
	int result = SSL_shutdown(m_ssl.get());
	if (result == 0) {
		if (waitForPeer) {
			// The peer's notification is awaited no longer than the wait limit.
			const ScopedIoTimeout timeout(m_socket, m_waitLimit);
			result = SSL_shutdown(m_ssl.get());
		} else {
			XLOG_DEBUG(loggers::socket(), L"The SSL shutdown is not yet finished but second shutdown request was not issued");
		}
	}
	if (result < 0) {
		XLOG_ERROR(loggers::socket(),
			L"Unable to shutdown SSL connection: " << CSSLUtils::getSSLErrorString(SSL_get_error(m_ssl.get(), result)));
		ERR_clear_error();
	}
	m_secured = false;
	return result == 1 ? 1 : 0;
}

bool CBlockingSocket::Shutdown(int how) {
	if (m_connected == 0)
		return true;
	// Without waiting for the peer the TLS shutdown only sends the close
	// notification and reports itself unfinished; the TCP side is shut down
	// whatever it reports, or the peer would never see the end of the data.
	const bool tlsComplete = SecureShutdown(false) != 0;
	const bool tcpDone = ::shutdown(m_socket, how) == 0;
	return tlsComplete && tcpDone;
}

void CBlockingSocket::Abort() {
	if (m_socket != INVALID_SOCKET) {
		const linger reset{1, 0};
		::setsockopt(m_socket, SOL_SOCKET, SO_LINGER, &reset, sizeof reset);
	}
	if (m_ssl)
		SSL_set_quiet_shutdown(m_ssl.get(), 1);
	Close();
}

bool CBlockingSocket::isSessionReused() const { return m_ssl && SSL_session_reused(m_ssl.get()) == 1; }

std::vector<std::uint8_t> CBlockingSocket::getMasterKey(const SSL_SESSION* session) {
	std::vector<std::uint8_t> key(kMasterKeyLength);
	const std::size_t length = session != nullptr ? SSL_SESSION_get_master_key(session, key.data(), key.size()) : 0;
	key.resize(length);
	return key;
}

bool CBlockingSocket::hasSameSession(const CBlockingSocket& other) const {
	if (!m_ssl || !other.m_ssl)
		return false;
	const SSL_SESSION* mine = SSL_get_session(m_ssl.get());
	const SSL_SESSION* theirs = SSL_get_session(other.m_ssl.get());
	if (mine == nullptr || theirs == nullptr)
		return false;
	const std::vector<std::uint8_t> myKey = getMasterKey(mine);
	return !myKey.empty() && myKey == getMasterKey(theirs);
}

bool CBlockingSocket::applySessionTimeout() {
	if (!m_ssl)
		return false;
	SSL_SESSION* session = SSL_get_session(m_ssl.get());
	return session != nullptr && SSL_SESSION_set_timeout(session, m_sessionTimeout) == 1;
}
