#include "shared/Net/UserConnection.h"

#include "shared/Common/Log.h"
#include "shared/Common/xlogger.h"
#include "shared/Net/SocketError.h"
#include "shared/Security/CertSubject.h"

#include <netdb.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/time.h>

#include <cerrno>
#include <chrono>
#include <cwctype>
#include <limits>

namespace {

log4cxx::LoggerPtr userLogger() { return log4cxx::XLogger::getLogger(L"server.user"); }

constexpr wchar_t kComplete[] = L"Complete";
constexpr wchar_t kInProgress[] = L"In Progress";

// The local end of a connected socket as an address, numerically.
bool readLocalAddress(SOCKET s, CIPAddress& address)
{
	sockaddr_storage storage{};
	socklen_t length = sizeof storage;
	if (::getsockname(s, reinterpret_cast<sockaddr*>(&storage), &length) != 0)
		return false;
	char text[NI_MAXHOST];
	if (::getnameinfo(reinterpret_cast<sockaddr*>(&storage), length, text, sizeof text, nullptr, 0, NI_NUMERICHOST) != 0)
		return false;
	return address.setAddress(text);
}

} // namespace

CUserConnection::CUserConnection() = default;

CUserConnection::~CUserConnection() = default;

std::int64_t CUserConnection::now()
{
	return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count();
}

int CUserConnection::Attach(SOCKET s)
{
	const int result = CBlockingSocket::Attach(s);
	CIPAddress peer;
	unsigned port = 0;
	const bool havePeer = getPeerAddress(peer, port);
	CIPAddress local;
	const bool haveLocal = readLocalAddress(m_socket, local);
	Concurrency::reader_writer_lock::scoped_lock lock(m_lock);
	if (havePeer) {
		m_meta.setClientIp(peer);
		m_meta.setClientPort(port);
	}
	if (haveLocal)
		m_meta.setLocalIp(local);
	return result;
}

bool CUserConnection::onConnectionStart()
{
	const std::int64_t started = clockNow();
	m_startTime.store(started);
	m_lastActivity.store(started);
	return true;
}

void CUserConnection::logoff() {}

bool CUserConnection::onIdle()
{
	return true;
}

bool CUserConnection::signalTermination()
{
	m_terminate.set();
	return true;
}

void CUserConnection::resetState()
{
	{
		Concurrency::reader_writer_lock::scoped_lock lock(m_lock);
		m_meta.reset();
	}
	m_securityState.store(0);
	m_protocolCounter.store(0);
	m_terminate.reset();
}

std::pair<CIPAddress, std::uint32_t> CUserConnection::getConnectionInfo() const
{
	Concurrency::reader_writer_lock::scoped_lock_read lock(m_lock);
	return {m_meta.getClientIp(), m_meta.getClientPort()};
}

CConnectionMeta CUserConnection::getMeta() const
{
	Concurrency::reader_writer_lock::scoped_lock_read lock(m_lock);
	return m_meta;
}

std::uint32_t CUserConnection::getConnectionId() const
{
	Concurrency::reader_writer_lock::scoped_lock_read lock(m_lock);
	return m_meta.getConnectionId();
}

void CUserConnection::setConnectionId(std::uint32_t id)
{
	Concurrency::reader_writer_lock::scoped_lock lock(m_lock);
	m_meta.setConnectionId(id);
}

void CUserConnection::setCommand(const std::wstring& command, std::int32_t state)
{
	Concurrency::reader_writer_lock::scoped_lock lock(m_lock);
	m_meta.setCommand(command);
	m_meta.setCommandState(state);
}

void CUserConnection::setCommand(const std::wstring& command, std::int32_t state, const std::wstring& clientText)
{
	Concurrency::reader_writer_lock::scoped_lock lock(m_lock);
	m_meta.setCommand(command);
	m_meta.setCommandState(state);
	m_meta.setClientText(clientText);
}

void CUserConnection::setProtocol(std::uint32_t listenerType)
{
	Concurrency::reader_writer_lock::scoped_lock lock(m_lock);
	m_meta.setProtocol(listenerType);
}

bool CUserConnection::startTls()
{
	std::unique_ptr<CCertSubject> subject;
	auto [accepted, description] = SecureAccept(m_terminate, &subject);
	{
		Concurrency::reader_writer_lock::scoped_lock lock(m_lock);
		m_meta.setTlsDescription(description);
	}
	if (accepted)
		m_tlsSubject = std::move(subject);
	return accepted;
}

bool CUserConnection::DispatchEvents()
{
	setBlocking(true);
	const timeval receiveTimeout{kReceiveTimeoutMs / 1000, (kReceiveTimeoutMs % 1000) * 1000};
	::setsockopt(m_socket, SOL_SOCKET, SO_RCVTIMEO, &receiveTimeout, sizeof receiveTimeout);

	// poll rather than select: a busy server holds descriptors above
	// FD_SETSIZE.
	for (;;) {
		// What the last input made the session log reaches the file before
		// the session waits again.
		CLog::flushHeldLines();
		pollfd entries[2]{{m_socket, POLLIN, 0}, {secondaryHandle(), POLLIN, 0}};
		const nfds_t watched = entries[1].fd >= 0 ? 2 : 1;
		const int ready = ::poll(entries, watched, kReceiveSliceMs);
		const int error = errno;
		if (isTerminating()) {
			Close();
			return true;
		}
		if (ready < 0) {
			if (error == EINTR)
				continue;
			XLOG_ERROR(userLogger(), L"Error in DispatchEvents: " << socketErrorText(error));
			return false;
		}
		if (ready > 0 && entries[0].revents != 0) {
			if (readsAreActivity())
				m_lastActivity.store(clockNow());
			if (!ReceiveData())
				return true;
		} else if (ready > 0) {
			onSecondaryReadable();
		} else if (!onIdle()) {
			return true;
		}
	}
}

void CUserConnection::closeGracefully()
{
	if (isConnected() && SecureShutdown(false) == 1)
		::shutdown(m_socket, SHUT_WR);
	Close();
}

CConnectedUser CUserConnection::toConnectedUser(std::int32_t listenerId)
{
	const CConnectionMeta meta = getMeta();
	CConnectedUser user;
	user.id = meta.getConnectionId();
	user.isSecure = isSecure();
	user.interfaceID = listenerId;
	user.userName = meta.getUser();
	user.authenticationSourceId = meta.getUserText(CConnectionMeta::AuthenticationSourceId);
	user.lastCommand = meta.getCommand();
	user.loginTime = getStartTime();
	user.commandProgress = meta.isCommandComplete() ? kComplete : kInProgress;
	user.client = meta.getClientText();
	user.connectionType = meta.getProtocol();
	user.ipAddr = meta.getClientIp();
	return user;
}

std::uint64_t getContentLength(const CaseInsensitiveMultimap& headers)
{
	const auto found = headers.find(L"Content-Length");
	if (found == headers.end())
		return 0;
	const std::wstring& text = found->second;
	if (text.empty() || text.size() > 20)
		return 0;
	std::uint64_t value = 0;
	for (const wchar_t c : text) {
		if (c < L'0' || c > L'9')
			return 0;
		const std::uint64_t digit = static_cast<std::uint64_t>(c - L'0');
		if (value > (std::numeric_limits<std::uint64_t>::max() - digit) / 10)
			return 0;
		value = value * 10 + digit;
	}
	return value;
}
