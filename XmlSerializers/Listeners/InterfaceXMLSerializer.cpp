#include "XmlSerializers/Listeners/InterfaceXMLSerializer.h"

#include "XmlSerializers/Listeners/ListenerXmlMapping.h"

#include <utility>

using namespace serialize;

namespace {

// The listeners file for the data file frame: default-namespace graph
// writer, indented in the file and not in the text form; a missing file is
// written empty; a file that does not read is neither copied nor rewritten
// here (the listener serializer object keeps a copy before it saves over
// such a file).
CDataFileDescription listenersFileDescription()
{
	CDataFileDescription description;
	description.fileWritePrefix = L"Listener file write error : ";
	description.streamWritePrefix = L"Listener serialize XML to stream error: ";
	description.streamReadPrefix = L"Listener serialize XML from stream error: ";
	description.fileReadPrefix = L"Listener read XML file error: ";
	description.missingMessage = L"The listener settings file does not exist";
	description.writerSet = DataFileWriterSet::GraphDefaultNamespace;
	description.missing = DataFileMissing::WriteEmpty;
	description.indentFile = true;
	description.indentString = false;
	return description;
}

// The document of the listeners, built in the context. False when the
// context could not allocate (its error says so).
bool buildDocument(soap* ctx, const CInterfaceXMLSerializer::Listeners& listeners, bool includeHidden,
	ns1__InterfacesType& document)
{
	document.version = CInterfaceXMLSerializer::kDocumentVersion;
	document.listeners = soap_new_ns1__ListenerList(ctx);
	if (!document.listeners)
		return false;
	for (const CInterface& listener : listeners) {
		// Built for a hidden listener too, then left out of the list.
		ns1__Listener* element = listenerxml::listenerToXml(ctx, listener);
		if (!element)
			return false;
		if (includeHidden || !listener.options.isHidden())
			document.listeners->listener.push_back(element);
	}
	return true;
}

} // namespace

CInterfaceXMLSerializer::CInterfaceXMLSerializer(std::wstring dataFolder)
	: m_dataFolder(std::move(dataFolder))
{
}

CInterfaceXMLSerializer::Frame CInterfaceXMLSerializer::frame(bool includeHidden) const
{
	return Frame(
		listenersFileDescription(),
		[includeHidden](soap* ctx, const Listeners& listeners, ns1__InterfacesType& document) {
			return buildDocument(ctx, listeners, includeHidden, document);
		},
		[this](const ns1__InterfacesType& document, Listeners& listeners) {
			if (document.listeners) {
				for (const ns1__Listener* element : document.listeners->listener) {
					if (element)
						listeners.push_back(listenerxml::listenerFromXml(*element, m_dataFolder));
				}
			}
			return true;
		});
}

bool CInterfaceXMLSerializer::serializeXMLToFile(const Listeners& listeners, const std::wstring& path, bool, bool,
	bool) const
{
	return frame(false).toFile(listeners, path);
}

bool CInterfaceXMLSerializer::serializeXMLToStream(const Listeners& listeners, std::ostream& out, bool indent, bool,
	bool includeHidden) const
{
	return frame(includeHidden).toStream(listeners, out, indent);
}

CDataFileReadResult CInterfaceXMLSerializer::readFile(const std::wstring& path, Listeners& listeners) const
{
	return frame(false).fromFile(path, listeners);
}

bool CInterfaceXMLSerializer::serializeXMLFromFile(const std::wstring& path, Listeners& listeners) const
{
	return readFile(path, listeners).ok;
}

bool CInterfaceXMLSerializer::serializeXMLFromStream(std::istream& in, Listeners& listeners) const
{
	return frame(false).fromStream(in, listeners);
}

bool CInterfaceXMLSerializer::serializeXMLToString(const Listeners& listeners, std::wstring& text) const
{
	return frame(true).toString(listeners, text);
}

bool CInterfaceXMLSerializer::serializeXMLFromString(const std::wstring& text, Listeners& listeners) const
{
	return frame(false).fromString(text, listeners);
}
