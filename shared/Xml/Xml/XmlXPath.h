#pragma once
// XPath 1.0 selection over a libxml2 document, with the document's selection
// namespaces declared. Used only inside shared/Xml.

#include "shared/Xml/Xml/XmlDocState.h"

#include <string>
#include <vector>

namespace RkXml::detail {

// The nodes the expression selects with the node as context, in document
// order. Throws CXmlError with libxml2's message when the expression is
// refused or gives no node-set.
std::vector<xmlNodePtr> selectNodes(const DocState& state, xmlNodePtr context, const std::wstring& expression);

} // namespace RkXml::detail
