#include "shared/Xml/Xml/XmlNodes.h"

#include "shared/Xml/Xml/XmlDocState.h"
#include "shared/Xml/Xml/XmlLog.h"
#include "shared/Xml/Xml/XmlTree.h"

#include <utility>

namespace RkXml {

using detail::xmlLogger;

CXmlNodes::CXmlNodes(std::shared_ptr<detail::DocState> document, std::vector<_xmlNode*> nodes)
    : m_document(std::move(document)), m_nodes(std::move(nodes)) {}

long CXmlNodes::GetCount() {
    if (!m_nodes) {
        XLOG_ERROR(xmlLogger(), L"CXmlNodes::GetCount failed: " << CXmlError(kResultPointer).Description());
        return -1;
    }
    return static_cast<long>(m_nodes->size());
}

CXmlNodePtr CXmlNodes::GetItem(long index) {
    if (!m_nodes)
        throw CXmlError(kResultPointer);
    if (index < 0 || static_cast<unsigned long>(index) >= m_nodes->size())
        return std::make_shared<CXmlNode>();
    return std::make_shared<CXmlNode>(m_document, (*m_nodes)[static_cast<std::size_t>(index)]);
}

CXmlNodePtr CXmlNodes::GetItem(const wchar_t* name) {
    try {
        if (!m_nodes || !name)
            throw CXmlError(kResultPointer);
        for (_xmlNode* node : *m_nodes)
            if (detail::nodeName(node) == name)
                return std::make_shared<CXmlNode>(m_document, node);
        return std::make_shared<CXmlNode>();
    } catch (const CXmlError& e) {
        XLOG_ERROR(xmlLogger(), L"CXmlNodes::GetItem failed: " << e.Description());
        return std::make_shared<CXmlNode>();
    }
}

} // namespace RkXml
