#pragma once
// Putting a file or folder into a zip archive and taking a whole archive
// apart into a folder. Neither throws.

#include "shared/Common/ZipArchive.h"

#include <string>

// Adds the file or folder at path to the open archive. When path ends with
// nameInZip the entries are named from nameInZip on (nameInZip "users" and
// path "/data/users" give "users/", "users/..."); otherwise a file is stored
// under nameInZip and a folder's contents relative to the folder. '\' in
// nameInZip counts as '/'. False when the path is empty or missing, or the
// archive did not take it.
bool addFolderToZip(CZipArchive& archive, std::wstring nameInZip, std::wstring path);

// Extracts every entry of the archive at zipPath (with the password when
// not empty) below destination. Entries with absolute names, names that
// climb above destination, and symbolic links are refused one by one; the
// others are still extracted. True when every entry was extracted (or the
// archive holds none); message receives one line per failure and a closing
// line.
bool extractZipFile(const std::wstring& zipPath, const std::wstring& password, const std::wstring& destination,
                    std::wstring& message);
