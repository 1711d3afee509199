#include "Server/DataConnection.h"

#include "Server/FtpUser.h"
#include "platform/Concurrency.h"
#include "shared/Common/CharConvert.h"
#include "shared/Common/xlogger.h"
#include "shared/Net/AddrInfo.h"
#include "shared/Net/SocketError.h"
#include "shared/Security/TlsSessionBinding.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <string>

namespace {

log4cxx::LoggerPtr socketLogger()
{
	return log4cxx::XLogger::getLogger(L"socket");
}

bool setNonBlocking(SOCKET s, bool on)
{
	const int flags = ::fcntl(s, F_GETFL);
	if (flags < 0)
		return false;
	const int wanted = on ? (flags | O_NONBLOCK) : (flags & ~O_NONBLOCK);
	return wanted == flags || ::fcntl(s, F_SETFL, wanted) == 0;
}

// Waits for a non-blocking connect on s to finish: 0 on success, else the
// errno of the failure (ETIMEDOUT at the deadline, ECANCELED on terminate).
int finishConnect(SOCKET s, std::chrono::steady_clock::time_point deadline, Concurrency::event& terminate)
{
	for (;;) {
		if (terminate.wait(0) == 0)
			return ECANCELED;
		const auto left =
			std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
		if (left.count() <= 0)
			return ETIMEDOUT;
		pollfd entry{s, POLLOUT, 0};
		const int slice = static_cast<int>(std::min<long long>(left.count(), CBlockingSocket::kWaitSliceMs));
		const int ready = ::poll(&entry, 1, slice);
		if (ready < 0) {
			if (errno == EINTR)
				continue;
			return errno;
		}
		if (ready == 0)
			continue;
		int error = 0;
		socklen_t length = sizeof error;
		if (::getsockopt(s, SOL_SOCKET, SO_ERROR, &error, &length) != 0)
			return errno;
		return error;
	}
}

} // namespace

CDataConnection::CDataConnection(CFtpUser& owner) : m_owner(owner) {}

CDataConnection::~CDataConnection() = default;

std::pair<bool, bool> CDataConnection::reportViolation(const std::wstring& reason)
{
	return m_owner.reportViolation(reason);
}

void CDataConnection::prepareTlsObject(SSL* ssl)
{
	if (!tlsbinding::setConnectionToken(ssl, m_owner.getTlsBindingToken()))
		XLOG_ERROR(socketLogger(), L"Unable to bind the data connection to the control connection's TLS session");
}

int CDataConnection::ConnectUntil(const std::wstring& address, unsigned port, Concurrency::event& terminate)
{
	if (m_connected != 0) {
		errno = EISCONN;
		return 0;
	}
	if (m_socket == INVALID_SOCKET) {
		errno = ENOTSOCK;
		return 0;
	}
	addrinfo hints{};
	hints.ai_family = AF_UNSPEC;
	hints.ai_socktype = SOCK_STREAM;
	hints.ai_protocol = IPPROTO_TCP;
	hints.ai_flags = AI_NUMERICHOST | AI_NUMERICSERV;
	AddrInfoPtr list;
	int savedErrno = 0;
	const int lookup =
		lookupAddresses(convert::WideToUtf8(address), std::to_string(port), hints, list, &savedErrno);
	if (lookup != 0) {
		XLOG_DEBUG(socketLogger(), L"Connect - getaddrinfo failed: " << lookupErrorText(lookup, savedErrno));
		Close();
		errno = lookup == EAI_SYSTEM ? savedErrno : EHOSTUNREACH;
		return 0;
	}

	int error = 0;
	if (!setNonBlocking(m_socket, true)) {
		error = errno;
	} else if (::connect(m_socket, list->ai_addr, list->ai_addrlen) != 0) {
		error = errno == EINPROGRESS
			? finishConnect(m_socket, std::chrono::steady_clock::now() + kDefaultWaitLimit, terminate)
			: errno;
	}
	if (error == 0 && !setNonBlocking(m_socket, false))
		error = errno;
	if (error != 0) {
		XLOG_DEBUG(socketLogger(), L"Connect failed: " << socketErrorText(error));
		Close();
		errno = error;
		return 0;
	}
	m_connected = 1;
	return 1;
}
