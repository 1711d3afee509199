#pragma once
// CGroupXMLSerializer: the groups file ("groups_7.0.xml" in the data folder)
// and the same document as one text for the administration API. Copies the
// group store's map into a tree of the generated schema records and writes
// it under the root "quillmar", or reads such a document strictly and copies
// it into a map.
//
// The serializer keeps only the data folder, which reading needs to place
// public keys that a document carries as content (in the group's key folder,
// "publickeys/groups/<name>"; a name that could leave that folder writes no
// key file, but the group is still read). It locks nothing; callers hand
// over a map that no other thread changes during the call.
//
// A read is all or nothing: the caller's map is replaced only when the whole
// document parsed; otherwise it is left as it was and false is returned. An
// unreadable file is first copied aside ("<path>.<n>.backup"); the caller
// must then keep its store marked as not loaded and must not save it over
// the file (the read result's safeToSave() says when it may).

#include "ServerAPI/GroupsService.h"
#include "XmlSerializers/XmlSerializers/DataFileFrame.h"

#include <istream>
#include <ostream>
#include <string>

class CGroupXMLSerializer {
public:
    explicit CGroupXMLSerializer(std::wstring dataFolder);

    // Writes the groups file through a temporary file beside it, indented.
    // With embedKeyFiles a public key held as an existing file's path is
    // written as the file's content. The third argument has no effect.
    bool serializeXMLToFile(const GroupMap& groups, const std::wstring& path, bool unused, bool embedKeyFiles) const;
    bool serializeXMLToStream(const GroupMap& groups, std::ostream& out, bool indent, bool embedKeyFiles) const;
    // The document without indentation; out is changed only on success.
    bool serializeXMLToString(const GroupMap& groups, std::wstring& out, bool embedKeyFiles) const;

    // Reads the groups file; a missing file is a success that leaves groups
    // as it was. result, when given, receives the frame's outcome.
    bool serializeXMLFromFile(const std::wstring& path, GroupMap& groups,
                              CDataFileReadResult* result = nullptr) const;
    // Replaces groups by the document's groups when it reads whole.
    bool serializeXMLFromStream(std::istream& in, GroupMap& groups) const;
    bool serializeXMLFromString(const std::wstring& text, GroupMap& groups) const;

private:
    std::wstring m_dataFolder;
};
