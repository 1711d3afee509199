#pragma once

// The receiver of the log lines of a callback appender.

#include "shared/Common/LogMessage.h"

// Called on the thread that logged each line, so implementations accept
// calls from many threads at once. The record lives for the call only.
class ILoggerListener
{
public:
	virtual ~ILoggerListener() = default;
	virtual void onLogMessage(CLogMessage& message) = 0;
};
