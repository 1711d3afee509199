#include "shared/File/DirectoryTree.h"

#include "platform/LastError.h"
#include "shared/File/Directories.h"
#include "shared/File/FileHandle.h"
#include "shared/File/LongPath.h"
#include "shared/File/NativePath.h"
#include "shared/File/PosixFile.h"
#include "shared/Common/Utility.h"

#include <cerrno>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string_view>
#include <vector>

namespace {

constexpr int kFolderOpenFlags = O_RDONLY | O_DIRECTORY | O_CLOEXEC;

// Shell result codes and their texts.
constexpr DWORD kShellAccessDenied = 0x78;
constexpr DWORD kShellPathTooLong = 0x79;
constexpr DWORD kShellInvalidPath = 0x7C;

bool isDotEntry(std::string_view name) { return name == "." || name == ".."; }

} // namespace

int listFolderNames(int folderFd, std::vector<std::string>& names) {
    const int dupFd = ::fcntl(folderFd, F_DUPFD_CLOEXEC, 0);
    if (dupFd < 0)
        return errno;
    DIR* dir = ::fdopendir(dupFd);
    if (dir == nullptr) {
        const int err = errno;
        ::close(dupFd);
        return err;
    }
    ::rewinddir(dir);
    int error = 0;
    for (;;) {
        errno = 0;
        const dirent* entry = ::readdir(dir);
        if (entry == nullptr) {
            error = errno;
            break;
        }
        if (!isDotEntry(entry->d_name))
            names.emplace_back(entry->d_name);
    }
    ::closedir(dir);
    return error;
}

namespace {

std::string joinNative(const std::string& folder, const std::string& name) {
    if (!folder.empty() && folder.back() == '/')
        return folder + name;
    return folder + '/' + name;
}

struct CopyWalk {
    // The destination folder, which the walk must not enter when it lies
    // inside the source.
    dev_t destinationDevice = 0;
    ino_t destinationInode = 0;
    bool destinationKnown = false;

    bool copyEntry(const std::string& source, const std::string& target, bool top);
    bool copyFolder(const std::string& source, const std::string& target, bool top);
};

bool removeExistingLink(const std::string& target) {
    struct stat st {};
    if (::lstat(target.c_str(), &st) == 0 && S_ISLNK(st.st_mode))
        return ::unlink(target.c_str()) == 0;
    return true;
}

bool CopyWalk::copyEntry(const std::string& source, const std::string& target, bool top) {
    struct stat st {};
    if (::lstat(source.c_str(), &st) != 0) {
        platform::setLastErrorFromErrno();
        return false;
    }
    if (S_ISDIR(st.st_mode)) {
        if (destinationKnown && st.st_dev == destinationDevice && st.st_ino == destinationInode)
            return true;
        return copyFolder(source, target, top);
    }
    // A link at the target is replaced, never written through.
    if (!removeExistingLink(target)) {
        platform::setLastErrorFromErrno();
        return false;
    }
    if (S_ISLNK(st.st_mode)) {
        std::string linkTarget(static_cast<std::size_t>(st.st_size > 0 ? st.st_size : 4096) + 1, '\0');
        const ssize_t n = ::readlink(source.c_str(), linkTarget.data(), linkTarget.size());
        if (n < 0 || static_cast<std::size_t>(n) >= linkTarget.size()) {
            platform::setLastError(n < 0 ? platform::win32FromErrno(errno) : ERROR_INSUFFICIENT_BUFFER);
            return false;
        }
        linkTarget.resize(static_cast<std::size_t>(n));
        if (::symlink(linkTarget.c_str(), target.c_str()) != 0) {
            platform::setLastErrorFromErrno();
            return false;
        }
        return true;
    }
    if (S_ISREG(st.st_mode)) {
        const DWORD code = filepath::copyRegularFile(source, target, false);
        platform::setLastError(code);
        return code == ERROR_SUCCESS;
    }
    return true; // devices, pipes and sockets have no content to copy
}

bool CopyWalk::copyFolder(const std::string& source, const std::string& target, bool top) {
    if (::mkdir(target.c_str(), 0777) != 0) {
        struct stat existing {};
        if (errno != EEXIST || ::lstat(target.c_str(), &existing) != 0 || !S_ISDIR(existing.st_mode)) {
            platform::setLastError(errno == EEXIST ? ERROR_ALREADY_EXISTS : platform::win32FromErrno(errno));
            return false;
        }
    }
    if (top) {
        struct stat created {};
        if (::lstat(target.c_str(), &created) == 0) {
            destinationDevice = created.st_dev;
            destinationInode = created.st_ino;
            destinationKnown = true;
        }
    }
    const FileHandle folder(::open(source.c_str(), kFolderOpenFlags | O_NOFOLLOW));
    if (!folder) {
        platform::setLastErrorFromErrno();
        return false;
    }
    std::vector<std::string> names;
    if (const int error = listFolderNames(folder.get(), names)) {
        platform::setLastError(platform::win32FromErrno(error));
        return false;
    }
    for (const auto& name : names)
        if (!copyEntry(joinNative(source, name), joinNative(target, name), false))
            return false;
    return true;
}

} // namespace

