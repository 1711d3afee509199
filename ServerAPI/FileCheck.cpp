#include "ServerAPI/FileCheck.h"

#include "ServerAPI/FilePermissions.h"
#include "ServerAPI/RootedPath.h"
#include "platform/LastError.h"
#include "shared/File/DirectoryTree.h"
#include "shared/File/FileAttributes.h"
#include "shared/File/LongPath.h"
#include "shared/File/NativePath.h"

#include <sys/stat.h>

#include <cerrno>

namespace {

bool has(std::int32_t mask, std::int32_t permission) { return (mask & permission) != 0; }

// A wide path with a NUL inside names nothing: the system would see only the
// text before the NUL, which is another path.
bool holdsNul(const std::wstring& path) { return path.find(L'\0') != std::wstring::npos; }

// The status of the path with links followed; errno is left from stat.
bool readStatus(const std::wstring& path, struct stat& status) {
    const std::string native = filepath::toNative(toLongPath(path));
    return ::stat(native.c_str(), &status) == 0;
}

// The errno values that say "there is nothing at this path".
bool meansNotFound(int err) { return err == ENOENT || err == ENOTDIR; }

CFileCheckResult finish(CFileCheckResult result, FileCheckCode code) {
    result.code = code;
    result.allowed = code == FileCheckCode::ok;
    return result;
}

// What the checks read from the file system about one path.
class EntryFacts {
public:
    virtual ~EntryFacts() = default;
    // The real path, for the result.
    virtual std::wstring path() const = 0;
    // Whether something is at the path and whether it is a folder; a code
    // other than ok when that cannot be told.
    virtual FileCheckCode readKind(bool& exists, bool& isDirectory) const = 0;
    // Whether a file lies anywhere below the folder.
    virtual bool containsFiles() const = 0;
};

// A real path as the system resolves it, links followed.
class PathFacts : public EntryFacts {
public:
    explicit PathFacts(const std::wstring& path) : m_path(path) {}
    std::wstring path() const override { return m_path; }
    FileCheckCode readKind(bool& exists, bool& isDirectory) const override {
        DWORD error = 0;
        exists = existsWithStatus(m_path, error);
        isDirectory = false;
        if (error != 0) {
            exists = false;
            return FileCheckCode::statusError;
        }
        if (!exists)
            return FileCheckCode::ok;
        isDirectory = isDirectoryWithStatus(m_path, error);
        if (error != 0) {
            isDirectory = false;
            return FileCheckCode::statusError;
        }
        return FileCheckCode::ok;
    }
    bool containsFiles() const override { return directoryContainsFiles(m_path); }

private:
    const std::wstring& m_path;
};

// A path beneath its root, its last component taken as the operation
// will take it.
class RootedFacts : public EntryFacts {
public:
    RootedFacts(const CRootedPath& path, CRootedPath::LastLink lastLink) : m_path(path), m_lastLink(lastLink) {}
    std::wstring path() const override { return m_path.realPath(); }
    FileCheckCode readKind(bool& exists, bool& isDirectory) const override {
        struct statx status {};
        const int error = m_path.status(status, m_lastLink);
        exists = error == 0;
        isDirectory = exists && S_ISDIR(status.stx_mode);
        if (error == 0 || CRootedPath::meansNotFound(error))
            return FileCheckCode::ok;
        return CRootedPath::leadsOut(error) ? FileCheckCode::leadsOut : FileCheckCode::statusError;
    }
    bool containsFiles() const override { return m_path.containsFiles(); }

private:
    const CRootedPath& m_path;
    CRootedPath::LastLink m_lastLink;
};

// Steps shared by the delete and rename-source checks: the path must exist
// and its kind must be readable. Sets exists and isDirectory; returns a
// refusal code, or ok to go on.
FileCheckCode readExistingKind(const EntryFacts& facts, CFileCheckResult& result) {
    const FileCheckCode code = facts.readKind(result.exists, result.isDirectory);
    if (code != FileCheckCode::ok)
        return code;
    return result.exists ? FileCheckCode::ok : FileCheckCode::notFound;
}

// A folder may go, or be replaced, only with Delete Directories, and with
// Delete Files too while any file (dot-files included) lies below it.
FileCheckCode folderRemovalVerdict(const EntryFacts& facts, std::int32_t mask) {
    if (!has(mask, FilePermission::DeleteDir))
        return FileCheckCode::deleteDirDenied;
    if (!has(mask, FilePermission::DeleteFiles) && facts.containsFiles())
        return FileCheckCode::directoryHasFiles;
    return FileCheckCode::ok;
}

CFileCheckResult startResult(const EntryFacts& facts) {
    CFileCheckResult result;
    result.path = facts.path();
    return result;
}

CFileCheckResult checkDeleteOf(const EntryFacts& facts, std::int32_t mask) {
    CFileCheckResult result = startResult(facts);
    const FileCheckCode status = readExistingKind(facts, result);
    if (status != FileCheckCode::ok)
        return finish(std::move(result), status);
    if (result.isDirectory)
        return finish(std::move(result), folderRemovalVerdict(facts, mask));
    if (!has(mask, FilePermission::DeleteFiles))
        return finish(std::move(result), FileCheckCode::deleteFilesDenied);
    return finish(std::move(result), FileCheckCode::ok);
}

CFileCheckResult checkRenameSourceOf(const EntryFacts& facts, std::int32_t mask) {
    CFileCheckResult result = startResult(facts);
    const FileCheckCode status = readExistingKind(facts, result);
    if (status != FileCheckCode::ok)
        return finish(std::move(result), status);
    if (result.isDirectory && !has(mask, FilePermission::RenameDir))
        return finish(std::move(result), FileCheckCode::renameDirDenied);
    if (!result.isDirectory && !has(mask, FilePermission::RenameFiles))
        return finish(std::move(result), FileCheckCode::renameFilesDenied);
    return finish(std::move(result), FileCheckCode::ok);
}

CFileCheckResult checkRenameTargetOf(const EntryFacts& facts, std::int32_t mask, bool sourceIsDirectory,
                                     bool allowOverwrite) {
    CFileCheckResult result = startResult(facts);
    const FileCheckCode status = facts.readKind(result.exists, result.isDirectory);
    if (status != FileCheckCode::ok)
        return finish(std::move(result), status);

    if (!result.exists) {
        result.isDirectory = sourceIsDirectory;
        if (sourceIsDirectory) {
            if (!has(mask, FilePermission::RenameDir))
                return finish(std::move(result), FileCheckCode::renameDirDenied);
            if (!has(mask, FilePermission::CreateDir))
                return finish(std::move(result), FileCheckCode::createDirDenied);
            return finish(std::move(result), FileCheckCode::ok);
        }
        // Creating a file by renaming needs no Upload.
        if (!has(mask, FilePermission::RenameFiles))
            return finish(std::move(result), FileCheckCode::renameFilesDenied);
        return finish(std::move(result), FileCheckCode::ok);
    }

    if (!allowOverwrite)
        return finish(std::move(result), FileCheckCode::targetExists);
    if (result.isDirectory != sourceIsDirectory)
        return finish(std::move(result), FileCheckCode::kindMismatch);
    if (result.isDirectory) {
        if (!has(mask, FilePermission::RenameDir))
            return finish(std::move(result), FileCheckCode::renameDirDenied);
        if (!has(mask, FilePermission::DeleteDir))
            return finish(std::move(result), FileCheckCode::deleteDirDenied);
        return finish(std::move(result), FileCheckCode::ok);
    }
    if (!has(mask, FilePermission::RenameFiles))
        return finish(std::move(result), FileCheckCode::renameFilesDenied);
    if (!has(mask, FilePermission::DeleteFiles))
        return finish(std::move(result), FileCheckCode::deleteFilesDenied);
    return finish(std::move(result), FileCheckCode::ok);
}

CFileCheckResult checkFileUploadTargetOf(bool folderExists, bool createsFolder, const EntryFacts& target,
                                         std::int32_t mask) {
    CFileCheckResult result = startResult(target);
    const FileCheckCode status = target.readKind(result.exists, result.isDirectory);
    if (status != FileCheckCode::ok)
        return finish(std::move(result), status);

    if (!has(mask, FilePermission::Upload))
        return finish(std::move(result), FileCheckCode::uploadDenied);
    if (createsFolder && !folderExists && !has(mask, FilePermission::CreateDir))
        return finish(std::move(result), FileCheckCode::createDirDenied);
    if (result.exists && result.isDirectory)
        return finish(std::move(result), folderRemovalVerdict(target, mask));
    // Replacing a file is deleting it.
    if (result.exists && !has(mask, FilePermission::DeleteFiles))
        return finish(std::move(result), FileCheckCode::deleteFilesDenied);
    return finish(std::move(result), FileCheckCode::ok);
}

} // namespace

