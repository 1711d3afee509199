#include "XmlSerializers/XmlSerializers/MimeXMLSerializer.h"

#include "shared/Common/Loggers.h"
#include "shared/Common/StringUtil.h"
#include "shared/Common/xlogger.h"

#include <sstream>
#include <utility>

using namespace serialize;

namespace {

constexpr wchar_t kMimeDocumentVersion[] = L"1.0";

const CDataFileDescription& mimeFileDescription()
{
	static const CDataFileDescription description = [] {
		CDataFileDescription d;
		d.fileWritePrefix = L"serializeXMLToFile error: ";
		d.streamWritePrefix = L"serializeXMLToStream error: ";
		d.streamReadPrefix = L"serializeXMLFromStream error: ";
		d.fileReadPrefix = L"serializeXMLFromFile error: ";
		d.backupKind = L"MIME types";
		d.writerSet = DataFileWriterSet::GraphIndented;
		d.missing = DataFileMissing::KeepCollection;
		d.indentFile = true;
		d.indentString = true;
		return d;
	}();
	return description;
}

bool buildMimeDocument(soap* ctx, const CMimeXMLSerializer::MimeMap& mappings, ns1__MimeMappingType& document)
{
	document.version = kMimeDocumentVersion;
	document.mime = soap_new_ns1__MimeMappingList(ctx);
	if (!document.mime)
		return false;
	document.mime->mapping.reserve(mappings.size());
	for (const auto& [extension, type] : mappings) {
		ns1__MimeMapping* mapping = soap_new_ns1__MimeMapping(ctx);
		if (!mapping)
			return false;
		mapping->fileExt = extension;
		mapping->mimeType = type;
		document.mime->mapping.push_back(mapping);
	}
	return true;
}

// jpg and jpeg given the non-standard "image/jpg" are served as "image/jpeg".
std::wstring normalizedMimeType(const std::wstring& extension, const std::wstring& type)
{
	if ((extension == L"jpg" || extension == L"jpeg") && type == L"image/jpg")
		return L"image/jpeg";
	return type;
}

bool convertMimeDocument(const ns1__MimeMappingType& document, CMimeXMLSerializer::MimeMap& mappings)
{
	if (!document.mime)
		return true;
	for (const ns1__MimeMapping* mapping : document.mime->mapping) {
		if (!mapping)
			continue;
		std::wstring extension = toLowerCase(mapping->fileExt);
		std::wstring type = normalizedMimeType(extension, mapping->mimeType);
		// The first mapping of an extension counts.
		mappings.emplace(std::move(extension), std::move(type));
	}
	return true;
}

const CDataFileFrame<ns1__MimeMappingType, CMimeXMLSerializer::MimeMap>& mimeFrame()
{
	static const CDataFileFrame<ns1__MimeMappingType, CMimeXMLSerializer::MimeMap> frame(
		mimeFileDescription(), buildMimeDocument, convertMimeDocument);
	return frame;
}

} // namespace

void CMimeXMLSerializer::setDefaultMappings(MimeMap& mappings)
{
	// Grouped by type: the type, then its extensions separated by blanks in
	// the order they are added.
	static constexpr std::pair<const wchar_t*, const wchar_t*> kDefaults[] = {
		{L"text/plain", L"html htm js txt cpp h cc c"},
		{L"image/png", L"png"},
		{L"image/jpeg", L"jpg jpeg"},
		{L"image/gif", L"gif"},
		{L"image/x-icon", L"ico"},
		{L"image/bmp", L"bmp"},
		{L"text/css", L"css"},
		{L"application/x-font-ttf", L"ttf"},
		{L"application/x-font-opentype", L"otf"},
		{L"application/font-woff", L"woff"},
		{L"application/font-woff2", L"woff2"},
		{L"application/vnd.ms-fontobject", L"eot"},
		{L"text/xml", L"xml xsd wsdl xsl"},
		{L"application/xslt+xml", L"xslt"},
		{L"application/x-x509-user-cert", L"crt cert cer der pem"},
		{L"application/x-pkcs12", L"p12 pfx"},
		{L"application/x-pkcs10", L"p10"},
		{L"application/pkix-crl", L"crl"},
		{L"application/x-shockwave-flash", L"swf"},
		{L"video/mpeg-2", L"mpv2 mp2v"},
		{L"video/mp4", L"m4v mp4"},
		{L"video/x-ms-wmv", L"wmv"},
		{L"video/x-msvideo", L"avi"},
		{L"video/x-ms-asf", L"asf"},
		{L"video/quicktime", L"mov qt"},
		{L"video/mpeg", L"mp2 m1v m2v mpeg mpg mpe"},
		{L"video/ogg", L"ogv"},
		{L"video/webm", L"webm"},
		{L"application/ogg", L"ogg"},
		{L"application/pdf", L"pdf"},
		{L"application/msword", L"doc dot"},
		{L"application/rtf", L"rtf"},
		{L"application/epub+zip", L"epub"},
		{L"application/x-gzip", L"gz gzip"},
		{L"application/zip", L"zip"},
		{L"application/x-7z-compressed", L"7z"},
		{L"application/x-rar-compressed", L"rar"},
		{L"application/arj", L"arj"},
		{L"application/vnd.openxmlformats-officedocument.wordprocessingml.document", L"docx"},
		{L"application/vnd.ms-excel", L"xls xlt xla xlw"},
		{L"application/vnd.openxmlformats-officedocument.spreadsheetml.sheet", L"xlsx"},
		{L"application/vnd.openxmlformats-officedocument.spreadsheetml.template", L"xltx"},
		{L"application/vnd.ms-powerpoint", L"ppt pot pps"},
		{L"application/vnd.openxmlformats-officedocument.presentationml.presentation", L"pptx"},
	};
	mappings.clear();
	for (const auto& [type, extensions] : kDefaults) {
		std::wistringstream words(extensions);
		for (std::wstring extension; words >> extension;)
			mappings.emplace(extension, type);
	}
}

bool CMimeXMLSerializer::serializeXMLToFile(const MimeMap& mappings, const std::wstring& path)
{
	return mimeFrame().toFile(mappings, path);
}

bool CMimeXMLSerializer::serializeXMLToStream(const MimeMap& mappings, std::ostream& out)
{
	return mimeFrame().toStream(mappings, out, true);
}

bool CMimeXMLSerializer::serializeXMLToString(const MimeMap& mappings, std::wstring& text)
{
	return mimeFrame().toString(mappings, text);
}

bool CMimeXMLSerializer::serializeXMLFromStream(std::istream& in, MimeMap& mappings)
{
	return mimeFrame().fromStream(in, mappings);
}

bool CMimeXMLSerializer::serializeXMLFromString(const std::wstring& text, MimeMap& mappings)
{
	return mimeFrame().fromString(text, mappings);
}

CDataFileReadResult CMimeXMLSerializer::readFile(const std::wstring& path, MimeMap& mappings)
{
	CDataFileReadResult result = mimeFrame().fromFile(path, mappings);
	if (result.loaded())
		return result;
	setDefaultMappings(mappings);
	result.ok = false;
	if (result.status == CDataFileReadResult::Missing) {
		XLOG_DEBUG(loggers::server(), L"Unable to load MIME types file - setting defaults and saving to file");
		result.defaultsSaved = serializeXMLToFile(mappings, path);
	}
	return result;
}

bool CMimeXMLSerializer::serializeXMLFromFile(const std::wstring& path, MimeMap& mappings)
{
	return readFile(path, mappings).loaded();
}
