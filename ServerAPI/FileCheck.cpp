#include "ServerAPI/FileCheck.h"

#include "ServerAPI/FilePermissions.h"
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

// The Windows codes of the same condition, as isDirectoryWithStatus reports it.
bool isNotFoundCode(DWORD error) {
    return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND || error == ERROR_INVALID_NAME;
}

CFileCheckResult finish(CFileCheckResult result, FileCheckCode code) {
    result.code = code;
    result.allowed = code == FileCheckCode::ok;
    return result;
}

// Steps shared by the delete and rename-source checks: the path must exist
// and its kind must be readable. Sets exists and isDirectory; returns a
// refusal code, or ok to go on.
FileCheckCode readExistingKind(CFileCheckResult& result) {
    DWORD error = 0;
    result.exists = existsWithStatus(result.path, error);
    if (error != 0) {
        result.exists = false;
        return FileCheckCode::statusError;
    }
    if (!result.exists)
        return FileCheckCode::notFound;
    result.isDirectory = isDirectoryWithStatus(result.path, error);
    if (error != 0) {
        result.isDirectory = false;
        return FileCheckCode::statusError;
    }
    return FileCheckCode::ok;
}

// A folder may go, or be replaced, only with Delete Directories, and with
// Delete Files too while any file (dot-files included) lies below it.
FileCheckCode folderRemovalVerdict(const std::wstring& path, std::int32_t mask) {
    if (!has(mask, FilePermission::DeleteDir))
        return FileCheckCode::deleteDirDenied;
    if (!has(mask, FilePermission::DeleteFiles) && directoryContainsFiles(path))
        return FileCheckCode::directoryHasFiles;
    return FileCheckCode::ok;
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
    CFileCheckResult result;
    result.path = path;
    const FileCheckCode status = readExistingKind(result);
    if (status != FileCheckCode::ok)
        return finish(std::move(result), status);
    if (result.isDirectory)
        return finish(std::move(result), folderRemovalVerdict(path, mask));
    if (!has(mask, FilePermission::DeleteFiles))
        return finish(std::move(result), FileCheckCode::deleteFilesDenied);
    return finish(std::move(result), FileCheckCode::ok);
}

CFileCheckResult checkRenameSource(const std::wstring& path, std::int32_t mask) {
    CFileCheckResult result;
    result.path = path;
    const FileCheckCode status = readExistingKind(result);
    if (status != FileCheckCode::ok)
        return finish(std::move(result), status);
    if (result.isDirectory && !has(mask, FilePermission::RenameDir))
        return finish(std::move(result), FileCheckCode::renameDirDenied);
    if (!result.isDirectory && !has(mask, FilePermission::RenameFiles))
        return finish(std::move(result), FileCheckCode::renameFilesDenied);
    return finish(std::move(result), FileCheckCode::ok);
}

CFileCheckResult checkRenameTarget(const std::wstring& path, std::int32_t mask, bool sourceIsDirectory,
                                   bool allowOverwrite) {
    CFileCheckResult result;
    result.path = path;
    DWORD error = 0;
    result.exists = existsWithStatus(path, error);
    if (error != 0) {
        result.exists = false;
        return finish(std::move(result), FileCheckCode::statusError);
    }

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

    result.isDirectory = isDirectoryWithStatus(path, error);
    if (error != 0) {
        result.isDirectory = false;
        return finish(std::move(result), FileCheckCode::statusError);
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
    CFileCheckResult result;
    result.path = targetPath;
    DWORD error = 0;
    result.exists = existsWithStatus(targetPath, error);
    if (error != 0) {
        result.exists = false;
        return finish(std::move(result), FileCheckCode::statusError);
    }
    result.isDirectory = isDirectoryWithStatus(targetPath, error);
    if (error != 0 && (result.exists || !isNotFoundCode(error))) {
        result.isDirectory = false;
        return finish(std::move(result), FileCheckCode::statusError);
    }

    if (!has(mask, FilePermission::Upload))
        return finish(std::move(result), FileCheckCode::uploadDenied);
    if (createsFolder && !fileExists(folderPath) && !has(mask, FilePermission::CreateDir))
        return finish(std::move(result), FileCheckCode::createDirDenied);
    if (result.exists && result.isDirectory) {
        const FileCheckCode verdict = folderRemovalVerdict(targetPath, mask);
        return finish(std::move(result), verdict);
    }
    // Replacing a file is deleting it.
    if (result.exists && !has(mask, FilePermission::DeleteFiles))
        return finish(std::move(result), FileCheckCode::deleteFilesDenied);
    return finish(std::move(result), FileCheckCode::ok);
}
