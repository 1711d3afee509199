#pragma once
// The XML wrappers' hold on libxml2: owners for its objects, text
// conversion between wide strings and libxml2's UTF-8, and a guard that
// collects libxml2's error reports instead of letting them reach stderr.
// Used only inside shared/Xml.

#include <libxml/parser.h>
#include <libxml/tree.h>
#include <libxml/xmlerror.h>
#include <libxml/xmlstring.h>
#include <libxml/xpath.h>

#include <memory>
#include <string>
#include <string_view>

namespace RkXml::detail {

// Initialises libxml2 once per process (safe to call from any thread).
void ensureLibraryReady();

struct XmlStringFree {
    void operator()(xmlChar* text) const noexcept { xmlFree(text); }
};
struct XmlDocFree {
    void operator()(xmlDoc* doc) const noexcept { xmlFreeDoc(doc); }
};
struct ParserContextFree {
    void operator()(xmlParserCtxt* context) const noexcept { xmlFreeParserCtxt(context); }
};
struct XPathContextFree {
    void operator()(xmlXPathContext* context) const noexcept { xmlXPathFreeContext(context); }
};
struct XPathObjectFree {
    void operator()(xmlXPathObject* object) const noexcept { xmlXPathFreeObject(object); }
};

using XmlStringPtr = std::unique_ptr<xmlChar, XmlStringFree>;
using XmlDocPtr = std::unique_ptr<xmlDoc, XmlDocFree>;
using ParserContextPtr = std::unique_ptr<xmlParserCtxt, ParserContextFree>;
using XPathContextPtr = std::unique_ptr<xmlXPathContext, XPathContextFree>;
using XPathObjectPtr = std::unique_ptr<xmlXPathObject, XPathObjectFree>;

// Wide text as libxml2 takes it (UTF-8), and back.
std::string toUtf8(std::wstring_view text);
inline const xmlChar* xmlText(const std::string& utf8) { return reinterpret_cast<const xmlChar*>(utf8.c_str()); }
std::wstring fromXml(const xmlChar* text);
// Converts and frees a string that libxml2 allocated for the caller.
std::wstring takeXmlString(xmlChar* text);

// While alive, libxml2's error reports on this thread come here instead of
// stderr. Keeps the first error (warnings are dropped) as a one-line text
// with its place in the input when libxml2 knows it. Restores the thread's
// previous handlers when it ends.
class LibraryErrorCapture {
public:
    LibraryErrorCapture();
    ~LibraryErrorCapture();
    LibraryErrorCapture(const LibraryErrorCapture&) = delete;
    LibraryErrorCapture& operator=(const LibraryErrorCapture&) = delete;

    bool HasError() const noexcept { return !m_message.empty(); }
    bool OutOfMemory() const noexcept { return m_outOfMemory; }
    const std::wstring& Message() const noexcept { return m_message; }

private:
    static void onStructuredError(void* self, xmlErrorPtr error);
    static void onGenericError(void* self, const char* format, ...);

    xmlStructuredErrorFunc m_previousStructured;
    void* m_previousStructuredContext;
    xmlGenericErrorFunc m_previousGeneric;
    void* m_previousGenericContext;
    std::wstring m_message;
    bool m_outOfMemory = false;
};

} // namespace RkXml::detail
