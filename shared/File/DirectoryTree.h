#pragma once
// Whole folder trees: removal, the test for files below a folder, copying.
// Every walk passes over "." and ".." only (names that begin with a dot are
// ordinary entries) and never follows a symbolic link below the folder it was
// given: a link is removed, counted or copied as a link, so nothing outside
// the tree is ever touched.

#include "platform/Win32Types.h"

#include <string>
#include <vector>

// Removes the folder and everything below it. Returns 0 on success, else the
// Windows code of the first failure. A path that does not exist or is not a
// folder gives 0 and removes nothing; a link to a folder is removed as a link.
DWORD removeTreeRecursive(const std::wstring& path);

// removeTreeRecursive with the system's text for a failure.
bool deleteDirectoryTree(const std::wstring& path, std::wstring& errorText);

// True when a file (any entry that is not a folder, links included) lies
// anywhere below the folder. A folder that cannot be listed holds no files.
bool directoryContainsFiles(const std::wstring& path);

// The names in a folder open as folderFd (read access), "." and ".." left
// out, in the order the system gives them. 0 or the errno of a failure.
int listFolderNames(int folderFd, std::vector<std::string>& names);

// The same two walks on a folder open as folderFd (read access): the
// removal of everything inside it (the folder itself stays), 0 or the errno
// of the first failure; and the test for files below it.
int removeFolderContents(int folderFd);
bool folderContainsFiles(int folderFd);

// Deletes a folder tree (or a single file) the way the desktop shell does,
// with its messages on failure; after a failure it still tries to remove the
// folder if it has become empty, and that attempt's result is the result.
bool deleteFolderWithShell(const std::wstring& path, std::wstring& message);

// Copies a file or folder tree to the destination, overwriting files of the
// same names and creating missing folders. Stops at the first error.
bool copyDirectoryTree(const std::wstring& source, const std::wstring& destination);
