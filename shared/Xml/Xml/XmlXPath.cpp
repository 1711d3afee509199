#include "shared/Xml/Xml/XmlXPath.h"

#include "shared/Xml/Xml/XmlError.h"
#include "shared/Xml/Xml/XmlTexts.h"

#include <libxml/xpathInternals.h>

namespace RkXml::detail {

std::vector<xmlNodePtr> selectNodes(const DocState& state, xmlNodePtr context, const std::wstring& expression) {
    if (!context)
        throw CXmlError(kResultPointer);
    LibraryErrorCapture capture;
    XPathContextPtr xpath(xmlXPathNewContext(state.Document()));
    if (!xpath)
        throw CXmlError(kResultOutOfMemory);
    for (const auto& [prefix, uri] : state.SelectionNamespaces()) {
        const std::string prefix8 = toUtf8(prefix);
        const std::string uri8 = toUtf8(uri);
        if (xmlXPathRegisterNs(xpath.get(), xmlText(prefix8), xmlText(uri8)) != 0)
            throw CXmlError(kResultFail, capture.HasError() ? capture.Message() : std::wstring(kXPathInvalid));
    }
    xpath->node = context;

    const std::string expression8 = toUtf8(expression);
    XPathObjectPtr result(xmlXPathEvalExpression(xmlText(expression8), xpath.get()));
    if (!result) {
        if (capture.OutOfMemory())
            throw CXmlError(kResultOutOfMemory);
        throw CXmlError(kResultFail, capture.HasError() ? capture.Message() : std::wstring(kXPathInvalid));
    }
    if (result->type != XPATH_NODESET)
        throw CXmlError(kResultFail, kXPathNotNodes);

    std::vector<xmlNodePtr> nodes;
    if (const xmlNodeSetPtr set = result->nodesetval) {
        nodes.reserve(static_cast<std::size_t>(set->nodeNr));
        for (int i = 0; i < set->nodeNr; ++i) {
            // Namespace nodes are copies that die with the result: not handed out.
            if (set->nodeTab[i] && set->nodeTab[i]->type != XML_NAMESPACE_DECL)
                nodes.push_back(set->nodeTab[i]);
        }
    }
    return nodes;
}

} // namespace RkXml::detail
