#pragma once

// Logging for the fuzz targets: every level enabled, so that each log
// statement builds and escapes its text, and no appender, so that nothing
// is written.

#include "shared/Common/xlogger.h"

#include <log4cxx/logmanager.h>

namespace fuzzlogging {

inline bool logEverythingNowhere()
{
	log4cxx::LoggerPtr root = log4cxx::Logger::getRootLogger();
	root->removeAllAppenders();
	root->setLevel(log4cxx::Level::getAll());
	return true;
}

} // namespace fuzzlogging
