#include "shared/File/FileUtility.h"

#include "platform/LastError.h"
#include "shared/Common/StringUtil.h"
#include "shared/Common/Utility.h"
#include "shared/Common/xlogger.h"
#include "shared/File/FileSystem.h"
#include "shared/File/NativePath.h"
#include "shared/File/PathParts.h"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <filesystem>
#include <grp.h>
#include <pwd.h>
#include <random>
#include <sys/stat.h>
#include <unistd.h>
#include <type_traits>
#include <vector>

namespace {

constexpr std::wstring_view kInvalidPathChars = L"<>:\"|?*";
constexpr std::size_t kTempPrefixLength = 3;
constexpr std::size_t kTempUniqueLength = 6;
constexpr std::wstring_view kTempSuffix = L".tmp";
constexpr int kTempAttempts = 100;

bool isDotsOnly(std::wstring_view component) {
    return component.size() >= 2 && component.find_first_not_of(L'.') == std::wstring_view::npos;
}

std::wstring uniqueTempName(std::wstring_view prefix) {
    static constexpr std::wstring_view kAlphabet = L"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    std::random_device random;
    std::uniform_int_distribution<std::size_t> pick(0, kAlphabet.size() - 1);
    std::wstring name(prefix.substr(0, kTempPrefixLength));
    for (std::size_t i = 0; i < kTempUniqueLength; ++i)
        name += kAlphabet[pick(random)];
    name += kTempSuffix;
    return name;
}

// Copies text into a caller's buffer, cut to fit with its terminating zero.
void copyToBuffer(std::wstring_view text, wchar_t* buffer, std::size_t size) {
    const std::size_t length = std::min(text.size(), size - 1);
    std::copy_n(text.begin(), length, buffer);
    buffer[length] = L'\0';
}

// Looks an id up in the account database with a growing buffer.
template <typename Record, typename Lookup>
bool lookUpName(Lookup lookup, std::string& name) {
    std::vector<char> storage(1024);
    for (;;) {
        Record record {};
        Record* found = nullptr;
        const int rc = lookup(&record, storage.data(), storage.size(), &found);
        if (rc == ERANGE && storage.size() < (1u << 20)) {
            storage.resize(storage.size() * 2);
            continue;
        }
        if (rc != 0 || found == nullptr)
            return false;
        if constexpr (std::is_same_v<Record, passwd>)
            name = found->pw_name;
        else
            name = found->gr_name;
        return true;
    }
}

bool fitsBuffer(std::wstring_view text, std::size_t size) { return text.size() < size; }

} // namespace

std::wstring CFileUtility::combinePaths(const std::wstring& basePath, const std::wstring& relativePath) {
    std::wstring base = basePath;
    std::wstring relative = relativePath;
    // A client's '\' separates like '/', so that it can never hide a ".."
    // segment from the resolution below.
    std::replace(base.begin(), base.end(), L'\\', kPathSeparator);
    std::replace(relative.begin(), relative.end(), L'\\', kPathSeparator);

    std::wstring joined;
    if ((!relative.empty() && relative.front() == kPathSeparator) || base.empty())
        joined = relative;
    else if (base.back() == kPathSeparator)
        joined = base + relative;
    else if (!relative.empty())
        joined = base + kPathSeparator + relative;
    else
        joined = base;

    std::wstring result = joined;
    removeDotSegments(result);
    if (!resolveDotDotSegments(result)) {
        XLOG_ERROR(log4cxx::XLogger::getLogger(L"server.user.http"),
                   L"Combine paths failed security check: " << joined);
        return {};
    }
    return result;
}

void CFileUtility::removeDotSegments(std::wstring& path) {
    if (path.size() < 2)
        return;
    std::size_t position = 0;
    while ((position = path.find(L"/./", position)) != std::wstring::npos)
        path.replace(position, 3, 1, kPathSeparator);
    if (path.size() >= 2 && path.ends_with(L"/.")) {
        if (path.size() == 2)
            path = std::wstring(1, kPathSeparator);
        else
            path.erase(path.size() - 2);
    }
}

bool CFileUtility::resolveDotDotSegments(std::wstring& path) {
    // A path that does not start with '/' cannot climb out of its first
    // component, and a first component of dots would climb at once.
    if (!path.empty() && path.front() != kPathSeparator && isDotsOnly(std::wstring_view(path).substr(0, path.find(kPathSeparator))))
        return false;

    std::size_t position = 0;
    for (;;) {
        const std::size_t segment = path.find(L"/..", position);
        if (segment == std::wstring::npos)
            break;
        std::size_t end = segment + 1;
        while (end < path.size() && path[end] == L'.')
            ++end;
        if (end < path.size() && path[end] != kPathSeparator) {
            // '/..name' is an ordinary component.
            position = path.find(kPathSeparator, end);
            if (position == std::wstring::npos)
                break;
            continue;
        }
        if (segment == 0)
            return false;
        // n dots climb n - 1 levels from the component before the segment.
        const std::size_t levels = end - segment - 2;
        std::size_t up = segment;
        for (std::size_t level = 0; level < levels; ++level) {
            if (up == 0)
                return false;
            const std::size_t previous = path.rfind(kPathSeparator, up - 1);
            if (previous == std::wstring::npos)
                return false;
            up = previous;
        }
        if (end < path.size())
            path.erase(up + 1, end + 1 - (up + 1));
        else
            path.erase(up);
        if (path.empty())
            path = std::wstring(1, kPathSeparator);
        position = up;
    }
    if (path.size() > 3 && path.ends_with(L"/..")) {
        const std::size_t cut = path.rfind(kPathSeparator, path.size() - 4);
        path = cut == std::wstring::npos ? std::wstring() : path.substr(0, cut);
        if (path.empty())
            path = std::wstring(1, kPathSeparator);
    }
    return true;
}

