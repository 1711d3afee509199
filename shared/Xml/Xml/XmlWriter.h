#pragma once
// Serialisation of libxml2 documents and nodes to text in memory.
// Used only inside shared/Xml.

#include "shared/Xml/Xml/XmlLibrary.h"

#include <string>

namespace RkXml::detail {

// True when libxml2 can write text in the named encoding.
bool isKnownEncoding(const std::string& encoding);

// The whole document with its XML declaration. An empty encoding writes the
// document's own encoding (UTF-8 when it has none). Indenting puts each
// element on a line of its own. Throws CXmlError when libxml2 fails.
std::string serializeDocument(xmlDocPtr document, const std::string& encoding, bool indent);

// The node's markup with all its descendants, as UTF-8 text made wide.
std::wstring nodeMarkup(xmlNodePtr node);

} // namespace RkXml::detail
