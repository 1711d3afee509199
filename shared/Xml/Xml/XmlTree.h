#pragma once
// Reading and changing a libxml2 tree the way the node wrappers need it.
// Each function throws CXmlError where the call is refused; nodes that leave
// the tree are handed to the document state, never freed here.
// Used only inside shared/Xml.

#include "shared/Xml/Xml/XmlDocState.h"

#include <optional>
#include <string>
#include <vector>

namespace RkXml::detail {

// The node's name as the DOM gives it: prefix:local for elements and
// attributes, "#text", "#comment", "#document"... for the other kinds.
std::wstring nodeName(xmlNodePtr node);

// The node's text: its own and all its descendants' text, concatenated.
std::wstring nodeText(xmlNodePtr node);

// Replaces the node's content by the text. False when the node kind takes
// no text (a document).
bool setNodeText(DocState& state, xmlNodePtr node, const std::wstring& text);

// A new element outside the tree, held by the state until placed.
xmlNodePtr newElement(DocState& state, const std::wstring& name, const std::wstring& prefix,
                      const std::wstring& namespaceUri);

// Appends the child as the parent's last child, moving it from where it was.
void appendChild(DocState& state, xmlNodePtr parent, xmlNodePtr child);

// Takes the node out of the tree; the state keeps it alive.
void detachNode(DocState& state, xmlNodePtr node);

// Takes every child node of any kind out of an element or document, last
// first. Other node kinds are left as they are.
void removeChildren(DocState& state, xmlNodePtr node);

// The element children of an element or document (none for other kinds).
std::vector<xmlNodePtr> childElements(xmlNodePtr node);

// The first element child whose local name is the name, or null.
xmlNodePtr findChildElement(xmlNodePtr node, const std::string& localName);
bool hasChildElements(xmlNodePtr node);

// An attribute's text by qualified name; nothing when the element lacks it.
// Namespace declarations read as the attributes "xmlns" and "xmlns:prefix".
std::optional<std::wstring> attributeValue(xmlNodePtr element, const std::wstring& qualifiedName);

// Sets (or replaces) the attribute name, in the namespace of prefix and URI
// (both empty for none). The prefix "xmlns" declares a namespace instead.
void setAttribute(DocState& state, xmlNodePtr element, const std::wstring& name, const std::wstring& value,
                  const std::wstring& prefix, const std::wstring& namespaceUri);

// Removes the attribute by qualified name; a missing one is not an error.
void removeAttribute(DocState& state, xmlNodePtr element, const std::wstring& qualifiedName);

} // namespace RkXml::detail
