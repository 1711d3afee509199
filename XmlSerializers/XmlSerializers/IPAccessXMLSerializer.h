#pragma once
// CIPAccessXMLSerializer: the reader and writer of the IP access list file
// ("ip_access_2.0.xml" in the data folder): the list's mode and its entries,
// single addresses and ranges with the moment each was added, how many
// minutes it holds and a note, under the root "quillmar" of type
// ns1:IpAccessType.
//
// Saving replaces the file in one step through a temporary file beside it.
// Reading is all or nothing: the manager changes only when the whole
// document was read (a document without a list empties it and keeps its
// mode; a repeated entry keeps its first occurrence). A missing file leaves
// the manager as it was; a file that does not read is copied aside and left
// as it is, never written over (readFile tells the owner so).
//
// No state: the operations are static and lock nothing beyond the manager's
// own lock.

#include "XmlSerializers/XmlSerializers/DataFileFrame.h"

#include <istream>
#include <ostream>
#include <string>

class CIPAccessManager;

class CIPAccessXMLSerializer {
public:
	static bool serializeXMLToFile(const CIPAccessManager& manager, const std::wstring& path);
	static bool serializeXMLToStream(const CIPAccessManager& manager, std::ostream& out, bool indent);
	static bool serializeXMLToString(const CIPAccessManager& manager, std::wstring& text, bool indent);

	static bool serializeXMLFromStream(std::istream& in, CIPAccessManager& manager);
	static bool serializeXMLFromString(const std::wstring& text, CIPAccessManager& manager);

	static CDataFileReadResult readFile(const std::wstring& path, CIPAccessManager& manager);
	// readFile's result in the serializers' sense: true when read or missing.
	static bool serializeXMLFromFile(const std::wstring& path, CIPAccessManager& manager);
};
