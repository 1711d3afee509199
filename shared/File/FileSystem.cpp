#include "shared/File/FileSystem.h"

#include "platform/LastError.h"
#include "shared/File/LongPath.h"
#include "shared/File/NativePath.h"
#include "shared/File/PosixFile.h"
#include "shared/Common/Utility.h"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using filepath::retryOnInterrupt;

namespace {

std::string nativeLongPath(const std::wstring& path) { return filepath::toNative(toLongPath(path)); }

// The open(2) access mode for the rights asked for.
int accessFlags(DWORD desiredAccess, DWORD disposition) {
    const bool read = (desiredAccess & GENERIC_READ) != 0;
    const bool write = (desiredAccess & GENERIC_WRITE) != 0;
    const bool append = (desiredAccess & FILE_APPEND_DATA) != 0;
    if (write || append) {
        int flags = read ? O_RDWR : O_WRONLY;
        if (append && !write)
            flags |= O_APPEND;
        return flags;
    }
    if (read || disposition != OPEN_EXISTING)
        return O_RDONLY;
    // No data access: the descriptor serves for attributes and owner only.
    return O_PATH;
}

// ENOENT means a missing file when its folder exists, a missing path otherwise.
DWORD codeForMissing(const std::string& path) {
    struct stat st {};
    const std::string folder = filepath::parentFolder(path);
    if (::stat(folder.c_str(), &st) == 0 && S_ISDIR(st.st_mode))
        return ERROR_FILE_NOT_FOUND;
    return ERROR_PATH_NOT_FOUND;
}

DWORD codeForOpenFailure(int err, const std::string& path, DWORD disposition) {
    if (err == ENOENT)
        return codeForMissing(path);
    if (err == EEXIST && disposition == CREATE_NEW)
        return ERROR_FILE_EXISTS;
    if (err == EISDIR)
        return ERROR_ACCESS_DENIED;
    return platform::win32FromErrno(err);
}

int openNative(const std::string& path, int flags, mode_t mode) {
    return retryOnInterrupt([&] { return ::open(path.c_str(), flags | O_CLOEXEC | O_NOCTTY, mode); });
}

// Opens for CREATE_ALWAYS or OPEN_ALWAYS: creates the file when it is
// missing, else opens it (truncating for CREATE_ALWAYS). `existed` tells which.
int openOrCreate(const std::string& path, int flags, mode_t mode, bool truncate, bool& existed) {
    for (int attempt = 0; attempt < 8; ++attempt) {
        const int fd = openNative(path, flags | O_CREAT | O_EXCL, mode);
        if (fd >= 0 || errno != EEXIST) {
            existed = false;
            return fd;
        }
        const int again = openNative(path, flags | (truncate ? O_TRUNC : 0), mode);
        if (again >= 0 || errno != ENOENT) {
            existed = true;
            return again;
        }
        // Deleted between the two calls: try creating it again.
    }
    errno = EBUSY;
    return -1;
}

bool failWith(DWORD code) {
    platform::setLastError(code);
    return false;
}

} // namespace

FileHandle createFile(const std::wstring& path, DWORD desiredAccess, DWORD /*shareMode*/,
                      DWORD creationDisposition, DWORD flagsAndAttributes) {
    if (path.empty()) {
        platform::setLastError(ERROR_PATH_NOT_FOUND);
        return {};
    }
    const std::string native = nativeLongPath(path);
    int flags = accessFlags(desiredAccess, creationDisposition);
    if (flagsAndAttributes & FILE_FLAG_WRITE_THROUGH)
        flags |= O_DSYNC;
    const mode_t mode = (flagsAndAttributes & FILE_ATTRIBUTE_READONLY) ? 0444 : 0666;

    bool existed = false;
    int fd = -1;
    switch (creationDisposition) {
    case CREATE_NEW:
        fd = openNative(native, flags | O_CREAT | O_EXCL, mode);
        break;
    case CREATE_ALWAYS:
        fd = openOrCreate(native, flags, mode, true, existed);
        break;
    case OPEN_ALWAYS:
        fd = openOrCreate(native, flags, mode, false, existed);
        break;
    case OPEN_EXISTING:
        fd = openNative(native, flags, 0);
        break;
    case TRUNCATE_EXISTING:
        if ((desiredAccess & GENERIC_WRITE) == 0) {
            platform::setLastError(ERROR_INVALID_PARAMETER);
            return {};
        }
        fd = openNative(native, flags | O_TRUNC, 0);
        break;
    default:
        platform::setLastError(ERROR_INVALID_PARAMETER);
        return {};
    }
    if (fd < 0) {
        platform::setLastError(codeForOpenFailure(errno, native, creationDisposition));
        return {};
    }
    FileHandle handle(fd);

    // Folders open only when asked for explicitly.
    struct stat st {};
    if (::fstat(fd, &st) != 0) {
        platform::setLastErrorFromErrno();
        return {};
    }
    if (S_ISDIR(st.st_mode) && (flagsAndAttributes & FILE_FLAG_BACKUP_SEMANTICS) == 0) {
        platform::setLastError(ERROR_ACCESS_DENIED);
        return {};
    }
    if ((flagsAndAttributes & FILE_FLAG_SEQUENTIAL_SCAN) && (flags & O_PATH) == 0)
        ::posix_fadvise(fd, 0, 0, POSIX_FADV_SEQUENTIAL);

    platform::setLastError(existed ? ERROR_ALREADY_EXISTS : ERROR_SUCCESS);
    return handle;
}

