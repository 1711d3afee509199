#pragma once
// CMimeXMLSerializer: the reader and writer of the MIME map file
// ("mimemapping.xml" in the data folder), the content type of served files by
// file-name extension, under the root "quillmar" of type ns1:MimeMappingType.
// The same document travels as text through the administration API.
//
// Extensions are lower-cased on reading, the first of two mappings of one
// extension counts, and "image/jpg" for jpg or jpeg reads as "image/jpeg".
// Saving replaces the file in one step through a temporary file beside it.
// A missing file is created with the built-in table; a file that exists but
// does not read is copied aside and left as it is, and the caller gets the
// built-in table in memory (readFile tells it not to save over the file).
//
// No state: the operations are static and lock nothing.

#include "XmlSerializers/XmlSerializers/DataFileFrame.h"

#include <istream>
#include <map>
#include <ostream>
#include <string>

class CMimeXMLSerializer {
public:
	using MimeMap = std::map<std::wstring, std::wstring>;

	// The map empties and takes the built-in table of 75 extensions. Pages
	// and scripts ("html", "htm", "js") are plain text, so that files served
	// from users' folders never run in a browser.
	static void setDefaultMappings(MimeMap& mappings);

	static bool serializeXMLToFile(const MimeMap& mappings, const std::wstring& path);
	static bool serializeXMLToStream(const MimeMap& mappings, std::ostream& out);
	static bool serializeXMLToString(const MimeMap& mappings, std::wstring& text);

	// The map changes only when the whole document was read.
	static bool serializeXMLFromStream(std::istream& in, MimeMap& mappings);
	static bool serializeXMLFromString(const std::wstring& text, MimeMap& mappings);

	// Reads the file. On any failure the map holds the built-in table; a
	// missing file is then written with it (the result's status is Missing),
	// a file that does not read is copied aside (backedUp) and never written.
	static CDataFileReadResult readFile(const std::wstring& path, MimeMap& mappings);
	// readFile, true only when the file was read.
	static bool serializeXMLFromFile(const std::wstring& path, MimeMap& mappings);
};
