#pragma once
// Attributes and existence of files and folders.

#include "shared/File/FileTypes.h"

#include <string>

// The attribute word of the path, INVALID_FILE_ATTRIBUTES (and the last
// error set) when it cannot be read.
DWORD getFileAttributes(const std::wstring& path);

// The attributes, times and size of the path.
bool getFileAttributesEx(const std::wstring& path, FileAttributeData& out);

// Clears the read-only state of a file (gives its owner write permission).
// True when the path exists and nothing failed.
bool setNormalAttributes(const std::wstring& path);

// Network paths of the "\\server\share" form do not exist here: always false.
bool isUncPath(const std::wstring& path);

// True when the path names a folder (or a link to one).
bool isDirectory(const std::wstring& path);

// True when the path names an existing entry of any kind (a dangling link too).
bool fileExists(const std::wstring& path);
