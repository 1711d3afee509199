#pragma once
// The checks every protocol asks before it deletes, renames or writes a real
// path: each looks at the file system (does the path exist, is it a folder,
// does a folder still hold files) and at the permission mask of the
// directory entry that covers the path, and answers with a verdict and a
// code saying why. The checks change nothing and produce no messages; the
// protocols choose their replies from the code.
//
// They keep no state and may run on any thread at once. The file system may
// change between a check and the operation it guards, so the callers treat
// the operation's own result as final.

#include "platform/Win32Types.h"

#include <cstdint>
#include <string>

class CRootedPath;

// Why a check refused, or ok.
enum class FileCheckCode : std::int32_t {
    ok = 0,
    notFound = 1,           // the path does not exist
    deleteDirDenied = 2,    // a folder would go and the mask lacks Delete Directories
    directoryHasFiles = 3,  // a folder that holds files would go and the mask lacks Delete Files
    deleteFilesDenied = 4,  // a file would go and the mask lacks Delete Files
    renameDirDenied = 5,    // a folder would be renamed and the mask lacks Rename Directories
    createDirDenied = 7,    // a folder would come into being and the mask lacks Create Directories
    renameFilesDenied = 8,  // a file would be renamed and the mask lacks Rename Files
    targetExists = 9,       // the rename target exists and overwriting was not allowed
    kindMismatch = 10,      // the rename target is a folder and the source a file, or the reverse
    uploadDenied = 11,      // the mask lacks Upload
    statusError = 12,       // the file system could not say whether the path exists or what it is
    leadsOut = 13,          // the path leads out of its root through a symbolic link
};

// The answer of one check.
struct CFileCheckResult {
    std::wstring path;                      // the real path that was checked
    FileCheckCode code = FileCheckCode::ok; // why it was refused, or ok
    bool isDirectory = false;               // the path is a folder (a missing rename target: the source's kind)
    bool exists = false;                    // the path exists
    bool allowed = false;                   // the verdict: true exactly when code is ok
};

// Both halves of a rename.
struct CRenameCheckResult {
    bool allowed = false;
    CFileCheckResult source;
    CFileCheckResult target;
};

// True when the path names an existing file or folder (links followed). A
// path that does not exist, or cannot name anything (a NUL inside it), gives
// false with error 0; any other failure gives false with its Windows code.
bool existsWithStatus(const std::wstring& path, DWORD& error);

// True when the path is a folder (links followed). Every failure to read the
// status, "does not exist" included, is reported in error.
bool isDirectoryWithStatus(const std::wstring& path, DWORD& error);

// May the path be deleted.
CFileCheckResult checkDelete(const std::wstring& path, std::int32_t mask);

// May the path be renamed away.
CFileCheckResult checkRenameSource(const std::wstring& path, std::int32_t mask);

// May something of the source's kind be renamed to the path.
CFileCheckResult checkRenameTarget(const std::wstring& path, std::int32_t mask, bool sourceIsDirectory,
                                   bool allowOverwrite);

// Both halves of a rename, the target checked with overwriting allowed.
CRenameCheckResult checkRename(const std::wstring& sourcePath, std::int32_t sourceMask,
                               const std::wstring& targetPath, std::int32_t targetMask);

// May a file be written to targetPath. folderPath is the folder that will
// hold it and createsFolder says whether the upload creates that folder.
CFileCheckResult checkFileUploadTarget(const std::wstring& folderPath, bool createsFolder,
                                       const std::wstring& targetPath, std::int32_t mask);

// The same checks on a path beneath its root (the forms every protocol
// uses), read without leaving the root: a path that leads out is refused
// with leadsOut. A last component that is a symbolic link is taken as the
// operation will take it: removals and renames act on the link itself, so
// it counts as a file; an upload writes through it to what it points to.
CFileCheckResult checkDelete(const CRootedPath& path, std::int32_t mask);
CFileCheckResult checkRenameSource(const CRootedPath& path, std::int32_t mask);
CFileCheckResult checkRenameTarget(const CRootedPath& path, std::int32_t mask, bool sourceIsDirectory,
                                   bool allowOverwrite);
CFileCheckResult checkFileUploadTarget(const CRootedPath& folder, bool createsFolder, const CRootedPath& target,
                                       std::int32_t mask);
