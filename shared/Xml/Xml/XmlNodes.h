#pragma once
// A list of nodes of one document: the element children of a node or the
// nodes an XPath expression selected, fixed when the list is made.

#include "shared/Xml/Xml/XmlNode.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace RkXml {

class CXmlNodes {
public:
    // A wrapper holding no list (a failed selection).
    CXmlNodes() = default;
    CXmlNodes(std::shared_ptr<detail::DocState> document, std::vector<_xmlNode*> nodes);

    // The number of nodes; -1 (logged) when the wrapper holds no list, so a
    // loop `index < GetCount()` does not run.
    long GetCount();
    // The node at the index; a wrapper holding no node for an index outside
    // the list. Not caught here: throws CXmlError when the wrapper holds no
    // list, so pass only a list whose GetCount() is not -1.
    CXmlNodePtr GetItem(long index);
    // The first node whose qualified name equals the name exactly.
    CXmlNodePtr GetItem(const wchar_t* name);

private:
    std::shared_ptr<detail::DocState> m_document;
    std::optional<std::vector<_xmlNode*>> m_nodes;
};

} // namespace RkXml
