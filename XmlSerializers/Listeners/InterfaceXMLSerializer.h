#pragma once
// CInterfaceXMLSerializer: the reader and writer of the listeners file
// ("listeners_7.0.xml" in the data folder), a list of listener definitions
// under the root "quillmar" of type ns1:InterfacesType. The same document
// travels as text through the administration API.
//
// The object holds the data folder: a file may carry a web client's logo or
// login icon as content, which the reader writes to
// <data folder>/companylogos/<listener address>/<file name>. With an empty
// data folder such content is not written and the image path stays empty.
//
// Saving replaces the file in one step through a temporary file beside it,
// so a failed save leaves the old file as it was. Reading is strict: a
// missing required member, an unknown element or a bad value fails the whole
// read and leaves the output list as it was. A missing file is created
// empty.
//
//   CInterfaceXMLSerializer serializer(dataFolder);
//   std::vector<CInterface> listeners;
//   if (!serializer.serializeXMLFromFile(path, listeners)) ...

#include "shared/Net/Interface.h"
#include "XmlSerializers/XmlSerializers/DataFileFrame.h"

#include <istream>
#include <ostream>
#include <string>
#include <vector>

class CInterfaceXMLSerializer
{
public:
	using Listeners = std::vector<CInterface>;

	// The value of the root's version attribute that the writer puts.
	static constexpr wchar_t kDocumentVersion[] = L"2.0";

	explicit CInterfaceXMLSerializer(std::wstring dataFolder);

	// Writes the visible listeners (hidden ones are never saved), indented,
	// to the file. The three flags are accepted for the callers' sake and
	// change nothing.
	bool serializeXMLToFile(const Listeners& listeners, const std::wstring& path, bool unused1 = false,
		bool unused2 = false, bool unused3 = false) const;
	// Writes the document to the stream; hidden listeners only when
	// includeHidden. The second flag changes nothing.
	bool serializeXMLToStream(const Listeners& listeners, std::ostream& out, bool indent, bool unused,
		bool includeHidden) const;
	// Replaces the list by the file's listeners. A missing file is written as
	// an empty document (the list cleared) and the result is that write's; a
	// file that does not open or read leaves the list as it was.
	bool serializeXMLFromFile(const std::wstring& path, Listeners& listeners) const;
	// Replaces the list by the document's listeners; unchanged when the
	// document does not read.
	bool serializeXMLFromStream(std::istream& in, Listeners& listeners) const;
	// The document as text, not indented, hidden listeners included.
	bool serializeXMLToString(const Listeners& listeners, std::wstring& text) const;
	// The same from a document given as text.
	bool serializeXMLFromString(const std::wstring& text, Listeners& listeners) const;

	// serializeXMLFromFile with the whole outcome: whether the file was
	// read, missing, or there but unreadable.
	CDataFileReadResult readFile(const std::wstring& path, Listeners& listeners) const;

private:
	using Frame = CDataFileFrame<serialize::ns1__InterfacesType, Listeners>;

	// The frame of the listeners file; hidden listeners are written only
	// with includeHidden.
	Frame frame(bool includeHidden) const;

	std::wstring m_dataFolder;
};
