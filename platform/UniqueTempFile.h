#pragma once
// A new empty file with a generated name, reserved in a folder before
// anything is written to it: the name is the first three characters of a
// prefix, a hexadecimal number and ".tmp" ("ftpA3F0.tmp"). The file is
// created with O_CREAT | O_EXCL, so an existing entry is never reused or
// truncated and two callers never get the same name.

#include <string>

namespace platform {

// The path of the new file (folder, '/', name); empty on failure, with the
// Windows code of the failure as the thread's last error
// (ERROR_PATH_NOT_FOUND for an empty or missing folder, ERROR_FILE_EXISTS
// when every number is taken, ERROR_INVALID_NAME for a prefix that holds a
// separator or a NUL).
std::wstring createUniqueTempFile(const std::wstring& directory, const std::wstring& prefix);

// The same in the folder open as folderFd (a directory or O_PATH
// descriptor): the new file's name alone goes to name. 0, or the errno that
// ended the search (EEXIST when every number is taken, EINVAL for a prefix
// that holds a separator or a NUL). The name is created with O_NOFOLLOW, so
// a link of that name is never followed.
int createUniqueTempFileAt(int folderFd, const std::wstring& prefix, std::wstring& name);

} // namespace platform
