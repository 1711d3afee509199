#pragma once
// The loggers that units of many folders write to, by their names in the
// logging configurations. A unit with a logger of its own names it where it
// uses it.

#include "shared/Common/xlogger.h"

namespace loggers
{

inline log4cxx::LoggerPtr server()
{
	return log4cxx::XLogger::getLogger(L"server");
}

// The parent of the loggers of every protocol's sessions.
inline log4cxx::LoggerPtr user()
{
	return log4cxx::XLogger::getLogger(L"server.user");
}

inline log4cxx::LoggerPtr socket()
{
	return log4cxx::XLogger::getLogger(L"socket");
}

inline log4cxx::LoggerPtr ssl()
{
	return log4cxx::XLogger::getLogger(L"ssl");
}

inline log4cxx::LoggerPtr ssh()
{
	return log4cxx::XLogger::getLogger(L"ssh");
}

} // namespace loggers
