#include "shared/Net/Acceptor.h"

#include "shared/Common/Loggers.h"
#include "shared/Common/xlogger.h"
#include "shared/Net/ServiceHandler.h"
#include "shared/Net/SocketError.h"

#include <fcntl.h>
#include <unistd.h>
#include <sys/socket.h>

#include <cerrno>

CAcceptor::CAcceptor(std::shared_ptr<CServiceHandler> handler, unsigned listenerId)
	: m_handler(std::move(handler)), m_listenerId(listenerId)
{
}

CAcceptor::~CAcceptor()
{
	m_handler.reset();
	Close();
}

bool CAcceptor::Create(const CConnectionEndpoint& endpoint)
{
	const int created = endpoint.address.empty()
		? CreateSocket(static_cast<unsigned>(endpoint.port), nullptr, AF_INET, SOCK_STREAM, IPPROTO_TCP, true, false)
		: CreateSocket(endpoint, true, false);
	if (created == 0)
		return false;
	// The reactor accepts only after readiness, but a connection that goes
	// away in between must not block the listener thread.
	const int flags = ::fcntl(m_socket, F_GETFL);
	if (flags >= 0)
		::fcntl(m_socket, F_SETFL, flags | O_NONBLOCK);
	if (endpoint.socketType != SOCK_STREAM)
		return true;
	return Listen(kListenBacklog);
}

void CAcceptor::tuneAcceptedSocket(SOCKET accepted)
{
	setNoDelay(accepted);
	// The sizes go on the connection itself, so a changed setting holds from
	// the next connection on (a listening socket passes on only what it
	// held when a connection arrived).
	const std::int32_t receive = getReceiveBufferSize();
	if (receive > 0)
		::setsockopt(accepted, SOL_SOCKET, SO_RCVBUF, &receive, sizeof receive);
	const std::int32_t send = getSendBufferSize();
	if (send > 0)
		::setsockopt(accepted, SOL_SOCKET, SO_SNDBUF, &send, sizeof send);
}

SOCKET CAcceptor::accept(int error)
{
	const log4cxx::LoggerPtr logger = loggers::socket();
	if (error != 0) {
		XLOG_CONNECT(logger, L"Accept error: " << socketErrorText(error));
		return INVALID_SOCKET;
	}
	XLOG_DEBUG(logger, L"Accepting socket connection in acceptor");
	const SOCKET accepted = Accept();
	if (accepted == INVALID_SOCKET) {
		XLOG_CONNECT(logger, L"Accept error: " << socketErrorText(errno));
		return INVALID_SOCKET;
	}
	tuneAcceptedSocket(accepted);
	XLOG_DEBUG(logger, L"Socket connection accepted");
	return accepted;
}

void CAcceptor::OnAccept(int error)
{
	const SOCKET accepted = accept(error);
	if (accepted == INVALID_SOCKET)
		return;
	if (m_handler)
		m_handler->open(accepted, 0);
	else
		::close(accepted);
}

void CAcceptor::OnClose(int error)
{
	if (error != 0)
		XLOG_TRACE(loggers::socket(), L"Error closing acceptor : " << socketErrorText(error));
	Close();
	m_connected = 0;
}

void CAcceptor::OnReceive(int error)
{
	if (m_handler)
		m_handler->onListenerRead(m_socket, error, this);
}

void CAcceptor::OnAddressListChanged(int)
{
	XLOG_SYSTEM(loggers::socket(), L"New address detected");
}
