#pragma once
// The log lines of a stand-in service: which service, which operation,
// and that nothing was done, on the logger "server".

#include "shared/Common/xlogger.h"

namespace standin {

inline void logCall(const wchar_t* service, const wchar_t* operation)
{
    static const log4cxx::LoggerPtr logger = log4cxx::XLogger::getLogger(L"server");
    XLOG_DEBUG(logger, service << L"::" << operation << L": stand-in, nothing done");
}

// The WARN line of an operation whose service is not available yet: the
// caller asked for something that did not happen.
inline void warnUnavailable(const wchar_t* service, const wchar_t* operation)
{
    static const log4cxx::LoggerPtr logger = log4cxx::XLogger::getLogger(L"server");
    XLOG_WARN(logger, service << L" is not available yet: " << operation << L" did nothing");
}

} // namespace standin
