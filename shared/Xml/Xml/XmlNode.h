#pragma once
// One node of an XML document (an element, the document itself, a text or
// an attribute selected by XPath) and the program's whole vocabulary for
// reading and changing it.
//
// A wrapper keeps its document alive: nodes stay usable after the CXml they
// came from has closed. A wrapper may hold no node (a failed lookup); every
// operation accepts that and gives its neutral result. Failures are logged
// on the logger "xml" and never thrown, so callers test results.
//
// Truth values are written "1"/"0" and read by the program's one truth rule
// (isTrueText: "true" in any case or "1"). Numbers are written in the C
// locale, whatever the process locale is.

#include "shared/Xml/Xml/XmlError.h"

#include <memory>
#include <string>

struct _xmlNode;

namespace RkXml {

namespace detail {
class DocState;
}

class CXmlNode;
class CXmlNodes;
using CXmlNodePtr = std::shared_ptr<CXmlNode>;
using CXmlNodesPtr = std::shared_ptr<CXmlNodes>;

class CXmlNode {
public:
    // A wrapper holding no node.
    CXmlNode() = default;
    CXmlNode(std::shared_ptr<detail::DocState> document, _xmlNode* node);

    // True when the wrapper holds a node.
    bool IsValid() const noexcept { return m_node != nullptr; }

    // --- Text primitives (1 success, 0 failure) ---

    // The text of the node and all its descendants.
    int _GetValue(std::wstring& value) const;
    // Replaces the node's content by the text.
    int _SetValue(const std::wstring& value) const;
    // A missing attribute gives 1 and an empty value; no node gives 0 unlogged.
    int _GetAttribute(const std::wstring& name, std::wstring& value) const;
    // Sets prefix:name in the namespace (empty prefix and URI: a plain
    // attribute), replacing an attribute of the same name.
    int _SetAttribute(const std::wstring& name, const std::wstring& value, const std::wstring& prefix,
                      const std::wstring& namespaceUri) const;

    // --- Tree ---

    // The first child element with that local name (any prefix); appended as
    // a new empty element when there is none.
    CXmlNodePtr GetChild(const std::wstring& name);
    // Always a new element, appended as the last child.
    CXmlNodePtr NewChild(const std::wstring& name);
    // Appends the child as the last child, moving it from where it was.
    void AttachChild(const CXmlNodePtr& child);
    void AttachChild(CXmlNode& child);
    // The parent (the document for the root element); no node outside the tree.
    CXmlNodePtr GetParent();
    // The qualified name ("#text", "#document"... for other kinds).
    std::wstring GetName() const;
    // A missing attribute is success.
    int RemoveAttribute(const std::wstring& name);
    // 1 when the node has an element child.
    int HasChildren();
    // Takes the node out of the tree; the wrapper keeps it.
    CXmlNode& Detach();
    // Removes every child node of any kind.
    int RemoveChildren();
    // The element children, in document order.
    CXmlNodesPtr GetChildren();
    // XPath 1.0 with this node as context; no node when nothing is selected.
    CXmlNodePtr SelectSingleNode(const wchar_t* expression);
    CXmlNodesPtr SelectNodes(const wchar_t* expression);
    // The node's markup with its descendants; empty without a node.
    std::wstring GetOuterXml() const;

    // --- Typed node text ---
    // Getters with a numeric or truth default write the default into the
    // node when its text is empty.

    std::wstring GetValue() const;
    bool GetValue(bool defaultValue) const;
    int GetValue(int defaultValue) const;
    unsigned int GetValue(unsigned int defaultValue) const;
    long GetValue(long defaultValue) const;
    unsigned long GetValue(unsigned long defaultValue) const;
    long long GetValue(long long defaultValue) const;
    float GetValue(float defaultValue) const;
    double GetValue(double defaultValue) const;

    int SetValue(const wchar_t* value) const;
    int SetValue(bool value) const;
    int SetValue(int value) const;
    int SetValue(unsigned int value) const;
    int SetValue(long value) const;
    int SetValue(unsigned long value) const;
    int SetValue(long long value) const;
    int SetValue(float value) const;
    int SetValue(double value) const;

    // --- Typed attributes ---
    // Attribute defaults are never written into the document.

    // The attribute's text (empty when missing); the default only when the
    // attribute could not be read at all.
    std::wstring GetAttribute(const std::wstring& name, const std::wstring& defaultValue) const;
    std::wstring GetAttribute(const std::wstring& name, const wchar_t* defaultValue) const;
    // "1" and "true" (any case) are true, other texts false, empty the default.
    bool GetAttribute(const std::wstring& name, bool defaultValue) const;
    long GetAttribute(const std::wstring& name, long defaultValue) const;
    float GetAttribute(const std::wstring& name, float defaultValue) const;
    double GetAttribute(const std::wstring& name, double defaultValue) const;
    // Getters whose default is fixed by the type: unsigned int (1 when empty),
    // int, long long and unsigned long (0 when empty).
    template <typename T>
    T GetAttribute(const std::wstring& name) const;

    int SetAttribute(const std::wstring& name, const std::wstring& value, const std::wstring& prefix = {},
                     const std::wstring& namespaceUri = {}) const;
    int SetAttribute(const std::wstring& name, const wchar_t* value, const std::wstring& prefix = {},
                     const std::wstring& namespaceUri = {}) const;
    int SetAttribute(const std::wstring& name, bool value, const std::wstring& prefix = {},
                     const std::wstring& namespaceUri = {}) const;
    int SetAttribute(const std::wstring& name, int value, const std::wstring& prefix = {},
                     const std::wstring& namespaceUri = {}) const;
    int SetAttribute(const std::wstring& name, long value, const std::wstring& prefix = {},
                     const std::wstring& namespaceUri = {}) const;
    int SetAttribute(const std::wstring& name, unsigned char value, const std::wstring& prefix = {},
                     const std::wstring& namespaceUri = {}) const;
    int SetAttribute(const std::wstring& name, unsigned int value, const std::wstring& prefix = {},
                     const std::wstring& namespaceUri = {}) const;
    int SetAttribute(const std::wstring& name, unsigned long value, const std::wstring& prefix = {},
                     const std::wstring& namespaceUri = {}) const;
    int SetAttribute(const std::wstring& name, long long value, const std::wstring& prefix = {},
                     const std::wstring& namespaceUri = {}) const;
    int SetAttribute(const std::wstring& name, unsigned long long value, const std::wstring& prefix = {},
                     const std::wstring& namespaceUri = {}) const;
    int SetAttribute(const std::wstring& name, float value, const std::wstring& prefix = {},
                     const std::wstring& namespaceUri = {}) const;
    int SetAttribute(const std::wstring& name, double value, const std::wstring& prefix = {},
                     const std::wstring& namespaceUri = {}) const;

private:
    friend class CXml;

    // The attribute's text, empty when missing or unreadable.
    std::wstring attributeText(const std::wstring& name) const;
    CXmlNodePtr wrap(_xmlNode* node) const;

    std::shared_ptr<detail::DocState> m_document;
    _xmlNode* m_node = nullptr;
};

template <>
unsigned int CXmlNode::GetAttribute<unsigned int>(const std::wstring& name) const;
template <>
int CXmlNode::GetAttribute<int>(const std::wstring& name) const;
template <>
long long CXmlNode::GetAttribute<long long>(const std::wstring& name) const;
template <>
unsigned long CXmlNode::GetAttribute<unsigned long>(const std::wstring& name) const;

} // namespace RkXml
