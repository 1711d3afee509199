#include "shared/Xml/Xml/XmlReader.h"

#include "platform/LastError.h"
#include "shared/Xml/Xml/XmlTexts.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <climits>

namespace RkXml::detail {

namespace {

// Blank text between elements is dropped, as the DOM would with white space
// not preserved. Never XML_PARSE_NOENT, DTDLOAD, DTDATTR or XINCLUDE.
constexpr int kParseOptions = XML_PARSE_NONET | XML_PARSE_NOBLANKS | XML_PARSE_NOERROR | XML_PARSE_NOWARNING;

constexpr char kUtf8[] = "UTF-8";

class FileDescriptor {
public:
    explicit FileDescriptor(int fd) : m_fd(fd) {}
    ~FileDescriptor() {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;
    int get() const noexcept { return m_fd; }

private:
    int m_fd;
};

// Marks the parse as refused; the parser's context carries the flag.
void refuseDoctype(void* userData, const xmlChar*, const xmlChar*, const xmlChar*) {
    auto* parser = static_cast<xmlParserCtxtPtr>(userData);
    *static_cast<bool*>(parser->_private) = true;
    parser->wellFormed = 0;
    xmlStopParser(parser);
}

// Runs one parse with a fresh parser context. `read` calls the libxml2
// reader function with the context and the options.
template <typename Read>
ParseOutcome parseWith(Read read) {
    ensureLibraryReady();
    ParseOutcome outcome;
    LibraryErrorCapture capture;
    ParserContextPtr parser(xmlNewParserCtxt());
    if (!parser) {
        outcome.outOfMemory = true;
        return outcome;
    }
    bool doctypeSeen = false;
    parser->_private = &doctypeSeen;
    parser->sax->internalSubset = refuseDoctype;

    XmlDocPtr document(read(parser.get(), kParseOptions));
    const bool namespacesWellFormed = parser->nsWellFormed != 0;
    if (document && !doctypeSeen && namespacesWellFormed) {
        outcome.document = std::move(document);
        return outcome;
    }
    outcome.outOfMemory = capture.OutOfMemory();
    if (doctypeSeen)
        outcome.error = kDoctypeRefused;
    else if (capture.HasError())
        outcome.error = capture.Message();
    else
        outcome.error = kNotWellFormed;
    return outcome;
}

} // namespace

ParseOutcome parseFile(const std::string& path) {
    FileDescriptor file(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (file.get() < 0) {
        ParseOutcome outcome;
        outcome.error = platform::systemMessage(platform::win32FromErrno(errno));
        return outcome;
    }
    return parseWith([&](xmlParserCtxtPtr parser, int options) {
        return xmlCtxtReadFd(parser, file.get(), path.c_str(), nullptr, options);
    });
}

ParseOutcome parseText(const std::string& utf8) {
    if (utf8.size() > static_cast<std::size_t>(INT_MAX)) {
        ParseOutcome outcome;
        outcome.error = kTooLarge;
        return outcome;
    }
    return parseWith([&](xmlParserCtxtPtr parser, int options) {
        return xmlCtxtReadMemory(parser, utf8.data(), static_cast<int>(utf8.size()), nullptr, kUtf8,
                                 options | XML_PARSE_IGNORE_ENC);
    });
}

} // namespace RkXml::detail