int removeFolderContents(int folderFd) {
    std::vector<std::string> names;
    if (const int error = listFolderNames(folderFd, names))
        return error;
    for (const auto& name : names) {
        struct stat st {};
        if (::fstatat(folderFd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
            if (errno == ENOENT)
                continue;
            return errno;
        }
        int removeFlags = 0;
        if (S_ISDIR(st.st_mode)) {
            const FileHandle sub(::openat(folderFd, name.c_str(), kFolderOpenFlags | O_NOFOLLOW));
            if (!sub)
                return errno;
            if (const int error = removeFolderContents(sub.get()))
                return error;
            removeFlags = AT_REMOVEDIR;
        }
        if (::unlinkat(folderFd, name.c_str(), removeFlags) != 0 && errno != ENOENT)
            return errno;
    }
    return 0;
}

bool folderContainsFiles(int folderFd) {
    std::vector<std::string> names;
    if (listFolderNames(folderFd, names) != 0)
        return false;
    for (const auto& name : names) {
        struct stat st {};
        if (::fstatat(folderFd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0)
            continue;
        if (!S_ISDIR(st.st_mode))
            return true;
        const FileHandle sub(::openat(folderFd, name.c_str(), kFolderOpenFlags | O_NOFOLLOW));
        if (sub && folderContainsFiles(sub.get()))
            return true;
    }
    return false;
}

DWORD removeTreeRecursive(const std::wstring& path) {
    const std::string native = filepath::toNative(path);
    struct stat st {};
    if (native.empty() || ::lstat(native.c_str(), &st) != 0)
        return ERROR_SUCCESS;
    if (S_ISLNK(st.st_mode)) {
        // A link to a folder goes as a link; its target stays untouched.
        struct stat target {};
        if (::stat(native.c_str(), &target) != 0 || !S_ISDIR(target.st_mode))
            return ERROR_SUCCESS;
        return ::unlink(native.c_str()) == 0 ? ERROR_SUCCESS : platform::win32FromErrno(errno);
    }
    if (!S_ISDIR(st.st_mode))
        return ERROR_SUCCESS;
    {
        const FileHandle folder(::open(native.c_str(), kFolderOpenFlags | O_NOFOLLOW));
        if (!folder)
            return ERROR_SUCCESS;
        if (const int error = removeFolderContents(folder.get()))
            return platform::win32FromErrno(error);
    }
    return ::rmdir(native.c_str()) == 0 ? ERROR_SUCCESS : platform::win32FromErrno(errno);
}

bool deleteDirectoryTree(const std::wstring& path, std::wstring& errorText) {
    const DWORD code = removeTreeRecursive(toLongPath(path));
    platform::setLastError(code);
    if (code != ERROR_SUCCESS) {
        errorText = getErrorText(code);
        return false;
    }
    errorText.clear();
    return true;
}

bool directoryContainsFiles(const std::wstring& path) {
    const std::string native = filepath::toNative(path);
    if (native.empty())
        return false;
    const FileHandle folder(::open(native.c_str(), kFolderOpenFlags));
    return folder && folderContainsFiles(folder.get());
}

bool deleteFolderWithShell(const std::wstring& path, std::wstring& message) {
    message.clear();
    const std::string native = filepath::toNative(path);
    DWORD code = ERROR_SUCCESS;
    struct stat st {};
    if (native.empty() || ::lstat(native.c_str(), &st) != 0)
        code = ERROR_PATH_NOT_FOUND;
    else if (S_ISDIR(st.st_mode))
        code = removeTreeRecursive(path);
    else if (::unlink(native.c_str()) != 0)
        code = platform::win32FromErrno(errno);
    if (code == ERROR_SUCCESS)
        return true;

    switch (code) {
    case ERROR_ACCESS_DENIED:
        code = kShellAccessDenied;
        message = L"Folder delete error: Security settings denied access to the source";
        break;
    case ERROR_FILENAME_EXCED_RANGE:
        code = kShellPathTooLong;
        message = L"The source or destination path exceeded or would exceed MAX_PATH";
        break;
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
        code = kShellInvalidPath;
        message = L"The path was invalid";
        break;
    default:
        message = L"Folder delete error code: " + std::to_wstring(code);
        break;
    }
    platform::setLastError(code);
    return removeDirectory(path);
}

bool copyDirectoryTree(const std::wstring& source, const std::wstring& destination) {
    const std::string from = filepath::toNative(toLongPath(source));
    const std::string to = filepath::toNative(toLongPath(destination));
    if (from.empty() || to.empty()) {
        platform::setLastError(ERROR_PATH_NOT_FOUND);
        return false;
    }
    CopyWalk walk;
    return walk.copyEntry(from, to, true);
}
