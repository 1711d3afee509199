#include "Server/FtpUser.h"

#include "shared/Common/xlogger.h"

#include <cstring>

CFtpUser::CFtpUser(IClientServices* clientServices) : m_clientServices(clientServices) {}

void CFtpUser::reset()
{
	resetState();
}

int CFtpUser::Start(std::int32_t listenerId)
{
	const log4cxx::LoggerPtr logger = log4cxx::XLogger::getLogger(L"server");
	XLOG_DEBUG(logger, L"FTP session started on listener " << listenerId);
	if (m_options.implicitTls && !startTls()) {
		XLOG_DEBUG(logger, L"FTP session ended: the TLS handshake failed");
		closeGracefully();
		return 0;
	}
	if (!waitForWritable(kGreeting, std::strlen(kGreeting), getTerminateEvent())) {
		closeGracefully();
		return 0;
	}
	DispatchEvents();
	closeGracefully();
	XLOG_DEBUG(logger, L"FTP session ended");
	return 0;
}

bool CFtpUser::ReceiveData()
{
	char buffer[4096];
	return Receive(buffer, sizeof buffer) > 0;
}
