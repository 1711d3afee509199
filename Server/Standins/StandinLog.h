#pragma once
// The one log line of a stand-in service: which service, which operation,
// and that nothing was done. Written at DEBUG on the logger "server".

#include "shared/Common/xlogger.h"

namespace standin {

inline void logCall(const wchar_t* service, const wchar_t* operation)
{
    static const log4cxx::LoggerPtr logger = log4cxx::XLogger::getLogger(L"server");
    XLOG_DEBUG(logger, service << L"::" << operation << L": stand-in, nothing done");
}

} // namespace standin
