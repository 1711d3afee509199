#include "shared/Xml/Xml/XmlTree.h"

#include "shared/Common/CharConvert.h"
#include "shared/Xml/Xml/XmlError.h"
#include "shared/Xml/Xml/XmlTexts.h"

#include <tuple>
#include <utility>

namespace RkXml::detail {

namespace {

constexpr char kXmlnsPrefix[] = "xmlns";
constexpr wchar_t kXmlnsPrefixWide[] = L"xmlns";

[[noreturn]] void refuse(const wchar_t* description) { throw CXmlError(kResultFail, description); }

void requireMemory(const void* allocated) {
    if (!allocated)
        throw CXmlError(kResultOutOfMemory);
}

// The characters of the XML 1.0 Char production; anything else would make
// the saved document unreadable.
bool isXmlChar(wchar_t c) {
    const auto code = static_cast<unsigned long>(c);
    return code == 0x9 || code == 0xA || code == 0xD || (code >= 0x20 && code <= 0xD7FF) ||
           (code >= 0xE000 && code <= 0xFFFD) || (code >= 0x10000 && code <= 0x10FFFF);
}

void requireXmlText(const std::wstring& text) {
    for (wchar_t c : text)
        if (!isXmlChar(c))
            refuse(kNotXmlText);
}

bool isNcName(const std::string& name) {
    return !name.empty() && xmlValidateNCName(xmlText(name), 0) == 0;
}

std::string ncNameOrThrow(const std::wstring& name) {
    std::string utf8 = toUtf8(name);
    if (!isNcName(utf8))
        refuse(kNotAName);
    return utf8;
}

// "xml" and "xmlns" are bound by XML itself and cannot be declared or given
// to a new element.
bool isReservedPrefix(const std::string& prefix) { return prefix == "xml" || prefix == kXmlnsPrefix; }

bool isElement(xmlNodePtr node) { return node && node->type == XML_ELEMENT_NODE; }

bool isDocument(xmlNodePtr node) {
    return node && (node->type == XML_DOCUMENT_NODE || node->type == XML_HTML_DOCUMENT_NODE);
}

std::string qualifiedUtf8(const xmlChar* prefix, const xmlChar* local) {
    std::string name;
    if (prefix) {
        name = reinterpret_cast<const char*>(prefix);
        name += ':';
    }
    if (local)
        name += reinterpret_cast<const char*>(local);
    return name;
}

// Splits "prefix:local"; the prefix is empty for a name without a colon.
std::pair<std::wstring, std::wstring> splitQualifiedName(const std::wstring& name) {
    const auto colon = name.find(L':');
    if (colon == std::wstring::npos)
        return {std::wstring(), name};
    return {name.substr(0, colon), name.substr(colon + 1)};
}

// Links the child after the parent's last child. libxml2's own append would
// merge adjacent text nodes and free one of them, which a wrapper may hold.
void linkAsLastChild(xmlNodePtr parent, xmlNodePtr child) {
    child->parent = parent;
    child->next = nullptr;
    child->prev = parent->last;
    if (parent->last)
        parent->last->next = child;
    else
        parent->children = child;
    parent->last = child;
}

bool isAncestorOrSelf(xmlNodePtr candidate, xmlNodePtr node) {
    for (xmlNodePtr n = node; n; n = n->parent)
        if (n == candidate)
            return true;
    return false;
}

bool hasElementChildOtherThan(xmlNodePtr parent, xmlNodePtr child) {
    for (xmlNodePtr n = parent->children; n; n = n->next)
        if (n->type == XML_ELEMENT_NODE && n != child)
            return true;
    return false;
}

void checkPlacement(xmlNodePtr parent, xmlNodePtr child) {
    if (!parent || !child)
        throw CXmlError(kResultPointer);
    if (parent->doc != child->doc)
        refuse(kOtherDocument);
    const bool childKindAllowed = child->type == XML_ELEMENT_NODE || child->type == XML_TEXT_NODE ||
                                  child->type == XML_CDATA_SECTION_NODE || child->type == XML_COMMENT_NODE ||
                                  child->type == XML_PI_NODE;
    if (!childKindAllowed || !(isElement(parent) || isDocument(parent)) || isAncestorOrSelf(child, parent))
        refuse(kWrongPlace);
    if (isDocument(parent)) {
        if (child->type == XML_TEXT_NODE || child->type == XML_CDATA_SECTION_NODE)
            refuse(kWrongPlace);
        if (child->type == XML_ELEMENT_NODE && hasElementChildOtherThan(parent, child))
            refuse(kSecondRoot);
    }
}

xmlNsPtr declaredOnElement(xmlNodePtr element, const xmlChar* prefix) {
    for (xmlNsPtr ns = element->nsDef; ns; ns = ns->next)
        if (xmlStrEqual(ns->prefix, prefix))
            return ns;
    return nullptr;
}

// The declaration of the prefix in force at the element: the nearest one on
// the element or its ancestors. Null when the prefix is not declared.
xmlNsPtr declarationInForce(xmlNodePtr element, const xmlChar* prefix) {
    for (xmlNodePtr n = element; n && n->type == XML_ELEMENT_NODE; n = n->parent)
        if (xmlNsPtr declared = declaredOnElement(n, prefix))
            return declared;
    return nullptr;
}

// Visits the elements of a subtree in document order.
template <typename Visit>
void forEachElement(xmlNodePtr subtree, Visit visit) {
    for (xmlNodePtr node = subtree; node;) {
        if (node->type == XML_ELEMENT_NODE)
            visit(node);
        if (node->type == XML_ELEMENT_NODE && node->children) {
            node = node->children;
            continue;
        }
        while (node != subtree && !node->next)
            node = node->parent;
        if (node == subtree)
            break;
        node = node->next;
    }
}

// Makes the namespace in *slot (of the element or of one of its attributes)
// one that is declared in force at the element, declaring it again with the
// same prefix where needed: on the subtree's root when that reaches the
// element, else on the element itself. A default namespace is never declared
// on an element in no namespace, which it would move into it.
void bindInForce(xmlNodePtr subtree, xmlNodePtr element, xmlNsPtr* slot) {
    const xmlNsPtr ns = *slot;
    if (!ns || xmlStrEqual(ns->prefix, reinterpret_cast<const xmlChar*>("xml")))
        return;
    const xmlNsPtr inForce = declarationInForce(element, ns->prefix);
    if (inForce == ns)
        return;
    if (inForce && xmlStrEqual(inForce->href, ns->href)) {
        *slot = inForce;
        return;
    }
    for (xmlNodePtr host : {subtree, element}) {
        if (declaredOnElement(host, ns->prefix) || (!ns->prefix && !host->ns))
            continue;
        xmlNsPtr declared = xmlNewNs(host, ns->href, ns->prefix);
        requireMemory(declared);
        if (declarationInForce(element, ns->prefix) == declared) {
            *slot = declared;
            return;
        }
    }
    // Only a prefix that the element itself binds otherwise is left: give
    // the node a prefix of libxml2's making instead.
    xmlReconciliateNs(element->doc, element);
}

// An element in no namespace below a default namespace declaration would
// join that namespace when the document is read back: undeclare it there
// (xmlns=""), for every such element of the subtree.
void keepOutOfDefaultNamespace(xmlNodePtr subtree) {
    forEachElement(subtree, [](xmlNodePtr element) {
        if (element->ns)
            return;
        const xmlNsPtr inForce = declarationInForce(element, nullptr);
        if (inForce && inForce->href && inForce->href[0] != 0)
            requireMemory(xmlNewNs(element, reinterpret_cast<const xmlChar*>(""), nullptr));
    });
}

// After a subtree moved or a declaration changed, every element and
// attribute of the subtree must still serialise in its own namespace.
void keepNamespaces(xmlNodePtr subtree) {
    forEachElement(subtree, [subtree](xmlNodePtr element) {
        bindInForce(subtree, element, &element->ns);
        for (xmlAttrPtr attr = element->properties; attr; attr = attr->next)
            bindInForce(subtree, element, &attr->ns);
    });
    keepOutOfDefaultNamespace(subtree);
}

// Takes a node out of its place and gives it to the state. An element keeps
// declarations of the namespaces it uses, which may have sat on an ancestor.
void takeOutOfTree(DocState& state, xmlNodePtr node) {
    xmlUnlinkNode(node);
    state.Adopt(node);
    if (isElement(node))
        keepNamespaces(node);
}

// Declares prefix -> URI on the element ("xmlns:prefix" or, with a null
// prefix, "xmlns"). Declaring what is already declared changes nothing;
// rebinding a prefix that the element declares otherwise is refused.
void declareNamespace(xmlNodePtr element, const xmlChar* prefix, const std::wstring& uri) {
    if (prefix && uri.empty())
        refuse(kEmptyNamespaceDeclaration);
    if (prefix && isReservedPrefix(reinterpret_cast<const char*>(prefix)))
        refuse(kPrefixBoundElsewhere);
    requireXmlText(uri);
    const std::string href = toUtf8(uri);
    if (xmlNsPtr existing = declaredOnElement(element, prefix)) {
        if (!xmlStrEqual(existing->href, xmlText(href)))
            refuse(kPrefixBoundElsewhere);
        return;
    }
    // A default declaration would move the element itself: only its own
    // default namespace may be declared.
    if (!prefix && (!element->ns || element->ns->prefix || !xmlStrEqual(element->ns->href, xmlText(href))))
        refuse(kPrefixBoundElsewhere);
    xmlNsPtr declared = xmlNewNs(element, xmlText(href), prefix);
    requireMemory(declared);
    // What used the prefix's earlier binding below here keeps it.
    keepNamespaces(element);
}

// The namespace an attribute with this prefix and URI lives in; null for a
// plain attribute. Declares the namespace on the element when needed.
xmlNsPtr attributeNamespace(xmlNodePtr element, const std::string& prefix, const std::wstring& uri) {
    const std::string href = toUtf8(uri);
    if (prefix.empty()) {
        if (uri.empty())
            return nullptr;
        // Unprefixed attributes are in no namespace: borrow a prefix in scope.
        xmlNsPtr ns = xmlSearchNsByHref(element->doc, element, xmlText(href));
        if (ns && ns->prefix)
            return ns;
        refuse(kAttributeNeedsPrefix);
    }
    xmlNsPtr inScope = xmlSearchNs(element->doc, element, xmlText(prefix));
    if (inScope) {
        if (uri.empty() || xmlStrEqual(inScope->href, xmlText(href)))
            return inScope;
        // Bound otherwise above: the element may bind it anew, unless that
        // changes the element's own name or a binding it declares itself.
        const bool elementUsesPrefix = element->ns && xmlStrEqual(element->ns->prefix, xmlText(prefix));
        if (elementUsesPrefix || declaredOnElement(element, xmlText(prefix)))
            refuse(kPrefixBoundElsewhere);
    }
    if (uri.empty())
        refuse(kPrefixNotDeclared);
    requireXmlText(uri);
    xmlNsPtr declared = xmlNewNs(element, xmlText(href), xmlText(prefix));
    requireMemory(declared);
    // What used the prefix's earlier binding below here keeps it.
    keepNamespaces(element);
    return declared;
}

xmlAttrPtr findAttribute(xmlNodePtr element, const std::string& qualifiedName) {
    for (xmlAttrPtr attr = element->properties; attr; attr = attr->next) {
        const xmlChar* prefix = attr->ns ? attr->ns->prefix : nullptr;
        if (qualifiedUtf8(prefix, attr->name) == qualifiedName)
            return attr;
    }
    return nullptr;
}

// "xmlns" gives the default declaration's key (null), "xmlns:p" gives "p".
std::optional<std::string> declarationPrefix(const std::string& qualifiedName) {
    if (qualifiedName == kXmlnsPrefix)
        return std::string();
    const std::string lead = std::string(kXmlnsPrefix) + ":";
    if (qualifiedName.compare(0, lead.size(), lead) == 0)
        return qualifiedName.substr(lead.size());
    return std::nullopt;
}

} // namespace

std::wstring nodeName(xmlNodePtr node) {
    if (!node)
        return {};
    switch (node->type) {
    case XML_ELEMENT_NODE:
    case XML_ATTRIBUTE_NODE:
        return convert::Utf8ToWide(qualifiedUtf8(node->ns ? node->ns->prefix : nullptr, node->name));
    case XML_TEXT_NODE:
        return L"#text";
    case XML_CDATA_SECTION_NODE:
        return L"#cdata-section";
    case XML_COMMENT_NODE:
        return L"#comment";
    case XML_DOCUMENT_NODE:
    case XML_HTML_DOCUMENT_NODE:
        return L"#document";
    case XML_DOCUMENT_FRAG_NODE:
        return L"#document-fragment";
    default:
        return fromXml(node->name);
    }
}

std::wstring nodeText(xmlNodePtr node) {
    if (!node)
        throw CXmlError(kResultPointer);
    xmlChar* content = xmlNodeGetContent(node);
    return takeXmlString(content);
}

bool setNodeText(DocState& state, xmlNodePtr node, const std::wstring& text) {
    if (!node)
        throw CXmlError(kResultPointer);
    requireXmlText(text);
    const std::string utf8 = toUtf8(text);
    switch (node->type) {
    case XML_ELEMENT_NODE: {
        removeChildren(state, node);
        if (!utf8.empty()) {
            xmlNodePtr textNode = xmlNewDocText(node->doc, xmlText(utf8));
            requireMemory(textNode);
            linkAsLastChild(node, textNode);
        }
        return true;
    }
    case XML_ATTRIBUTE_NODE: {
        // The value's text node is private to the attribute; no wrapper holds it.
        xmlNodePtr textNode = xmlNewDocText(node->doc, xmlText(utf8));
        requireMemory(textNode);
        xmlFreeNodeList(node->children);
        node->children = nullptr;
        node->last = nullptr;
        linkAsLastChild(node, textNode);
        return true;
    }
    case XML_TEXT_NODE:
    case XML_CDATA_SECTION_NODE:
    case XML_COMMENT_NODE:
    case XML_PI_NODE:
        xmlNodeSetContent(node, xmlText(utf8));
        return true;
    default:
        return false;
    }
}

xmlNodePtr newElement(DocState& state, const std::wstring& name, const std::wstring& prefix,
                      const std::wstring& namespaceUri) {
    const std::string local = ncNameOrThrow(name);
    std::string prefix8;
    if (!prefix.empty()) {
        prefix8 = ncNameOrThrow(prefix);
        if (isReservedPrefix(prefix8))
            refuse(kPrefixBoundElsewhere);
        if (namespaceUri.empty())
            refuse(kPrefixNotDeclared);
    }
    requireXmlText(namespaceUri);
    xmlNodePtr element = xmlNewDocNode(state.Document(), nullptr, xmlText(local), nullptr);
    requireMemory(element);
    state.Adopt(element);
    if (!namespaceUri.empty()) {
        const std::string href = toUtf8(namespaceUri);
        xmlNsPtr ns = xmlNewNs(element, xmlText(href), prefix8.empty() ? nullptr : xmlText(prefix8));
        requireMemory(ns);
        xmlSetNs(element, ns);
    }
    return element;
}

void appendChild(DocState& state, xmlNodePtr parent, xmlNodePtr child) {
    checkPlacement(parent, child);
    if (child->parent)
        xmlUnlinkNode(child);
    else
        state.Adopt(child); // already held; kept in case it leaves the tree again
    linkAsLastChild(parent, child);
    if (isElement(child))
        keepNamespaces(child);
}

void detachNode(DocState& state, xmlNodePtr node) {
    // Attributes have no parent in the DOM; neither does a node outside the tree.
    if (!node || !node->parent || node->type == XML_ATTRIBUTE_NODE)
        throw CXmlError(kResultPointer);
    takeOutOfTree(state, node);
}

void removeChildren(DocState& state, xmlNodePtr node) {
    if (!node)
        throw CXmlError(kResultPointer);
    if (!isElement(node) && !isDocument(node))
        return;
    while (node->last)
        takeOutOfTree(state, node->last);
}

std::vector<xmlNodePtr> childElements(xmlNodePtr node) {
    if (!node)
        throw CXmlError(kResultPointer);
    std::vector<xmlNodePtr> elements;
    if (!isElement(node) && !isDocument(node))
        return elements;
    for (xmlNodePtr child = node->children; child; child = child->next)
        if (child->type == XML_ELEMENT_NODE)
            elements.push_back(child);
    return elements;
}

xmlNodePtr findChildElement(xmlNodePtr node, const std::string& localName) {
    if (!node)
        throw CXmlError(kResultPointer);
    if (!isElement(node) && !isDocument(node))
        return nullptr;
    for (xmlNodePtr child = node->children; child; child = child->next)
        if (child->type == XML_ELEMENT_NODE && xmlStrEqual(child->name, xmlText(localName)))
            return child;
    return nullptr;
}

bool hasChildElements(xmlNodePtr node) {
    if (!node)
        throw CXmlError(kResultPointer);
    if (!isElement(node) && !isDocument(node))
        return false;
    for (xmlNodePtr child = node->children; child; child = child->next)
        if (child->type == XML_ELEMENT_NODE)
            return true;
    return false;
}

std::optional<std::wstring> attributeValue(xmlNodePtr element, const std::wstring& qualifiedName) {
    const std::string name = toUtf8(qualifiedName);
    if (const auto declared = declarationPrefix(name)) {
        const xmlChar* prefix = declared->empty() ? nullptr : xmlText(*declared);
        if (xmlNsPtr ns = declaredOnElement(element, prefix))
            return fromXml(ns->href);
        return std::nullopt;
    }
    xmlAttrPtr attr = findAttribute(element, name);
    if (!attr)
        return std::nullopt;
    return takeXmlString(xmlNodeGetContent(reinterpret_cast<xmlNodePtr>(attr)));
}

void setAttribute(DocState&, xmlNodePtr element, const std::wstring& name, const std::wstring& value,
                  const std::wstring& prefix, const std::wstring& namespaceUri) {
    if (!isElement(element))
        throw CXmlError(kResultPointer);
    requireXmlText(value);
    std::wstring effectivePrefix = prefix;
    std::wstring local = name;
    if (effectivePrefix.empty())
        std::tie(effectivePrefix, local) = splitQualifiedName(name);

    if (effectivePrefix == kXmlnsPrefixWide) {
        const std::string declared = ncNameOrThrow(local);
        declareNamespace(element, xmlText(declared), value);
        return;
    }
    if (effectivePrefix.empty() && local == kXmlnsPrefixWide) {
        declareNamespace(element, nullptr, value);
        return;
    }
    const std::string local8 = ncNameOrThrow(local);
    const std::string prefix8 = effectivePrefix.empty() ? std::string() : ncNameOrThrow(effectivePrefix);
    xmlNsPtr ns = attributeNamespace(element, prefix8, namespaceUri);
    const std::string value8 = toUtf8(value);
    requireMemory(xmlSetNsProp(element, ns, xmlText(local8), xmlText(value8)));
}

void removeAttribute(DocState& state, xmlNodePtr element, const std::wstring& qualifiedName) {
    const std::string name = toUtf8(qualifiedName);
    if (declarationPrefix(name)) {
        const auto declared = declarationPrefix(name);
        const xmlChar* prefix = declared->empty() ? nullptr : xmlText(*declared);
        if (declaredOnElement(element, prefix))
            refuse(kKeepNamespaceDeclaration);
        return;
    }
    if (xmlAttrPtr attr = findAttribute(element, name))
        takeOutOfTree(state, reinterpret_cast<xmlNodePtr>(attr));
}

} // namespace RkXml::detail