std::int64_t getFileSize(const std::wstring& path) {
    const FileHandle file = createFile(path, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, OPEN_EXISTING, 0);
    if (!file)
        return -1;
    struct stat st {};
    if (::fstat(file.get(), &st) != 0) {
        platform::setLastErrorFromErrno();
        return -1;
    }
    return static_cast<std::int64_t>(st.st_size);
}

bool moveFile(const wchar_t* existingName, const wchar_t* newName, DWORD flags, std::wstring& errorText) {
    if (existingName == nullptr) {
        errorText = L"Existing file name was empty";
        return false;
    }
    if (newName == nullptr) {
        errorText = L"New file name was empty";
        return false;
    }
    errorText.clear();
    const std::string source = nativeLongPath(existingName);
    const std::string target = nativeLongPath(newName);

    DWORD code = ERROR_SUCCESS;
    if (source.empty() || target.empty()) {
        code = ERROR_PATH_NOT_FOUND;
    } else {
        if (flags & MOVEFILE_WRITE_THROUGH)
            filepath::syncFile(source);
        int rc = 0;
        if (flags & MOVEFILE_REPLACE_EXISTING) {
            rc = ::rename(source.c_str(), target.c_str());
        } else {
            rc = ::renameat2(AT_FDCWD, source.c_str(), AT_FDCWD, target.c_str(), RENAME_NOREPLACE);
            if (rc != 0 && (errno == EINVAL || errno == ENOSYS)) {
                // The file system cannot refuse to replace by itself.
                struct stat st {};
                if (::lstat(target.c_str(), &st) == 0) {
                    errno = EEXIST;
                } else {
                    rc = ::rename(source.c_str(), target.c_str());
                }
            }
        }
        if (rc != 0) {
            const int err = errno;
            code = err == ENOENT ? codeForMissing(source) : platform::win32FromErrno(err);
            if (err == EXDEV && (flags & MOVEFILE_COPY_ALLOWED)) {
                code = filepath::copyRegularFile(source, target, (flags & MOVEFILE_REPLACE_EXISTING) == 0);
                if (code == ERROR_SUCCESS && ::unlink(source.c_str()) != 0)
                    code = platform::win32FromErrno(errno);
                if (code == ERROR_FILE_EXISTS)
                    code = ERROR_ALREADY_EXISTS;
            }
        }
        if (code == ERROR_SUCCESS && (flags & MOVEFILE_WRITE_THROUGH))
            filepath::syncParentFolder(target);
    }
    platform::setLastError(code);
    if (code != ERROR_SUCCESS) {
        errorText = getErrorText(code);
        return false;
    }
    return true;
}

bool copyFile(const wchar_t* existingName, const wchar_t* newName, bool failIfExists) {
    if (existingName == nullptr || newName == nullptr)
        return failWith(ERROR_INVALID_PARAMETER);
    const std::string source = nativeLongPath(existingName);
    const std::string target = nativeLongPath(newName);
    if (source.empty() || target.empty())
        return failWith(ERROR_PATH_NOT_FOUND);
    const DWORD code = filepath::copyRegularFile(source, target, failIfExists);
    platform::setLastError(code);
    return code == ERROR_SUCCESS;
}

bool replaceFile(const wchar_t* replacedFile, const wchar_t* replacementFile) {
    if (replacedFile == nullptr || replacementFile == nullptr)
        return failWith(ERROR_INVALID_PARAMETER);
    const std::string replaced = nativeLongPath(replacedFile);
    const std::string replacement = nativeLongPath(replacementFile);
    if (replaced.empty() || replacement.empty())
        return failWith(ERROR_PATH_NOT_FOUND);

    struct stat old {};
    if (::stat(replaced.c_str(), &old) != 0) {
        const int err = errno;
        return failWith(err == ENOENT ? codeForMissing(replaced) : platform::win32FromErrno(err));
    }
    if (S_ISDIR(old.st_mode))
        return failWith(ERROR_ACCESS_DENIED);
    {
        FileHandle fresh(openNative(replacement, O_RDONLY, 0));
        if (!fresh) {
            const int err = errno;
            return failWith(err == ENOENT ? codeForMissing(replacement) : platform::win32FromErrno(err));
        }
        // The new content keeps the old file's permissions and reaches the
        // disk before it takes the old file's name.
        ::fchmod(fresh.get(), old.st_mode & 07777);
        if (::fsync(fresh.get()) != 0) {
            platform::setLastErrorFromErrno();
            return false;
        }
    }
    if (::rename(replacement.c_str(), replaced.c_str()) != 0) {
        platform::setLastErrorFromErrno();
        return false;
    }
    filepath::syncParentFolder(replaced);
    platform::setLastError(ERROR_SUCCESS);
    return true;
}

bool deleteFile(const std::wstring& path) {
    if (path.empty())
        return failWith(ERROR_PATH_NOT_FOUND);
    const std::string native = nativeLongPath(path);
    if (::unlink(native.c_str()) != 0) {
        const int err = errno;
        return failWith(err == ENOENT ? codeForMissing(native)
                                      : err == EISDIR ? ERROR_ACCESS_DENIED : platform::win32FromErrno(err));
    }
    return true;
}
