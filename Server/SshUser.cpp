#include "Server/SshUser.h"

#include "shared/Common/xlogger.h"

CSshUser::CSshUser(CSshSettings settings, CSSLUtils::SshHostKeyMap hostKeys, IClientServices* progressListener)
	: m_settings(std::move(settings)), m_hostKeys(std::move(hostKeys)), m_progressListener(progressListener)
{
}

int CSshUser::Start(std::int32_t listenerId)
{
	const log4cxx::LoggerPtr logger = log4cxx::XLogger::getLogger(L"server");
	XLOG_DEBUG(logger, L"SSH session started on listener " << listenerId);
	DispatchEvents();
	closeGracefully();
	XLOG_DEBUG(logger, L"SSH session ended");
	return 0;
}

bool CSshUser::ReceiveData()
{
	char buffer[4096];
	return Receive(buffer, sizeof buffer) > 0;
}
