#pragma once
// One libxml2 document shared by the CXml that made it and every node or
// node list taken from it: the last of them to go frees the document. Nodes
// taken out of the tree (detached, removed, created but not yet placed) stay
// alive here too, so a wrapper that still holds one never dangles.
// Used only inside shared/Xml.

#include "shared/Xml/Xml/XmlLibrary.h"

#include <map>
#include <memory>
#include <set>
#include <string>

namespace RkXml::detail {

class DocState {
public:
    explicit DocState(XmlDocPtr document);
    ~DocState();
    DocState(const DocState&) = delete;
    DocState& operator=(const DocState&) = delete;

    xmlDocPtr Document() const noexcept { return m_document; }

    // Takes over the node memory of a node outside the tree (no parent). It
    // is freed with the document unless it has been placed somewhere by then.
    void Adopt(xmlNodePtr node);

    // Namespace prefixes usable in XPath expressions over this document,
    // prefix to URI.
    const std::map<std::wstring, std::wstring>& SelectionNamespaces() const noexcept { return m_namespaces; }
    void SetSelectionNamespaces(std::map<std::wstring, std::wstring> namespaces) {
        m_namespaces = std::move(namespaces);
    }

private:
    xmlDocPtr m_document;
    std::set<xmlNodePtr> m_outsideTree;
    std::map<std::wstring, std::wstring> m_namespaces;
};

using DocStatePtr = std::shared_ptr<DocState>;

} // namespace RkXml::detail