bool existsWithStatus(const std::wstring& path, DWORD& error) {
    error = 0;
    if (holdsNul(path))
        return false;
    struct stat status {};
    if (readStatus(path, status))
        return true;
    const int err = errno;
    if (!meansNotFound(err))
        error = platform::win32FromErrno(err);
    return false;
}

bool isDirectoryWithStatus(const std::wstring& path, DWORD& error) {
    error = 0;
    if (holdsNul(path)) {
        error = ERROR_INVALID_NAME;
        return false;
    }
    struct stat status {};
    if (!readStatus(path, status)) {
        error = platform::win32FromErrno(errno);
        return false;
    }
    return S_ISDIR(status.st_mode);
}

CFileCheckResult checkDelete(const std::wstring& path, std::int32_t mask) {
    return checkDeleteOf(PathFacts(path), mask);
}

CFileCheckResult checkRenameSource(const std::wstring& path, std::int32_t mask) {
    return checkRenameSourceOf(PathFacts(path), mask);
}

CFileCheckResult checkRenameTarget(const std::wstring& path, std::int32_t mask, bool sourceIsDirectory,
                                   bool allowOverwrite) {
    return checkRenameTargetOf(PathFacts(path), mask, sourceIsDirectory, allowOverwrite);
}

CRenameCheckResult checkRename(const std::wstring& sourcePath, std::int32_t sourceMask,
                               const std::wstring& targetPath, std::int32_t targetMask) {
    CRenameCheckResult result;
    result.source = checkRenameSource(sourcePath, sourceMask);
    result.target = checkRenameTarget(targetPath, targetMask, result.source.isDirectory, true);
    result.allowed = result.source.allowed && result.target.allowed;
    return result;
}

