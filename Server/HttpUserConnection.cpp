#include "Server/HttpUserConnection.h"

#include "shared/Common/xlogger.h"

int runWebStandInSession(CUserConnection& session, bool secure, const wchar_t* kind, std::int32_t listenerId)
{
	const log4cxx::LoggerPtr logger = log4cxx::XLogger::getLogger(L"http");
	XLOG_DEBUG(logger, kind << L" session started on listener " << listenerId);
	if (!secure || session.startTls())
		session.DispatchEvents();
	session.closeGracefully();
	XLOG_DEBUG(logger, kind << L" session ended");
	return 0;
}

CHttpUserConnection::CHttpUserConnection(IClientServices* clientServices, CHttpSessionManager& sessions)
	: m_clientServices(clientServices), m_sessions(sessions)
{
	m_buffer.reserve(kReservedBuffer);
}

int CHttpUserConnection::Start(std::int32_t listenerId)
{
	return runWebStandInSession(*this, m_flags.secure, L"HTTP", listenerId);
}

bool CHttpUserConnection::ReceiveData()
{
	char buffer[4096];
	return Receive(buffer, sizeof buffer) > 0;
}
