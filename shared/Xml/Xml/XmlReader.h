#pragma once
// Parsing XML files and texts into libxml2 documents, safely: no network
// access, no external entity or DTD is fetched, no entity is expanded, and a
// document type declaration is refused. Used only inside shared/Xml.

#include "shared/Xml/Xml/XmlLibrary.h"

#include <string>

namespace RkXml::detail {

struct ParseOutcome {
    XmlDocPtr document;   // null when the input was refused
    std::wstring error;   // why it was refused
    bool outOfMemory = false;
};

// Reads the file at the (UTF-8) path; its encoding comes from its byte-order
// mark or declaration.
ParseOutcome parseFile(const std::string& path);

// Parses UTF-8 text; an encoding the text declares is ignored.
ParseOutcome parseText(const std::string& utf8);

} // namespace RkXml::detail
