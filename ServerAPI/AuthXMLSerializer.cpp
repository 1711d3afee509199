#include "ServerAPI/AuthXMLSerializer.h"

#include "ServerAPI/AuthSourceXmlMapping.h"
#include "ServerAPI/AuthenticationConfig.h"
#include "XmlSerializers/XmlSerializers/DataFileFrame.h"

#include <sstream>

using namespace serialize;

namespace {

// The authentication file for the data file frame: ns1-prefixed graph
// writer, always indented; a missing file leaves the configuration as it
// was; a file that does not read is copied aside (the owner then installs
// and saves default sources) but never rewritten here.
const CDataFileDescription& authenticationFileDescription()
{
    static const CDataFileDescription description = [] {
        CDataFileDescription d;
        d.fileWritePrefix = L"Authentication file write error : ";
        d.streamWritePrefix = L"serializeXMLToStream error: ";
        d.streamReadPrefix = L"serializeXMLFromStream error: ";
        d.fileReadPrefix = L"Authentication read XML file error: ";
        d.missingMessage = L"The authentication file does not exist";
        d.backupKind = L"authentication";
        d.writerSet = DataFileWriterSet::GraphIndented;
        d.missing = DataFileMissing::KeepCollection;
        d.indentFile = true;
        d.indentString = true;
        return d;
    }();
    return description;
}

// Reads one document; the configuration changes only when it parsed. The
// runtime's code, SOAP_OK when read; `anySource` tells whether the document
// held a source element.
int readDocument(std::istream& in, CAuthenticationConfig& config, bool& anySource)
{
    ns1__AuthenticationType document;
    anySource = false;
    return dataFileFrame::readStream(
        authenticationFileDescription(), in,
        [&](soap* ctx) {
            document.soap_default(ctx);
            return document.soap_get(ctx, "quillmar", nullptr) != nullptr;
        },
        [&] {
            anySource = authxml::configurationFromXml(document, config);
            return true;
        });
}

} // namespace

bool CAuthXMLSerializer::serializeXMLToStream(const CAuthenticationConfig& config, std::ostream& out)
{
    ns1__AuthenticationType document;
    return dataFileFrame::writeStream(
        authenticationFileDescription(), out, true,
        [&](soap* ctx) {
            document.soap_default(ctx);
            const bool built = authxml::configurationToXml(ctx, config, document);
            document.soap_serialize(ctx);
            return built;
        },
        [&](soap* ctx) { return document.soap_put(ctx, "quillmar", nullptr); });
}

bool CAuthXMLSerializer::serializeXMLFromStream(std::istream& in, CAuthenticationConfig& config)
{
    bool anySource = false;
    return readDocument(in, config, anySource) == SOAP_OK && anySource;
}

bool CAuthXMLSerializer::serializeXMLToFile(const CAuthenticationConfig& config, const std::wstring& path)
{
    return dataFileFrame::writeFile(authenticationFileDescription(), path,
        [&](std::ostream& out) { return serializeXMLToStream(config, out); });
}

bool CAuthXMLSerializer::serializeXMLFromFile(const std::wstring& path, CAuthenticationConfig& config)
{
    bool anySource = false;
    const CDataFileReadResult result = dataFileFrame::readFile(
        authenticationFileDescription(), path,
        [&](std::istream& in) { return readDocument(in, config, anySource); },
        [] {}, [](const std::wstring&) { return false; });
    return result.loaded() && anySource;
}

bool CAuthXMLSerializer::serializeXMLToString(const CAuthenticationConfig& config, std::wstring& text)
{
    std::ostringstream out;
    if (!serializeXMLToStream(config, out))
        return false;
    text = dataFileFrame::utf8ToWide(out.str());
    return true;
}

bool CAuthXMLSerializer::serializeXMLFromString(const std::wstring& text, CAuthenticationConfig& config)
{
    std::istringstream in(dataFileFrame::wideToUtf8(text));
    return serializeXMLFromStream(in, config);
}