bool CFileUtility::generateTempFilenameFromFilePath(const std::wstring& targetPath, std::wstring& outputPath) {
    const std::size_t slash = targetPath.rfind(kPathSeparator);
    if (slash == std::wstring::npos)
        return false;
    // The folder is taken exactly (real names may end in blanks); only the
    // name that gives the prefix is trimmed.
    const std::wstring folder = targetPath.substr(0, slash);
    const std::wstring name = std::get<2>(splitKeyValueAt(targetPath, slash));
    outputPath = folder + kPathSeparator;

    DWORD code = ERROR_SUCCESS;
    for (int attempt = 0; attempt < kTempAttempts; ++attempt) {
        const std::wstring candidate = folder + kPathSeparator + uniqueTempName(name);
        const std::string native = filepath::toNative(candidate);
        const int fd = ::open(native.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOCTTY, 0666);
        if (fd >= 0) {
            ::close(fd);
            outputPath = candidate;
            return true;
        }
        // A missing folder is a missing path, not a missing file.
        code = errno == ENOENT ? ERROR_PATH_NOT_FOUND : platform::win32FromErrno(errno);
        if (errno != EEXIST)
            break;
    }
    platform::setLastError(code);
    XLOG_ERROR(log4cxx::XLogger::getLogger(L"server"),
               L"Unable to generate temporary file name from path '" << folder << L"' for saving file data : "
                                                                     << getErrorText(code));
    return false;
}

bool CFileUtility::getTempUploadDirectory(const std::wstring& configuredDirectory, wchar_t* buffer,
                                          std::size_t bufferSize) {
    if (buffer == nullptr || bufferSize == 0)
        return false;
    if (!configuredDirectory.empty()) {
        copyToBuffer(configuredDirectory, buffer, bufferSize);
        return true;
    }
    std::error_code error;
    const std::filesystem::path temp = std::filesystem::temp_directory_path(error);
    DWORD code = ERROR_SUCCESS;
    std::wstring folder;
    if (error) {
        code = platform::win32FromErrno(error.value());
    } else {
        folder = filepath::fromNative(temp.native());
        if (folder.empty() || folder.back() != kPathSeparator)
            folder += kPathSeparator;
        if (!fitsBuffer(folder, bufferSize))
            code = ERROR_INSUFFICIENT_BUFFER;
    }
    if (code != ERROR_SUCCESS) {
        platform::setLastError(code);
        buffer[0] = L'\0';
        XLOG_ERROR(log4cxx::XLogger::getLogger(L"server.user.http"),
                   L"Unable to generate temporary file path for multi-part data : " << getErrorText(code));
        return false;
    }
    copyToBuffer(folder, buffer, bufferSize);
    return true;
}

bool CFileUtility::getFileOwner(const std::wstring& path, wchar_t* owner, std::size_t ownerSize, wchar_t* group,
                                std::size_t groupSize) {
    if (owner == nullptr || ownerSize == 0 || group == nullptr || groupSize == 0)
        return false;
    owner[0] = L'\0';
    group[0] = L'\0';
    const FileHandle file = createFile(path, READ_CONTROL, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                       OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS);
    if (!file)
        return false;
    struct stat st {};
    if (::fstat(file.get(), &st) != 0)
        return false;

    std::string ownerName;
    const bool ownerFound = lookUpName<passwd>(
        [&](passwd* record, char* storage, std::size_t size, passwd** found) {
            return ::getpwuid_r(st.st_uid, record, storage, size, found);
        },
        ownerName);
    const std::wstring ownerText = filepath::fromNative(ownerName);
    if (!ownerFound || !fitsBuffer(ownerText, ownerSize))
        return false;
    copyToBuffer(ownerText, owner, ownerSize);

    std::string groupName;
    const bool groupFound = lookUpName<struct group>(
        [&](struct group* record, char* storage, std::size_t size, struct group** found) {
            return ::getgrgid_r(st.st_gid, record, storage, size, found);
        },
        groupName);
    const std::wstring groupText = filepath::fromNative(groupName);
    if (groupFound && fitsBuffer(groupText, groupSize))
        copyToBuffer(groupText, group, groupSize);
    return true;
}

bool hasInvalidPathChars(std::wstring_view text) {
    return text.find_first_of(kInvalidPathChars) != std::wstring_view::npos;
}

std::tuple<bool, std::wstring, std::wstring> splitKeyValueAt(const std::wstring& text, std::size_t position) {
    if (position == std::wstring::npos)
        return {false, std::wstring(), std::wstring()};
    std::wstring before = text.substr(0, std::min(position, text.size()));
    std::wstring after = position + 1 < text.size() ? text.substr(position + 1) : std::wstring();
    trim(before, kWhitespaceChars);
    trim(after, kWhitespaceChars);
    return {true, std::move(before), std::move(after)};
}

bool endsWith(const std::wstring& text, const wchar_t* suffix) {
    if (suffix == nullptr)
        return true;
    return std::wstring_view(text).ends_with(suffix);
}