CFileCheckResult checkFileUploadTarget(const std::wstring& folderPath, bool createsFolder,
                                       const std::wstring& targetPath, std::int32_t mask) {
    return checkFileUploadTargetOf(fileExists(folderPath), createsFolder, PathFacts(targetPath), mask);
}

// ---- beneath a root: a last component that is a link is what the
// operation acts on (the link itself for removals and renames, what it
// points to for uploads)

CFileCheckResult checkDelete(const CRootedPath& path, std::int32_t mask) {
    return checkDeleteOf(RootedFacts(path, CRootedPath::LastLink::itself), mask);
}

CFileCheckResult checkRenameSource(const CRootedPath& path, std::int32_t mask) {
    return checkRenameSourceOf(RootedFacts(path, CRootedPath::LastLink::itself), mask);
}

CFileCheckResult checkRenameTarget(const CRootedPath& path, std::int32_t mask, bool sourceIsDirectory,
                                   bool allowOverwrite) {
    return checkRenameTargetOf(RootedFacts(path, CRootedPath::LastLink::itself), mask, sourceIsDirectory,
                               allowOverwrite);
}

CFileCheckResult checkFileUploadTarget(const CRootedPath& folder, bool createsFolder, const CRootedPath& target,
                                       std::int32_t mask) {
    struct statx folderStatus {};
    const bool folderExists = folder.status(folderStatus) == 0;
    return checkFileUploadTargetOf(folderExists, createsFolder, RootedFacts(target, CRootedPath::LastLink::follow),
                                   mask);
}
