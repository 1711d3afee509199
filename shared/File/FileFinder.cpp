#include "shared/File/FileFinder.h"

#include "platform/LastError.h"
#include "shared/File/FileStat.h"
#include "shared/File/LongPath.h"
#include "shared/File/NativePath.h"
#include "shared/File/PathParts.h"

#include <algorithm>
#include <cerrno>
#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

namespace {


// The folder part of a pattern: the last component and the separators before
// it dropped; a root stays whole.
std::wstring folderOfPattern(const std::wstring& pattern) {
    const auto slash = pattern.rfind(kPathSeparator);
    if (slash == std::wstring::npos)
        return {};
    auto end = slash;
    while (end > 0 && pattern[end - 1] == kPathSeparator)
        --end;
    return end == 0 ? std::wstring(1, kPathSeparator) : pattern.substr(0, end);
}

// "." and ".." first, then code-point order (UTF-8 byte order is the same).
bool entryOrder(const std::string& a, const std::string& b) {
    const int rankA = a == "." ? 0 : a == ".." ? 1 : 2;
    const int rankB = b == "." ? 0 : b == ".." ? 1 : 2;
    if (rankA != rankB)
        return rankA < rankB;
    return a < b;
}

} // namespace

bool matchesFindMask(std::wstring_view mask, std::wstring_view name) {
    std::size_t m = 0, n = 0, starMask = std::wstring_view::npos, starName = 0;
    while (n < name.size()) {
        if (m < mask.size() && (mask[m] == L'?' || mask[m] == name[n])) {
            ++m;
            ++n;
        } else if (m < mask.size() && mask[m] == L'*') {
            starMask = m++;
            starName = n;
        } else if (starMask != std::wstring_view::npos) {
            m = starMask + 1;
            n = ++starName;
        } else {
            return false;
        }
    }
    while (m < mask.size() && mask[m] == L'*')
        ++m;
    return m == mask.size();
}

CFileFinder::CFileFinder(CFileFinder&& other) noexcept
    : m_entry(std::move(other.m_entry)), m_folder(std::move(other.m_folder)), m_separator(other.m_separator),
      m_search(std::move(other.m_search)), m_names(std::move(other.m_names)), m_nextName(other.m_nextName),
      m_found(other.m_found) {
    other.close();
}

CFileFinder& CFileFinder::operator=(CFileFinder&& other) noexcept {
    if (this != &other) {
        m_entry = std::move(other.m_entry);
        m_folder = std::move(other.m_folder);
        m_separator = other.m_separator;
        m_search = std::move(other.m_search);
        m_names = std::move(other.m_names);
        m_nextName = other.m_nextName;
        m_found = other.m_found;
        other.close();
    }
    return *this;
}

bool CFileFinder::findFile(const std::wstring& pattern) {
    close();
    const std::wstring searched = pattern.empty() ? std::wstring(L"*.*") : toLongPath(pattern);
    const std::wstring folder = folderOfPattern(searched);
    const auto slash = searched.rfind(kPathSeparator);
    std::wstring mask = slash == std::wstring::npos ? searched : searched.substr(slash + 1);
    if (mask == L"*.*")
        mask = L"*";

    const std::string nativeFolder = folder.empty() ? std::string(".") : filepath::toNative(folder);
    FileHandle search(::open(nativeFolder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!search) {
        platform::setLastErrorFromErrno();
        return false;
    }
    const int dupFd = ::fcntl(search.get(), F_DUPFD_CLOEXEC, 0);
    DIR* dir = dupFd < 0 ? nullptr : ::fdopendir(dupFd);
    if (dir == nullptr) {
        platform::setLastErrorFromErrno();
        if (dupFd >= 0)
            ::close(dupFd);
        return false;
    }
    std::vector<std::string> names;
    while (const dirent* entry = ::readdir(dir))
        if (matchesFindMask(mask, filepath::fromNative(entry->d_name)))
            names.emplace_back(entry->d_name);
    ::closedir(dir);
    std::sort(names.begin(), names.end(), entryOrder);

    m_search = std::move(search);
    m_names = std::move(names);
    m_nextName = 0;
    if (!loadNextEntry()) {
        close();
        platform::setLastError(ERROR_FILE_NOT_FOUND);
        return false;
    }
    m_folder = folder;
    return true;
}

bool CFileFinder::loadNextEntry() {
    m_found = false;
    while (m_search && m_nextName < m_names.size()) {
        const std::string& name = m_names[m_nextName++];
        FileFindData entry;
        // An entry removed since the listing is passed over.
        if (!filepath::readAttributesAt(m_search.get(), name.c_str(), entry))
            continue;
        entry.fileName = filepath::fromNative(name);
        m_entry = std::move(entry);
        m_found = true;
        return true;
    }
    return false;
}

bool CFileFinder::next() {
    if (!m_found)
        return false;
    return loadNextEntry();
}

void CFileFinder::close() {
    m_found = false;
    m_search.close();
    m_names.clear();
    m_nextName = 0;
    m_folder.clear();
}

std::wstring CFileFinder::getFileName() const { return m_found ? m_entry.fileName : std::wstring(); }

std::wstring CFileFinder::getFilePath() const {
    std::wstring path = m_folder;
    if (path.empty())
        return path;
    if (path.back() != L'/' && path.back() != L'\\')
        path += m_separator;
    if (m_found)
        path += m_entry.fileName;
    return path;
}

std::wstring CFileFinder::getFileUrl() const { return L"file://" + getFilePath(); }

std::uint64_t CFileFinder::getLength() const { return m_found ? m_entry.size : 0; }

bool CFileFinder::isDirectory() const { return matchesMask(FILE_ATTRIBUTE_DIRECTORY); }

bool CFileFinder::isDots() const {
    return isDirectory() && (m_entry.fileName == L"." || m_entry.fileName == L"..");
}

bool CFileFinder::matchesMask(DWORD mask) const { return m_found && (m_entry.attributes & mask) != 0; }

bool CFileFinder::getCreationTime(FileTime* time) const {
    if (!m_found || time == nullptr)
        return false;
    *time = m_entry.creationTime;
    return true;
}

bool CFileFinder::getLastAccessTime(FileTime* time) const {
    if (!m_found || time == nullptr)
        return false;
    *time = m_entry.lastAccessTime;
    return true;
}

bool CFileFinder::getLastWriteTime(FileTime* time) const {
    if (!m_found || time == nullptr)
        return false;
    *time = m_entry.lastWriteTime;
    return true;
}
