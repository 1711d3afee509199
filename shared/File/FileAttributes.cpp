#include "shared/File/FileAttributes.h"

#include "platform/LastError.h"
#include "shared/File/FileStat.h"
#include "shared/File/LongPath.h"
#include "shared/File/NativePath.h"

#include <fcntl.h>
#include <sys/stat.h>

DWORD getFileAttributes(const std::wstring& path) {
    FileAttributeData data;
    if (!getFileAttributesEx(path, data))
        return INVALID_FILE_ATTRIBUTES;
    return data.attributes;
}

bool getFileAttributesEx(const std::wstring& path, FileAttributeData& out) {
    if (path.empty()) {
        platform::setLastError(ERROR_PATH_NOT_FOUND);
        return false;
    }
    const std::string native = filepath::toNative(toLongPath(path));
    return filepath::readAttributesAt(AT_FDCWD, native.c_str(), out);
}

bool setNormalAttributes(const std::wstring& path) {
    const std::string native = filepath::toNative(toLongPath(path));
    struct stat st {};
    if (::stat(native.c_str(), &st) != 0) {
        platform::setLastErrorFromErrno();
        return false;
    }
    if (S_ISDIR(st.st_mode) || (st.st_mode & S_IWUSR) != 0)
        return true;
    if (::chmod(native.c_str(), (st.st_mode & 07777) | S_IWUSR) != 0) {
        platform::setLastErrorFromErrno();
        return false;
    }
    return true;
}

bool isUncPath(const std::wstring& /*path*/) { return false; }

bool isDirectory(const std::wstring& path) {
    if (path.empty())
        return false;
    const std::string native = filepath::toNative(toLongPath(path));
    struct stat st {};
    return ::stat(native.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool fileExists(const std::wstring& path) {
    if (path.empty())
        return false;
    const std::string native = filepath::toNative(toLongPath(path));
    struct stat st {};
    return ::lstat(native.c_str(), &st) == 0;
}
