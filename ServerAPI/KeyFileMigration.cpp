#include "ServerAPI/KeyFileMigration.h"

#include "shared/File/Directories.h"
#include "shared/File/FileSystem.h"
#include "shared/File/NativePath.h"

#include <sys/stat.h>

namespace {

// Whether both paths name one existing file (the same device and inode).
bool isSameFile(const std::wstring& a, const std::wstring& b) {
    struct stat first {};
    struct stat second {};
    if (::stat(filepath::toNative(a).c_str(), &first) != 0 || ::stat(filepath::toNative(b).c_str(), &second) != 0)
        return false;
    return first.st_dev == second.st_dev && first.st_ino == second.st_ino;
}

} // namespace

std::wstring copyKeyFileIntoFolder(std::wstring& keyPath, const std::wstring& folder, const std::wstring& fileName) {
    std::wstring ignored;
    createDirectoryPath(folder, ignored);
    const std::wstring target = folder + L"/" + fileName;
    if (keyPath == target)
        return target;
    if (isSameFile(keyPath, target)) {
        // The key already lies there under another spelling of the path:
        // deleting the "older copy" would delete the key itself.
        keyPath = target;
        return target;
    }
    deleteFile(target);
    if (copyFile(keyPath.c_str(), target.c_str(), false))
        keyPath = target;
    return target;
}
