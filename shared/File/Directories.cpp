#include "shared/File/Directories.h"

#include "platform/LastError.h"
#include "shared/File/FileAttributes.h"
#include "shared/File/LongPath.h"
#include "shared/File/NativePath.h"
#include "shared/Common/Utility.h"
#include "shared/File/PathParts.h"

#include <cerrno>
#include <list>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The path without separators at its end; the root stays "/".
std::wstring withoutTrailingSeparators(std::wstring path) {
    while (path.size() > 1 && path.back() == kPathSeparator)
        path.pop_back();
    return path;
}

// The parent under the path grammar: the last component and the separators
// before it are dropped; the root stays the root; a bare name gives "".
std::wstring parentPath(const std::wstring& path) {
    const auto slash = path.rfind(kPathSeparator);
    if (slash == std::wstring::npos)
        return {};
    auto end = slash;
    while (end > 0 && path[end - 1] == kPathSeparator)
        --end;
    if (end == 0)
        return std::wstring(1, kPathSeparator);
    return path.substr(0, end);
}

bool existsAsFolder(const std::wstring& path) {
    const DWORD attributes = getFileAttributes(path);
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

} // namespace

bool createDirectory(const std::wstring& path, std::wstring& errorText, bool failIfExists) {
    errorText.clear();
    const std::string native = filepath::toNative(toLongPath(path));
    DWORD code = ERROR_SUCCESS;
    if (native.empty())
        code = ERROR_PATH_NOT_FOUND;
    else if (::mkdir(native.c_str(), 0777) != 0)
        code = errno == ENOENT ? ERROR_PATH_NOT_FOUND : platform::win32FromErrno(errno);
    platform::setLastError(code);
    if (code == ERROR_SUCCESS || (code == ERROR_ALREADY_EXISTS && !failIfExists))
        return true;
    errorText = getErrorText(code);
    return false;
}

bool createDirectoryPath(const std::wstring& path, std::wstring& errorText) {
    errorText.clear();
    const DWORD attributes = getFileAttributes(path);
    if (attributes != INVALID_FILE_ATTRIBUTES) {
        if (attributes & FILE_ATTRIBUTE_DIRECTORY)
            return true;
        errorText = L"Could not create directory because a file with the same name exists";
        return false;
    }
    const auto slash = path.rfind(kPathSeparator);
    // A separator at the start leaves the root as the parent, which exists.
    if (slash != std::wstring::npos && slash > 0 && !createDirectoryPath(path.substr(0, slash), errorText))
        return false;
    if (!createDirectory(path, errorText, true)) {
        // Created meanwhile, or the path ended in a separator and its folder
        // was made just above.
        if (platform::getLastError() != ERROR_ALREADY_EXISTS)
            return false;
        errorText.clear();
    }
    return true;
}

DirectoryCreationResult createDirectories(const std::wstring& path) {
    DirectoryCreationResult result;
    if (path.empty()) {
        result.errorText = L"No path was specified";
        return result;
    }
    std::list<std::wstring> missing;
    std::wstring current = withoutTrailingSeparators(path);
    while (!existsAsFolder(current)) {
        missing.push_front(current);
        std::wstring parent = parentPath(current);
        if (parent.empty() || parent == current)
            break;
        current = std::move(parent);
    }

    result.succeeded = true;
    for (auto it = missing.begin(); it != missing.end();) {
        result.succeeded = createDirectory(*it, result.errorText, true);
        it = result.succeeded ? std::next(it) : missing.erase(it);
    }
    result.createdDirectories.assign(missing.begin(), missing.end());
    return result;
}

bool removeDirectory(const std::wstring& path) {
    const std::string native = filepath::toNative(toLongPath(path));
    if (native.empty() || ::rmdir(native.c_str()) != 0) {
        platform::setLastError(native.empty() ? ERROR_PATH_NOT_FOUND : platform::win32FromErrno(errno));
        return false;
    }
    return true;
}
