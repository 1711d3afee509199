#pragma once
// The file operations of rule actions on the server's own disks. None of
// them follows a symbolic link at the paths it is given: a link is moved or
// deleted as a link, and copied, zipped or used as a folder not at all.
// Each answers true, or false with the system's reason.

#include <string>

namespace localfileop {

// Copies a regular file through a temporary file beside the destination
// that reaches the disk before it takes the destination's name. With
// failIfExists an existing destination is refused in the same step that
// would replace it.
bool copyFile(const std::wstring& source, const std::wstring& destination, bool failIfExists, std::wstring& reason);

// Renames; without overwrite an existing destination is never replaced.
// Across file systems the file is copied, synced, then the source removed.
bool moveFile(const std::wstring& source, const std::wstring& destination, bool overwrite, std::wstring& reason);

// Removes a file or a link (never a folder).
bool deleteFile(const std::wstring& path, std::wstring& reason);

// True only when a folder (not a link) stands at the path afterwards.
bool createDirectory(const std::wstring& path, bool withParents, std::wstring& reason);

// Removes the folder and everything below it; links below are removed as
// links.
bool deleteDirectory(const std::wstring& path, std::wstring& reason);

// Writes a new archive of the file or the folder's tree.
bool zipItem(const std::wstring& source, const std::wstring& archivePath, std::wstring& message);

// Extracts the archive below the folder.
bool unzipArchive(const std::wstring& archivePath, const std::wstring& destination, std::wstring& message);

// Where a copy or move writes: into the folder under the source's name when
// the destination is an existing folder (not a link), else the destination.
std::wstring resolveCopyDestination(const std::wstring& source, const std::wstring& destination);

} // namespace localfileop
