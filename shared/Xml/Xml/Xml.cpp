#include "shared/Xml/Xml/Xml.h"

#include "platform/LastError.h"
#include "shared/Common/Utility.h"
#include "shared/File/FileAttributes.h"
#include "shared/Xml/Xml/XmlDocState.h"
#include "shared/Xml/Xml/XmlError.h"
#include "shared/Xml/Xml/XmlLog.h"
#include "shared/Xml/Xml/XmlReader.h"
#include "shared/Xml/Xml/XmlTree.h"
#include "shared/Xml/Xml/XmlWriter.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <utility>

namespace RkXml {

using detail::xmlLogger;

namespace {

constexpr char kXmlVersion[] = "1.0";
// A saved document's text is written with one 32-bit count.
constexpr std::size_t kMaxSavedBytes = UINT32_MAX;

std::wstring textOf(const wchar_t* text) { return text ? std::wstring(text) : std::wstring(); }

class OutputFile {
public:
    explicit OutputFile(const std::string& path)
        : m_fd(::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666)) {}
    ~OutputFile() {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;

    bool IsOpen() const noexcept { return m_fd >= 0; }

    // Writes everything, then flushes it to the disk. Sets errno on failure.
    bool WriteAllAndFlush(std::string_view bytes) {
        while (!bytes.empty()) {
            const ssize_t written = ::write(m_fd, bytes.data(), bytes.size());
            if (written < 0) {
                if (errno == EINTR)
                    continue;
                return false;
            }
            bytes.remove_prefix(static_cast<std::size_t>(written));
        }
        if (::fsync(m_fd) != 0)
            return false;
        const int fd = std::exchange(m_fd, -1);
        return ::close(fd) == 0;
    }

private:
    int m_fd;
};

// The system's text for the errno of the failed call.
std::wstring errnoText() { return getErrorText(platform::win32FromErrno(errno)); }

} // namespace

CXml::~CXml() { Close(); }

void CXml::Close() {
    m_selectionNamespaces.clear();
    m_fileName.clear();
    m_document.reset();
}

int CXml::CreateInstance() {
    const auto log = xmlLogger();
    Close();
    detail::ensureLibraryReady();
    detail::XmlDocPtr document(xmlNewDoc(reinterpret_cast<const xmlChar*>(kXmlVersion)));
    if (!document) {
        const std::wstring description = describeResult(kResultOutOfMemory);
        XLOG_ERROR(log, L"Unable to instantiate XML parser: " << (description.empty() ? kUnknownError : description));
        return 0;
    }
    m_document = std::make_shared<detail::DocState>(std::move(document));
    m_fileName.clear();
    m_selectionNamespaces.clear();
    return 1;
}

int CXml::load(const std::string& source, bool fromFile) {
    detail::ParseOutcome outcome = fromFile ? detail::parseFile(source) : detail::parseText(source);
    if (outcome.outOfMemory)
        throw CXmlError(kResultOutOfMemory);
    if (!outcome.document) {
        m_parseError = std::move(outcome.error);
        return 0;
    }
    // Nothing was handed out from the empty document yet: replace it whole.
    m_document = std::make_shared<detail::DocState>(std::move(outcome.document));
    return 1;
}

int CXml::Open(const wchar_t* path) {
    const auto log = xmlLogger();
    if (!path || !fileExists(path))
        return 0;
    m_parseError.clear();
    if (!CreateInstance())
        return 0;
    m_fileName = path;
    try {
        return load(detail::toUtf8(path), true);
    } catch (const CXmlError& e) {
        XLOG_ERROR(log, L"XML exception attempting to open file '" << path << L"' : " << comErrorToString(e));
        return 0;
    }
}

int CXml::LoadXml(const wchar_t* text) {
    const auto log = xmlLogger();
    m_parseError.clear();
    if (!CreateInstance())
        return 0;
    try {
        return load(detail::toUtf8(textOf(text)), false);
    } catch (const CXmlError& e) {
        XLOG_ERROR(log, L"XML exception attempting to load XML content : " << comErrorToString(e));
        return 0;
    }
}

int CXml::Create(const wchar_t* rootName, const wchar_t* prefix, const wchar_t* namespaceUri) {
    const auto log = xmlLogger();
    if (!CreateInstance())
        return 0;
    m_fileName.clear();
    // The new document already carries the declaration version="1.0".
    try {
        CXmlNodePtr root = CreateNode(rootName, prefix, namespaceUri);
        if (!root || !root->m_node)
            throw CXmlError(kResultPointer);
        detail::appendChild(*m_document, reinterpret_cast<xmlNodePtr>(m_document->Document()), root->m_node);
        return 1;
    } catch (const CXmlError& e) {
        XLOG_ERROR(log, L"XML exception attemping to create file '" << textOf(rootName) << L"', prefix: '"
                                                                    << textOf(prefix) << L"', namespace URI: '"
                                                                    << textOf(namespaceUri) << L"' : "
                                                                    << comErrorToString(e));
        return 0;
    }
}

CXmlNodePtr CXml::CreateNode(const wchar_t* name, const wchar_t* prefix, const wchar_t* namespaceUri) {
    try {
        if (!m_document)
            throw CXmlError(kResultPointer);
        xmlNodePtr element = detail::newElement(*m_document, textOf(name), textOf(prefix), textOf(namespaceUri));
        return std::make_shared<CXmlNode>(m_document, element);
    } catch (const CXmlError& e) {
        XLOG_ERROR(xmlLogger(), L"XML exception creating node '" << textOf(name) << L"', prefix: '" << textOf(prefix)
                                                                 << L"', namespace URI: '" << textOf(namespaceUri)
                                                                 << L"' : " << comErrorToString(e));
        return std::make_shared<CXmlNode>();
    }
}

void CXml::AddSelectionNamespace(const wchar_t* prefix, const wchar_t* namespaceUri) {
    m_selectionNamespaces[textOf(prefix)] = textOf(namespaceUri);
    try {
        if (!m_document)
            throw CXmlError(kResultPointer);
        // The whole set is refused when one prefix is not a name.
        for (const auto& entry : m_selectionNamespaces) {
            const std::string name = detail::toUtf8(entry.first);
            if (name.empty() || xmlValidateNCName(detail::xmlText(name), 0) != 0)
                throw CXmlError(kResultFail, detail::kNotAName);
        }
        m_document->SetSelectionNamespaces(m_selectionNamespaces);
    } catch (const CXmlError& e) {
        XLOG_ERROR(xmlLogger(), L"XML exception adding namespace node '" << textOf(namespaceUri) << L"', prefix: '"
                                                                         << textOf(prefix) << L"' : "
                                                                         << comErrorToString(e));
    }
}

CXmlNodePtr CXml::GetRoot() {
    if (!m_document)
        return nullptr;
    return std::make_shared<CXmlNode>(m_document, xmlDocGetRootElement(m_document->Document()));
}

int CXml::Save(const wchar_t* path) {
    if (!m_document)
        return 1;
    const std::wstring target = path ? std::wstring(path) : m_fileName;
    try {
        const std::string bytes = detail::serializeDocument(m_document->Document(), {}, false);
        OutputFile file(detail::toUtf8(target));
        if (!file.IsOpen() || !file.WriteAllAndFlush(bytes))
            throw CXmlError(kResultFail, errnoText());
        if (path)
            m_fileName = path;
        return 1;
    } catch (const CXmlError& e) {
        XLOG_ERROR(xmlLogger(), L"XML exception saving file '" << textOf(path) << L"' : " << comErrorToString(e));
        return 0;
    }
}

int CXml::SaveWithFormatted(const wchar_t* path, const wchar_t* encoding) {
    if (!m_document)
        return 0;
    // An encoding the writer cannot produce ends the save before any file is touched.
    const std::string encodingName = detail::toUtf8(textOf(encoding));
    if (!detail::isKnownEncoding(encodingName))
        return 0;
    std::string bytes;
    try {
        bytes = detail::serializeDocument(m_document->Document(), encodingName, true);
    } catch (const CXmlError& e) {
        XLOG_ERROR(xmlLogger(), L"XML exception saving formatted file '" << textOf(path) << L"' : "
                                                                         << comErrorToString(e));
        return 0;
    }
    const std::wstring target = path ? std::wstring(path) : m_fileName;
    if (!SaveStreamToFile(bytes, target.c_str()))
        return 0;
    if (path)
        m_fileName = path;
    return 1;
}

int CXml::SaveStreamToFile(std::string_view bytes, const wchar_t* path) {
    const auto log = xmlLogger();
    const std::wstring target = textOf(path);
    if (bytes.size() > kMaxSavedBytes) {
        XLOG_ERROR(log, L"Error saving XML file '" << target << L"' : " << detail::kTooLarge);
        return 0;
    }
    OutputFile file(detail::toUtf8(target));
    if (!file.IsOpen()) {
        XLOG_ERROR(log, L"Error saving XML file '" << target << L"' : " << errnoText());
        return 0;
    }
    if (!file.WriteAllAndFlush(bytes)) {
        XLOG_ERROR(log, L"Error saving XML file '" << target << L"' : " << errnoText());
        return 0;
    }
    return 1;
}

} // namespace RkXml
