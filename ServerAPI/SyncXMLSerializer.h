#pragma once
// CSyncXMLSerializer: the reader and writer of the backup servers file
// ("backup_servers_4.0.xml" in the data folder): the synchronisation
// schedule and the partner servers the configuration is copied to, under the
// root "quillmar" of type ns1:SyncServerType. The same document travels as
// text through the administration API.
//
// A partner's password is written only as the protected text of
// CEncryptData (AES-128-CBC); a password that cannot be protected fails the
// whole save, and one that does not decipher on reading reads as empty with a
// WARN line naming the partner. No password reaches a log line.
//
// Saving replaces the file in one step through a temporary file beside it.
// Reading is all or nothing: the settings change only when the whole
// document was read, and then their list is replaced. A missing file is
// created from the settings as they are; a file that does not read is
// copied aside and left as it is, never written over (readFile tells the
// owner so).
//
// No state: the operations are static and lock nothing; the owner keeps its
// loads and saves apart.

#include "XmlSerializers/XmlSerializers/DataFileFrame.h"

#include <istream>
#include <ostream>
#include <string>

class CSyncServerSettings;

class CSyncXMLSerializer {
public:
	static bool serializeXMLToFile(const CSyncServerSettings& settings, const std::wstring& path);
	static bool serializeXMLToStream(const CSyncServerSettings& settings, std::ostream& out);
	static bool serializeXMLToString(const CSyncServerSettings& settings, std::wstring& text);

	static bool serializeXMLFromStream(std::istream& in, CSyncServerSettings& settings);
	static bool serializeXMLFromString(const std::wstring& text, CSyncServerSettings& settings);

	// Reads the file; a missing one is then written from the settings as
	// they stand (the result's status is Missing).
	static CDataFileReadResult readFile(const std::wstring& path, CSyncServerSettings& settings);
	// readFile, true only when the file was read.
	static bool serializeXMLFromFile(const std::wstring& path, CSyncServerSettings& settings);
};
