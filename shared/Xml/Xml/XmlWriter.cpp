#include "shared/Xml/Xml/XmlWriter.h"

#include "shared/Common/CharConvert.h"
#include "shared/Xml/Xml/XmlError.h"
#include "shared/Xml/Xml/XmlTexts.h"

#include <libxml/encoding.h>
#include <libxml/xmlsave.h>

#include <memory>

namespace RkXml::detail {

namespace {

constexpr char kUtf8[] = "UTF-8";

int appendToString(void* target, const char* bytes, int length) {
    if (length > 0)
        static_cast<std::string*>(target)->append(bytes, static_cast<std::size_t>(length));
    return length;
}

// Runs one save: `write` sends the content into the save context.
template <typename Write>
std::string saveToString(const char* encoding, int options, Write write) {
    LibraryErrorCapture capture;
    std::string out;
    xmlSaveCtxtPtr save = xmlSaveToIO(appendToString, nullptr, &out, encoding, options);
    if (!save)
        throw CXmlError(kResultFail, capture.HasError() ? capture.Message() : std::wstring(kSerializeFailed));
    const long written = write(save);
    const int closed = xmlSaveClose(save);
    if (written < 0 || closed < 0 || capture.HasError()) {
        if (capture.OutOfMemory())
            throw CXmlError(kResultOutOfMemory);
        throw CXmlError(kResultFail, capture.HasError() ? capture.Message() : std::wstring(kSerializeFailed));
    }
    return out;
}

} // namespace

bool isKnownEncoding(const std::string& encoding) {
    if (encoding.empty())
        return false;
    LibraryErrorCapture capture;
    xmlCharEncodingHandlerPtr handler = xmlFindCharEncodingHandler(encoding.c_str());
    if (!handler)
        return false;
    xmlCharEncCloseFunc(handler);
    return true;
}

std::string serializeDocument(xmlDocPtr document, const std::string& encoding, bool indent) {
    const char* name = encoding.empty() ? (document->encoding ? reinterpret_cast<const char*>(document->encoding) : kUtf8)
                                        : encoding.c_str();
    const int options = indent ? XML_SAVE_FORMAT : 0;
    return saveToString(name, options, [document](xmlSaveCtxtPtr save) { return xmlSaveDoc(save, document); });
}

std::wstring nodeMarkup(xmlNodePtr node) {
    if (!node)
        throw CXmlError(kResultPointer);
    std::string markup;
    if (node->type == XML_DOCUMENT_NODE || node->type == XML_HTML_DOCUMENT_NODE) {
        auto* document = reinterpret_cast<xmlDocPtr>(node);
        markup = saveToString(kUtf8, 0, [document](xmlSaveCtxtPtr save) { return xmlSaveDoc(save, document); });
    } else if (node->type == XML_ELEMENT_NODE) {
        // A copy carries the declarations of the namespaces it uses that sit on
        // ancestors, so the markup stands on its own.
        std::unique_ptr<xmlNode, void (*)(xmlNodePtr)> copy(xmlDocCopyNode(node, node->doc, 1), xmlFreeNode);
        if (!copy)
            throw CXmlError(kResultOutOfMemory);
        markup = saveToString(kUtf8, 0, [&copy](xmlSaveCtxtPtr save) { return xmlSaveTree(save, copy.get()); });
    } else {
        markup = saveToString(kUtf8, 0, [node](xmlSaveCtxtPtr save) { return xmlSaveTree(save, node); });
        // An attribute is written with the blank that separates it in a tag.
        if (node->type == XML_ATTRIBUTE_NODE && !markup.empty() && markup.front() == ' ')
            markup.erase(0, 1);
    }
    return convert::Utf8ToWide(markup);
}

} // namespace RkXml::detail
