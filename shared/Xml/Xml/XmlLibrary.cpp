#include "shared/Xml/Xml/XmlLibrary.h"

#include "shared/Common/CharConvert.h"

#include <libxml/globals.h>

#include <cstdarg>
#include <cstdio>
#include <mutex>

namespace RkXml::detail {

namespace {

std::once_flag g_libraryInit;

// libxml2 messages end in a line break.
std::string withoutTrailingBreaks(const char* message) {
    std::string text = message ? message : "";
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r'))
        text.pop_back();
    return text;
}

} // namespace

void ensureLibraryReady() {
    std::call_once(g_libraryInit, [] { xmlInitParser(); });
}

std::string toUtf8(std::wstring_view text) { return convert::WideToUtf8(text); }

std::wstring fromXml(const xmlChar* text) {
    if (!text)
        return {};
    return convert::Utf8ToWide(reinterpret_cast<const char*>(text));
}

std::wstring takeXmlString(xmlChar* text) {
    XmlStringPtr owner(text);
    return fromXml(owner.get());
}

LibraryErrorCapture::LibraryErrorCapture()
    : m_previousStructured(xmlStructuredError), m_previousStructuredContext(xmlStructuredErrorContext),
      m_previousGeneric(xmlGenericError), m_previousGenericContext(xmlGenericErrorContext) {
    ensureLibraryReady();
    xmlSetStructuredErrorFunc(this, &LibraryErrorCapture::onStructuredError);
    xmlSetGenericErrorFunc(this, &LibraryErrorCapture::onGenericError);
}

LibraryErrorCapture::~LibraryErrorCapture() {
    xmlSetStructuredErrorFunc(m_previousStructuredContext, m_previousStructured);
    xmlSetGenericErrorFunc(m_previousGenericContext, m_previousGeneric);
}

void LibraryErrorCapture::onStructuredError(void* self, xmlErrorPtr error) {
    auto* capture = static_cast<LibraryErrorCapture*>(self);
    if (!capture || !error || error->level < XML_ERR_ERROR)
        return;
    if (error->code == XML_ERR_NO_MEMORY)
        capture->m_outOfMemory = true;
    if (!capture->m_message.empty())
        return;
    std::string text = withoutTrailingBreaks(error->message);
    if (text.empty())
        text = "XML error " + std::to_string(error->code);
    if (error->domain == XML_FROM_PARSER && error->line > 0) {
        text += " (line " + std::to_string(error->line);
        if (error->int2 > 0)
            text += ", column " + std::to_string(error->int2);
        text += ")";
    }
    capture->m_message = convert::Utf8ToWide(text);
}

// Unstructured reports (a few libxml2 functions still use them) carry their
// text in pieces; they only matter when nothing better was captured.
void LibraryErrorCapture::onGenericError(void* self, const char* format, ...) {
    auto* capture = static_cast<LibraryErrorCapture*>(self);
    if (!capture || !capture->m_message.empty() || !format)
        return;
    char buffer[512];
    va_list args;
    va_start(args, format);
    const int length = std::vsnprintf(buffer, sizeof buffer, format, args);
    va_end(args);
    if (length <= 0)
        return;
    const std::string text = withoutTrailingBreaks(buffer);
    if (!text.empty())
        capture->m_message = convert::Utf8ToWide(text);
}

} // namespace RkXml::detail
