#pragma once
// The logger of every XML wrapper failure. Used only inside shared/Xml.

#include "shared/Common/xlogger.h"
#include "shared/Xml/Xml/XmlTexts.h"

namespace RkXml::detail {

inline log4cxx::LoggerPtr xmlLogger() { return log4cxx::XLogger::getLogger(kXmlLogger); }

} // namespace RkXml::detail
