#include "Server/Ftp/DataConnection.h"

#include "Server/Ftp/FtpUser.h"
#include "platform/Concurrency.h"
#include "shared/Common/CharConvert.h"
#include "shared/Common/xlogger.h"
#include "shared/Net/AddrInfo.h"
#include "shared/Net/SocketError.h"
#include "shared/Security/TlsSessionBinding.h"

#include <sys/socket.h>

#include <cerrno>
#include <chrono>
#include <string>

namespace {

log4cxx::LoggerPtr socketLogger()
{
	return log4cxx::XLogger::getLogger(L"socket");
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

	const int error = connectWithDeadline(m_socket, list->ai_addr, list->ai_addrlen,
		std::chrono::steady_clock::now() + kDefaultWaitLimit, &terminate);
	if (error != 0) {
		XLOG_DEBUG(socketLogger(), L"Connect failed: " << socketErrorText(error));
		Close();
		errno = error;
		return 0;
	}
	m_connected = 1;
	return 1;
}
