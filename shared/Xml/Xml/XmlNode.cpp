#include "shared/Xml/Xml/XmlNode.h"

#include "shared/Xml/Xml/XmlDocState.h"
#include "shared/Xml/Xml/XmlLog.h"
#include "shared/Xml/Xml/XmlNodes.h"
#include "shared/Xml/Xml/XmlTree.h"
#include "shared/Xml/Xml/XmlWriter.h"
#include "shared/Xml/Xml/XmlXPath.h"

#include <utility>

namespace RkXml {

using detail::xmlLogger;

namespace {

void requireNode(const _xmlNode* node) {
    if (!node)
        throw CXmlError(kResultPointer);
}

bool isElement(const _xmlNode* node) { return node && node->type == XML_ELEMENT_NODE; }

} // namespace

CXmlNode::CXmlNode(std::shared_ptr<detail::DocState> document, _xmlNode* node)
    : m_document(node ? std::move(document) : nullptr), m_node(node) {}

CXmlNodePtr CXmlNode::wrap(_xmlNode* node) const {
    if (!node)
        return std::make_shared<CXmlNode>();
    return std::make_shared<CXmlNode>(m_document, node);
}

int CXmlNode::_GetValue(std::wstring& value) const {
    try {
        value = detail::nodeText(m_node);
        return 1;
    } catch (const CXmlError& e) {
        value.clear();
        XLOG_ERROR(xmlLogger(), L"CXmlNode::_GetValue failed: " << comErrorToString(e));
        return 0;
    }
}

int CXmlNode::_SetValue(const std::wstring& value) const {
    try {
        requireNode(m_node);
        return detail::setNodeText(*m_document, m_node, value) ? 1 : 0;
    } catch (const CXmlError& e) {
        XLOG_ERROR(xmlLogger(), L"CXmlNode::_SetValue failed: " << comErrorToString(e));
        return 0;
    }
}

int CXmlNode::_GetAttribute(const std::wstring& name, std::wstring& value) const {
    // Only elements have an attribute map.
    if (!isElement(m_node))
        return 0;
    try {
        value = detail::attributeValue(m_node, name).value_or(std::wstring());
        return 1;
    } catch (const CXmlError& e) {
        XLOG_ERROR(xmlLogger(), L"CXmlNode::_GetAttribute failed: " << comErrorToString(e));
        return 0;
    }
}

int CXmlNode::_SetAttribute(const std::wstring& name, const std::wstring& value, const std::wstring& prefix,
                            const std::wstring& namespaceUri) const {
    if (!m_node)
        return 0;
    try {
        detail::setAttribute(*m_document, m_node, name, value, prefix, namespaceUri);
        return 1;
    } catch (const CXmlError& e) {
        XLOG_ERROR(xmlLogger(), L"CXmlNode::_SetAttribute failed: " << comErrorToString(e));
        return 0;
    }
}

CXmlNodePtr CXmlNode::GetChild(const std::wstring& name) {
    try {
        requireNode(m_node);
        if (_xmlNode* found = detail::findChildElement(m_node, detail::toUtf8(name)))
            return wrap(found);
        _xmlNode* created = detail::newElement(*m_document, name, {}, {});
        detail::appendChild(*m_document, m_node, created);
        return wrap(created);
    } catch (const CXmlError& e) {
        XLOG_ERROR(xmlLogger(), L"CXmlNode::GetChild failed: " << comErrorToString(e));
        return wrap(nullptr);
    }
}

CXmlNodePtr CXmlNode::NewChild(const std::wstring& name) {
    try {
        requireNode(m_node);
        _xmlNode* created = detail::newElement(*m_document, name, {}, {});
        detail::appendChild(*m_document, m_node, created);
        return wrap(created);
    } catch (const CXmlError& e) {
        XLOG_ERROR(xmlLogger(), L"CXmlNode::NewChild failed: " << comErrorToString(e));
        return wrap(nullptr);
    }
}

void CXmlNode::AttachChild(const CXmlNodePtr& child) {
    if (!child) {
        XLOG_ERROR(xmlLogger(), L"CXmlNode::AttachChild failed: " << comErrorToString(CXmlError(kResultPointer)));
        return;
    }
    AttachChild(*child);
}

void CXmlNode::AttachChild(CXmlNode& child) {
    try {
        requireNode(m_node);
        requireNode(child.m_node);
        detail::appendChild(*m_document, m_node, child.m_node);
    } catch (const CXmlError& e) {
        XLOG_ERROR(xmlLogger(), L"CXmlNode::AttachChild failed: " << comErrorToString(e));
    }
}

CXmlNodePtr CXmlNode::GetParent() {
    try {
        requireNode(m_node);
        // An attribute has no parent in the DOM.
        if (m_node->type == XML_ATTRIBUTE_NODE)
            return wrap(nullptr);
        return wrap(m_node->parent);
    } catch (const CXmlError& e) {
        XLOG_ERROR(xmlLogger(), L"CXmlNode::GetParent failed: " << comErrorToString(e));
        return wrap(nullptr);
    }
}

std::wstring CXmlNode::GetName() const {
    try {
        requireNode(m_node);
        return detail::nodeName(m_node);
    } catch (const CXmlError& e) {
        XLOG_ERROR(xmlLogger(), L"CXmlNode::GetName failed: " << comErrorToString(e));
        return {};
    }
}

int CXmlNode::RemoveAttribute(const std::wstring& name) {
    try {
        requireNode(m_node);
        if (!isElement(m_node))
            return 0; // no attribute map
        detail::removeAttribute(*m_document, m_node, name);
        return 1;
    } catch (const CXmlError& e) {
        XLOG_ERROR(xmlLogger(), L"CXmlNode::RemoveAttribute failed: " << comErrorToString(e));
        return 0;
    }
}

int CXmlNode::HasChildren() {
    try {
        return detail::hasChildElements(m_node) ? 1 : 0;
    } catch (const CXmlError& e) {
        XLOG_ERROR(xmlLogger(), L"CXmlNode::HasChildren failed: " << comErrorToString(e));
        return 0;
    }
}

CXmlNode& CXmlNode::Detach() {
    try {
        requireNode(m_node);
        detail::detachNode(*m_document, m_node);
    } catch (const CXmlError& e) {
        XLOG_ERROR(xmlLogger(), L"CXmlNode::Detach failed: " << comErrorToString(e));
    }
    return *this;
}

int CXmlNode::RemoveChildren() {
    try {
        requireNode(m_node);
        detail::removeChildren(*m_document, m_node);
        return 1;
    } catch (const CXmlError& e) {
        XLOG_ERROR(xmlLogger(), L"CXmlNode::Remove failed: " << comErrorToString(e));
        return 0;
    }
}

CXmlNodesPtr CXmlNode::GetChildren() {
    try {
        requireNode(m_node);
        return std::make_shared<CXmlNodes>(m_document, detail::childElements(m_node));
    } catch (const CXmlError& e) {
        XLOG_ERROR(xmlLogger(), L"CXmlNode::GetChildren failed: " << e.Description());
        return std::make_shared<CXmlNodes>();
    }
}

CXmlNodePtr CXmlNode::SelectSingleNode(const wchar_t* expression) {
    try {
        requireNode(m_node);
        if (!expression)
            throw CXmlError(kResultPointer);
        const auto nodes = detail::selectNodes(*m_document, m_node, expression);
        return wrap(nodes.empty() ? nullptr : nodes.front());
    } catch (const CXmlError& e) {
        XLOG_ERROR(xmlLogger(), L"CXmlNode::SelectSingleNode" << (expression ? expression : L"") << L" failed : "
                                                              << comErrorToString(e));
        return wrap(nullptr);
    }
}

CXmlNodesPtr CXmlNode::SelectNodes(const wchar_t* expression) {
    try {
        requireNode(m_node);
        if (!expression)
            throw CXmlError(kResultPointer);
        return std::make_shared<CXmlNodes>(m_document, detail::selectNodes(*m_document, m_node, expression));
    } catch (const CXmlError& e) {
        XLOG_ERROR(xmlLogger(), L"CXmlNode::SelectNodes failed: " << comErrorToString(e));
        return std::make_shared<CXmlNodes>();
    }
}

std::wstring CXmlNode::GetOuterXml() const {
    if (!m_node)
        return {};
    try {
        return detail::nodeMarkup(m_node);
    } catch (const CXmlError& e) {
        XLOG_ERROR(xmlLogger(), L"CXmlNode::GetOuterXml failed: " << comErrorToString(e));
        return {};
    }
}

} // namespace RkXml
