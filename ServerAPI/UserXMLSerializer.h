#pragma once
// CUserXMLSerializer: the users file ("users_8.0.xml" in the data folder)
// and the same document as one text for the administration API. Copies the
// user store's map into a tree of the generated schema records and writes it
// under the root "quillmar", or reads such a document strictly and copies it
// into a map.
//
// The serializer keeps only the data folder, which reading needs to place
// public keys that a document carries as content (in the user's key folder,
// "publickeys/users/<name>"; a name that could leave that folder writes no
// key file, but the account is still read). It locks nothing; callers hand
// over a map that no other thread changes during the call.
//
// A read is all or nothing: the caller's map is replaced only when the whole
// document parsed; otherwise it is left as it was and false is returned. An
// unreadable file is first copied aside ("<path>.<n>.backup"); the caller
// must then keep its store marked as not loaded and must not save it over
// the file (the read result's safeToSave() says when it may).
//
// Passwords are written hashed (a clear password is hashed into the file,
// never written as it is); the store's own values are not changed.

#include "ServerAPI/UsersService.h"
#include "XmlSerializers/XmlSerializers/DataFileFrame.h"
#include "shared/Security/MultiFactorAuthentication.h"

#include <istream>
#include <map>
#include <ostream>
#include <string>

class CUserXMLSerializer {
public:
    // Second-factor records of an older users file, by exact user name.
    using MfaRecordMap = std::map<std::wstring, CMultiFactorAuthentication>;

    explicit CUserXMLSerializer(std::wstring dataFolder);

    // Writes the users file through a temporary file beside it, indented.
    // With embedKeyFiles a public key held as an existing file's path is
    // written as the file's content. The third argument has no effect.
    bool serializeXMLToFile(const UserMap& users, const std::wstring& path, bool unused, bool embedKeyFiles) const;
    bool serializeXMLToStream(const UserMap& users, std::ostream& out, bool indent, bool embedKeyFiles) const;
    // The document without indentation; out is changed only on success.
    bool serializeXMLToString(const UserMap& users, std::wstring& out, bool unused, bool embedKeyFiles) const;

    // Reads the users file; a missing file is a success that leaves users as
    // it was. historyLength is the most old passwords kept per account; a
    // negative value keeps all. result, when given, receives the frame's
    // outcome (loaded, missing, unreadable and whether it was copied aside).
    bool serializeXMLFromFile(const std::wstring& path, UserMap& users, int historyLength,
                              CDataFileReadResult* result = nullptr) const;
    // Replaces users by the document's accounts when it reads whole.
    bool serializeXMLFromStream(std::istream& in, UserMap& users, int historyLength) const;
    bool serializeXMLFromString(const std::wstring& text, UserMap& users, int historyLength) const;

    // Only the second-factor records of an older users file (the
    // configuration upgrade): one per user that has an "authentication"
    // element. A missing file is a success with nothing read; an unreadable
    // one fails without a backup copy.
    bool serializeXMLFromFile(const std::wstring& path, MfaRecordMap& records) const;
    bool serializeXMLFromStream(std::istream& in, MfaRecordMap& records) const;

private:
    std::wstring m_dataFolder;
};
