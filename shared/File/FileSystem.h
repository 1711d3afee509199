#pragma once
// Single-file operations: open, size, move, copy, replace and delete. Every
// function reports failure by its result and leaves the Windows code of the
// failure as the thread's last error (platform::getLastError).

#include "shared/File/FileHandle.h"
#include "shared/File/FileTypes.h"

#include <cstdint>
#include <string>

// Opens or creates a file. desiredAccess: GENERIC_READ, GENERIC_WRITE,
// FILE_APPEND_DATA (none of them: the file is opened for its attributes
// only); shareMode has no effect here; creationDisposition: CREATE_NEW,
// CREATE_ALWAYS, OPEN_EXISTING, OPEN_ALWAYS or TRUNCATE_EXISTING;
// flagsAndAttributes: FILE_FLAG_BACKUP_SEMANTICS lets folders open,
// FILE_FLAG_SEQUENTIAL_SCAN and FILE_FLAG_WRITE_THROUGH tune the access,
// FILE_ATTRIBUTE_READONLY makes a new file read-only. After a success that
// found an existing file under CREATE_ALWAYS or OPEN_ALWAYS the last error is
// ERROR_ALREADY_EXISTS, else 0. An invalid handle on failure.
FileHandle createFile(const std::wstring& path, DWORD desiredAccess, DWORD shareMode,
                      DWORD creationDisposition, DWORD flagsAndAttributes);

// The size of a file in bytes, -1 when it cannot be opened or read.
std::int64_t getFileSize(const std::wstring& path);

// Moves or renames a file or folder. flags: MOVEFILE_REPLACE_EXISTING lets
// an existing target be replaced (otherwise the move fails with
// ERROR_ALREADY_EXISTS), MOVEFILE_COPY_ALLOWED lets a file move to another
// file system by copy and delete, MOVEFILE_WRITE_THROUGH returns only once the
// move is on disk. An absent name gives "Existing file name was empty" or
// "New file name was empty"; a system failure gives the system's text.
bool moveFile(const wchar_t* existingName, const wchar_t* newName, DWORD flags,
              std::wstring& errorText);

// Copies a file with its permission bits and times. failIfExists refuses an
// existing target (ERROR_FILE_EXISTS); a file is never copied onto itself.
bool copyFile(const wchar_t* existingName, const wchar_t* newName, bool failIfExists);

// Replaces an existing file by another in one atomic step: the replacement
// is flushed to disk, takes the replaced file's permission bits and is
// renamed over it. Both must lie on one file system.
bool replaceFile(const wchar_t* replacedFile, const wchar_t* replacementFile);

// Deletes a file (a link is deleted as a link).
bool deleteFile(const std::wstring& path);
