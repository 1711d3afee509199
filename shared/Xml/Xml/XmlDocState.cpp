#include "shared/Xml/Xml/XmlDocState.h"

#include <vector>

namespace RkXml::detail {

DocState::DocState(XmlDocPtr document) : m_document(document.release()) {}

DocState::~DocState() {
    // Decide first which nodes are still outside the tree: freeing one frees
    // its descendants, which may be in the set as well.
    std::vector<xmlNodePtr> loose;
    for (xmlNodePtr node : m_outsideTree)
        if (node->parent == nullptr)
            loose.push_back(node);
    // Node names may live in the document's dictionary: free them before it.
    for (xmlNodePtr node : loose)
        xmlFreeNode(node);
    xmlFreeDoc(m_document);
}

void DocState::Adopt(xmlNodePtr node) {
    if (node)
        m_outsideTree.insert(node);
}

} // namespace RkXml::detail
