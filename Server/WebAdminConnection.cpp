#include "Server/WebAdminConnection.h"

CWebAdminConnection::CWebAdminConnection(IClientServices* clientServices, CWebAdminRouter& router)
	: m_clientServices(clientServices), m_router(router)
{
	m_buffer.reserve(kReservedBuffer);
}

int CWebAdminConnection::Start(std::int32_t listenerId)
{
	return runWebStandInSession(*this, m_flags.secure, L"Web administration", listenerId);
}

bool CWebAdminConnection::ReceiveData()
{
	char buffer[4096];
	return Receive(buffer, sizeof buffer) > 0;
}
