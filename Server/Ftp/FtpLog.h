#pragma once
// The logger of FTP sessions.

#include "shared/Common/xlogger.h"

// Looked up once: loggers live as long as the process, whatever the
// logging configuration does, and every command line logs.
inline const log4cxx::LoggerPtr& ftpLogger()
{
	static const log4cxx::LoggerPtr logger = log4cxx::XLogger::getLogger(L"server.user.ftp");
	return logger;
}
