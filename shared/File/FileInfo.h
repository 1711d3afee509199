#pragma once
// CFileInfo: the description of one file or folder that directory listings
// carry (path, name, size, times, attributes).

#include "shared/File/FileTypes.h"

#include <cstdint>
#include <string>

class CFileInfo {
public:
    static constexpr int kTypeFile = 1;
    static constexpr int kTypeFolder = 2;

    // fullPath becomes the path, name the text after its last '/' (the
    // whole path when there is none).
    void setFullPath(const std::wstring& path);

    void setCreationTime(FileTime time) { creationTime = time; }
    void setLastAccessTime(FileTime time) { lastAccessTime = time; }
    void setHidden(bool value) { hidden = value; }
    void setReadOnly(bool value) { readOnly = value; }
    void setSystem(bool value) { system = value; }
    void setArchive(bool value) { archive = value; }
    void setCompressed(bool value) { compressed = value; }
    void setEncrypted(bool value) { encrypted = value; }
    void setSparse(bool value) { sparse = value; }
    void setFile() { type = kTypeFile; }

    std::wstring fullPath;
    std::wstring name;
    int type = kTypeFolder;
    std::uint64_t size = 0;
    FileTime creationTime = 0;
    FileTime lastWriteTime = 0;
    FileTime lastAccessTime = 0;
    bool hidden = false;
    bool readOnly = false;
    bool system = false;
    bool archive = false;
    bool compressed = false;
    bool encrypted = false;
    bool sparse = false;
};

// Fills the record from a search entry and the entry's full path; the name
// is the entry's own name.
void fillFileInfoFromFindData(const FileFindData& entry, const std::wstring& path, CFileInfo& info);

// Fills the record from the path's attributes. On failure only fullPath and
// name have changed.
bool getFileInfo(const std::wstring& path, CFileInfo& info);
