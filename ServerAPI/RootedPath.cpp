#include "ServerAPI/RootedPath.h"

#include "platform/LastError.h"
#include "platform/OpenBeneath.h"
#include "platform/UniqueTempFile.h"
#include "shared/Common/Utility.h"
#include "shared/Common/xlogger.h"
#include "shared/File/DirectoryTree.h"
#include "shared/File/FileFinder.h"
#include "shared/File/FileStat.h"
#include "shared/File/NativePath.h"
#include "shared/File/PathParts.h"
#include "shared/File/PosixFile.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <memory>
#include <string_view>

// The roots a HoldRoots scope holds open, and which slot the next one takes.
struct CRootedPath::HeldRoots {
    struct Slot {
        std::wstring path;
        platform::UniqueFd folder;
    };
    std::array<Slot, 4> slots;
    std::size_t next = 0;
};

namespace {

// The innermost HoldRoots scope of this thread, or none.
thread_local CRootedPath::HeldRoots* t_heldRoots = nullptr;

constexpr wchar_t kBackslashSeparator = L'\\';
constexpr unsigned kStatusMask = STATX_BASIC_STATS | STATX_BTIME;
constexpr int kReadWrite = O_RDWR | O_NOCTTY;
constexpr mode_t kNewFileMode = 0666;   // narrowed by the process umask
constexpr mode_t kNewFolderMode = 0777; // narrowed by the process umask
// How often openOrCreate tries again when the file comes and goes between
// its two calls.
constexpr int kCreateAttempts = 8;

bool isSeparator(wchar_t c) { return c == kPathSeparator || c == kBackslashSeparator; }

// Opens beneath the folder; the first time the system refuses the call
// itself (an old kernel, or a filter on system calls), says so once: no
// file beneath any root can be opened then.
int openBeneathFolder(int folderFd, const char* path, int flags, mode_t mode = 0) {
    static std::atomic<bool> reported{false};
    const int fd = platform::openBeneath(folderFd, path, flags, mode);
    if (fd < 0 && errno == ENOSYS && !reported.exchange(true)) {
        const int error = errno;
        XLOG_ERROR(log4cxx::XLogger::getLogger(L"server"),
                   L"The system does not offer openat2: no file beneath an account's root can be opened");
        errno = error;
    }
    return fd;
}

bool holdsNul(std::wstring_view text) { return text.find(L'\0') != std::wstring_view::npos; }

// The components of a path below a root, empty and "." ones dropped,
// joined by '/'.
std::wstring normalizeBelowRoot(std::wstring_view path) {
    std::wstring normalized;
    std::size_t start = 0;
    while (start <= path.size()) {
        std::size_t end = start;
        while (end < path.size() && !isSeparator(path[end]))
            ++end;
        const std::wstring_view component = path.substr(start, end - start);
        if (!component.empty() && component != L".") {
            if (!normalized.empty())
                normalized += kPathSeparator;
            normalized += component;
        }
        start = end + 1;
    }
    return normalized;
}

std::wstring withoutTrailingSeparators(std::wstring root) {
    while (root.size() > 1 && root.back() == kPathSeparator)
        root.pop_back();
    return root;
}

// One component that names an entry of a folder and nothing else.
bool isPlainName(std::wstring_view name) {
    return !name.empty() && name != L"." && name != L".." && !holdsNul(name) &&
           std::none_of(name.begin(), name.end(), isSeparator);
}

int statusOfDescriptor(int fd, struct statx& out) {
    return ::statx(fd, "", AT_EMPTY_PATH, kStatusMask, &out) == 0 ? 0 : errno;
}

std::string joinNative(const std::string& folder, const std::string& name) {
    return folder == "." ? name : folder + '/' + name;
}

struct timespec timespecOf(FileTime time) {
    std::int64_t seconds = 0;
    long nanoseconds = 0;
    filepath::unixFromFileTime(time, seconds, nanoseconds);
    struct timespec converted {};
    converted.tv_sec = static_cast<time_t>(seconds);
    converted.tv_nsec = nanoseconds;
    return converted;
}

// Opens an existing file, or creates it when missing: O_EXCL first, so that
// `created` is never wrong.
int openOrCreateBeneath(int rootFd, const char* path, bool& created) {
    for (int attempt = 0; attempt < kCreateAttempts; ++attempt) {
        int fd = openBeneathFolder(rootFd, path, kReadWrite | O_CREAT | O_EXCL, kNewFileMode);
        if (fd >= 0) {
            created = true;
            return fd;
        }
        if (errno != EEXIST)
            return -1;
        fd = openBeneathFolder(rootFd, path, kReadWrite);
        if (fd >= 0) {
            created = false;
            return fd;
        }
        // Gone again since the first call (or a link to nothing): once more.
        if (errno != ENOENT)
            return -1;
    }
    return -1;
}

// The record of one entry of a listed folder, or nothing when the entry is
// left out: removed meanwhile, or a link that leads out of the root.
std::optional<FileFindData> describeEntry(int rootFd, int folderFd, const std::string& folderPath,
                                          const std::string& name, CRootedPath::ListedLinks links) {
    struct statx own {};
    if (::statx(folderFd, name.c_str(), AT_SYMLINK_NOFOLLOW, kStatusMask, &own) != 0)
        return std::nullopt;
    FileFindData entry;
    entry.fileName = filepath::fromNative(name);
    if (!S_ISLNK(own.stx_mode)) {
        filepath::fillAttributesFromStatx(own, false, name, entry);
        return entry;
    }
    // The link resolves from the root, as every operation on it will.
    const platform::UniqueFd target(
        openBeneathFolder(rootFd, joinNative(folderPath, name).c_str(), O_PATH));
    if (!target) {
        if (!CRootedPath::meansNotFound(errno))
            return std::nullopt;
        filepath::fillAttributesFromStatx(own, true, name, entry);
        return entry;
    }
    struct statx pointed {};
    const bool asTarget =
        links == CRootedPath::ListedLinks::asTargets && statusOfDescriptor(target.get(), pointed) == 0;
    filepath::fillAttributesFromStatx(asTarget ? pointed : own, true, name, entry);
    return entry;
}

// The record of an open entry under a name of its own.
bool describeOpenEntry(int fd, const char* shownName, std::vector<FileFindData>& entries) {
    struct statx opened {};
    if (statusOfDescriptor(fd, opened) != 0)
        return false;
    FileFindData entry;
    filepath::fillAttributesFromStatx(opened, false, shownName, entry);
    entry.fileName = filepath::fromNative(shownName);
    entries.push_back(std::move(entry));
    return true;
}

// "." and ".." of a listed folder. The parent of the root lies outside it:
// the root stands in for it.
void listDots(int rootFd, int folderFd, const std::string& folderPath, std::vector<FileFindData>& entries) {
    describeOpenEntry(folderFd, ".", entries);
    if (folderPath == ".") {
        describeOpenEntry(folderFd, "..", entries);
        return;
    }
    const platform::UniqueFd up(openBeneathFolder(rootFd, joinNative(folderPath, "..").c_str(), O_PATH));
    if (up)
        describeOpenEntry(up.get(), "..", entries);
}

// Renames within or between two open folders; without replacing, an
// existing target (a link too) is refused with EEXIST.
int renameEntry(int sourceFolder, const std::string& sourceName, int targetFolder, const std::string& targetName,
                bool replace) {
    if (replace)
        return ::renameat(sourceFolder, sourceName.c_str(), targetFolder, targetName.c_str()) == 0 ? 0 : errno;
    if (::renameat2(sourceFolder, sourceName.c_str(), targetFolder, targetName.c_str(), RENAME_NOREPLACE) == 0)
        return 0;
    if (errno != EINVAL && errno != ENOSYS)
        return errno;
    // The file system cannot refuse to replace by itself.
    struct stat existing {};
    if (::fstatat(targetFolder, targetName.c_str(), &existing, AT_SYMLINK_NOFOLLOW) == 0)
        return EEXIST;
    return ::renameat(sourceFolder, sourceName.c_str(), targetFolder, targetName.c_str()) == 0 ? 0 : errno;
}

// Moves a regular file to another file system: a copy with its permission
// bits and times, then the source goes. A link or a folder does not move
// this way (EXDEV); a half-written copy is removed.
int moveByCopy(int sourceFolder, const std::string& sourceName, int targetFolder, const std::string& targetName,
               bool replace) {
    const platform::UniqueFd in(::openat(sourceFolder, sourceName.c_str(),
                                         O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    if (!in)
        return errno == ELOOP ? EXDEV : errno;
    struct stat from {};
    if (::fstat(in.get(), &from) != 0)
        return errno;
    if (!S_ISREG(from.st_mode))
        return EXDEV;
    if (replace && ::unlinkat(targetFolder, targetName.c_str(), 0) != 0 && errno != ENOENT)
        return errno;
    platform::UniqueFd out(::openat(targetFolder, targetName.c_str(),
                                    O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC, from.st_mode & 0777));
    if (!out)
        return errno;
    int error = filepath::copyOpenFile(in.get(), from, out.get());
    if (error == 0 && ::close(out.release()) != 0)
        error = errno;
    if (error != 0) {
        out.reset();
        ::unlinkat(targetFolder, targetName.c_str(), 0);
        return error;
    }
    return ::unlinkat(sourceFolder, sourceName.c_str(), 0) == 0 ? 0 : errno;
}

// Pushes a folder's entries to the disk; failures are ignored (some file
// systems refuse to sync folders).
void syncFolder(int folderFd) {
    const platform::UniqueFd folder(::openat(folderFd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (folder)
        ::fsync(folder.get());
}

} // namespace

CRootedPath::CRootedPath(std::wstring root, const std::wstring& pathBelowRoot)
    : m_root(withoutTrailingSeparators(std::move(root))), m_path(normalizeBelowRoot(pathBelowRoot)),
      m_valid(!m_root.empty() && m_root.front() == kPathSeparator && !holdsNul(m_root) && !holdsNul(pathBelowRoot)) {}

std::optional<CRootedPath> CRootedPath::fromRealPath(const std::wstring& root, const std::wstring& realPath) {
    const std::wstring folder = withoutTrailingSeparators(root);
    if (folder.empty() || folder.front() != kPathSeparator)
        return std::nullopt;
    if (folder.size() == 1)
        return realPath.empty() || realPath.front() != kPathSeparator ? std::nullopt
                                                                   : std::optional<CRootedPath>(CRootedPath(folder, realPath));
    if (realPath.compare(0, folder.size(), folder) != 0)
        return std::nullopt;
    if (realPath.size() > folder.size() && realPath[folder.size()] != kPathSeparator)
        return std::nullopt;
    return CRootedPath(folder, realPath.substr(folder.size()));
}

std::wstring CRootedPath::realPath() const {
    if (m_path.empty())
        return m_root;
    if (m_root.size() == 1)
        return m_root + m_path;
    return m_root + kPathSeparator + m_path;
}

std::wstring CRootedPath::name() const {
    const std::size_t slash = m_path.rfind(kPathSeparator);
    return slash == std::wstring::npos ? m_path : m_path.substr(slash + 1);
}

CRootedPath CRootedPath::child(const std::wstring& childName) const {
    CRootedPath result(m_root, m_path.empty() ? childName : m_path + kPathSeparator + childName);
    result.m_valid = m_valid && isPlainName(childName);
    return result;
}

CRootedPath CRootedPath::parent() const {
    const std::size_t slash = m_path.rfind(kPathSeparator);
    CRootedPath result(m_root, slash == std::wstring::npos ? std::wstring() : m_path.substr(0, slash));
    result.m_valid = m_valid;
    return result;
}

bool CRootedPath::meansNotFound(int error) { return error == ENOENT || error == ENOTDIR; }

std::wstring CRootedPath::errorText(int error) { return getErrorText(platform::win32FromErrno(error)); }

std::string CRootedPath::nativePath() const { return m_path.empty() ? std::string(".") : filepath::toNative(m_path); }

int CRootedPath::openRoot(platform::UniqueFd& owned, int& folder) const {
    if (!m_valid)
        return EINVAL;
    if (HeldRoots* held = t_heldRoots) {
        for (const auto& slot : held->slots) {
            if (slot.folder && slot.path == m_root) {
                folder = slot.folder.get();
                return 0;
            }
        }
    }
    owned.reset(::open(filepath::toNative(m_root).c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
    if (!owned)
        return errno;
    folder = owned.get();
    if (HeldRoots* held = t_heldRoots) {
        auto& slot = held->slots[held->next];
        held->next = (held->next + 1) % held->slots.size();
        slot.path = m_root;
        slot.folder = std::move(owned);
    }
    return 0;
}

CRootedPath::HoldRoots::HoldRoots() : m_roots(std::make_unique<HeldRoots>()), m_outer(t_heldRoots) {
    t_heldRoots = m_roots.get();
}

CRootedPath::HoldRoots::~HoldRoots() {
    t_heldRoots = m_outer;
}

int CRootedPath::openBeneathRoot(int flags, platform::UniqueFd& file) const {
    platform::UniqueFd ownedRoot;
    int root = -1;
    if (const int error = openRoot(ownedRoot, root))
        return error;
    file.reset(openBeneathFolder(root, nativePath().c_str(), flags));
    return file ? 0 : errno;
}

int CRootedPath::openParent(platform::UniqueFd& parentFolder, std::string& finalName) const {
    if (!m_valid)
        return EINVAL;
    if (m_path.empty())
        return EBUSY;
    const std::wstring last = name();
    if (!isPlainName(last))
        return EINVAL;
    platform::UniqueFd ownedRoot;
    int root = -1;
    if (const int error = openRoot(ownedRoot, root))
        return error;
    parentFolder.reset(openBeneathFolder(root, parent().nativePath().c_str(), O_PATH | O_DIRECTORY));
    if (!parentFolder)
        return errno;
    finalName = filepath::toNative(last);
    return 0;
}

// ---- opening

int CRootedPath::openForReading(platform::UniqueFd& file) const {
    if (const int error = openBeneathRoot(O_RDONLY | O_NONBLOCK | O_NOCTTY, file))
        return error;
    struct stat opened {};
    if (::fstat(file.get(), &opened) != 0) {
        const int error = errno;
        file.reset();
        return error;
    }
    if (S_ISDIR(opened.st_mode)) {
        file.reset();
        return EISDIR;
    }
    ::posix_fadvise(file.get(), 0, 0, POSIX_FADV_SEQUENTIAL);
    return 0;
}

int CRootedPath::openForWriting(WriteDisposition disposition, platform::UniqueFd& file, bool* created) const {
    platform::UniqueFd ownedRoot;
    int root = -1;
    if (const int error = openRoot(ownedRoot, root))
        return error;
    const std::string path = nativePath();
    bool made = false;
    int fd = -1;
    switch (disposition) {
    case WriteDisposition::createNew:
        fd = openBeneathFolder(root, path.c_str(), kReadWrite | O_CREAT | O_EXCL, kNewFileMode);
        made = fd >= 0;
        break;
    case WriteDisposition::openExisting:
        fd = openBeneathFolder(root, path.c_str(), kReadWrite);
        break;
    case WriteDisposition::openOrCreate:
        fd = openOrCreateBeneath(root, path.c_str(), made);
        break;
    }
    if (fd < 0)
        return errno;
    file.reset(fd);
    if (created != nullptr)
        *created = made;
    return 0;
}

int CRootedPath::openDirectory(platform::UniqueFd& folder) const {
    return openBeneathRoot(O_RDONLY | O_DIRECTORY, folder);
}

// ---- status

int CRootedPath::status(struct statx& out, LastLink lastLink) const {
    platform::UniqueFd entry;
    const int flags = lastLink == LastLink::itself ? O_PATH | O_NOFOLLOW : O_PATH;
    if (const int error = openBeneathRoot(flags, entry))
        return error;
    return statusOfDescriptor(entry.get(), out);
}

int CRootedPath::attributes(FileAttributeData& out, LastLink lastLink) const {
    struct statx entry {};
    if (const int error = status(entry, lastLink))
        return error;
    const bool isLink = S_ISLNK(entry.stx_mode);
    filepath::fillAttributesFromStatx(entry, isLink, filepath::toNative(name()), out);
    return 0;
}

int CRootedPath::findEntry(FileFindData& entry) const {
    const std::wstring mask = name();
    if (mask.find_first_of(L"*?") == std::wstring::npos) {
        if (const int error = attributes(entry))
            return error;
        entry.fileName = mask;
        return 0;
    }
    std::vector<FileFindData> entries;
    if (const int error = parent().list(entries, ListedLinks::asTargets, Dots::listed))
        return error;
    const auto match = std::find_if(entries.begin(), entries.end(),
                                    [&mask](const FileFindData& each) { return matchesFindMask(mask, each.fileName); });
    if (match == entries.end())
        return ENOENT;
    entry = std::move(*match);
    return 0;
}

bool CRootedPath::containsFiles() const {
    platform::UniqueFd folder;
    return openDirectory(folder) == 0 && folderContainsFiles(folder.get());
}

// ---- listing

int CRootedPath::list(std::vector<FileFindData>& entries, ListedLinks links, Dots dots) const {
    entries.clear();
    platform::UniqueFd ownedRoot;
    int root = -1;
    if (const int error = openRoot(ownedRoot, root))
        return error;
    const std::string path = nativePath();
    const platform::UniqueFd folder(openBeneathFolder(root, path.c_str(), O_RDONLY | O_DIRECTORY));
    if (!folder)
        return errno;
    std::vector<std::string> names;
    if (const int error = listFolderNames(folder.get(), names))
        return error;
    std::sort(names.begin(), names.end());

    if (dots == Dots::listed)
        listDots(root, folder.get(), path, entries);
    entries.reserve(entries.size() + names.size());
    for (const std::string& entryName : names)
        if (std::optional<FileFindData> entry = describeEntry(root, folder.get(), path, entryName, links))
            entries.push_back(std::move(*entry));
    return 0;
}

// ---- changes

template <typename Act>
int CRootedPath::onFinalName(Act&& act) const {
    platform::UniqueFd parentFolder;
    std::string finalName;
    if (const int error = openParent(parentFolder, finalName))
        return error;
    return act(parentFolder.get(), finalName.c_str()) == 0 ? 0 : errno;
}

int CRootedPath::makeDirectory() const {
    return onFinalName([](int folder, const char* entry) { return ::mkdirat(folder, entry, kNewFolderMode); });
}

int CRootedPath::removeFile() const {
    return onFinalName([](int folder, const char* entry) { return ::unlinkat(folder, entry, 0); });
}

int CRootedPath::removeDirectory() const {
    return onFinalName([](int folder, const char* entry) { return ::unlinkat(folder, entry, AT_REMOVEDIR); });
}

int CRootedPath::removeTree() const {
    platform::UniqueFd parentFolder;
    std::string finalName;
    if (const int error = openParent(parentFolder, finalName))
        return error;
    struct stat entry {};
    if (::fstatat(parentFolder.get(), finalName.c_str(), &entry, AT_SYMLINK_NOFOLLOW) != 0)
        return errno;
    if (S_ISLNK(entry.st_mode))
        return ::unlinkat(parentFolder.get(), finalName.c_str(), 0) == 0 ? 0 : errno;
    if (!S_ISDIR(entry.st_mode))
        return ENOTDIR;
    {
        const platform::UniqueFd folder(
            ::openat(parentFolder.get(), finalName.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        if (!folder)
            return errno;
        if (const int error = removeFolderContents(folder.get()))
            return error;
    }
    return ::unlinkat(parentFolder.get(), finalName.c_str(), AT_REMOVEDIR) == 0 ? 0 : errno;
}

int CRootedPath::renameTo(const CRootedPath& target, const RenameOptions& options) const {
    platform::UniqueFd sourceFolder;
    std::string sourceName;
    if (const int error = openParent(sourceFolder, sourceName))
        return error;
    platform::UniqueFd targetFolder;
    std::string targetName;
    if (const int error = target.openParent(targetFolder, targetName))
        return error;
    int error = renameEntry(sourceFolder.get(), sourceName, targetFolder.get(), targetName, options.replaceExisting);
    if (error == EXDEV && options.copyAcrossDevices)
        error = moveByCopy(sourceFolder.get(), sourceName, targetFolder.get(), targetName, options.replaceExisting);
    if (error == 0 && options.writeThrough) {
        syncFolder(sourceFolder.get());
        syncFolder(targetFolder.get());
    }
    return error;
}

int CRootedPath::setTimes(const FileTime* lastAccess, const FileTime* lastWrite) const {
    struct timespec times[2] = {{0, UTIME_OMIT}, {0, UTIME_OMIT}};
    if (lastAccess != nullptr)
        times[0] = timespecOf(*lastAccess);
    if (lastWrite != nullptr)
        times[1] = timespecOf(*lastWrite);
    platform::UniqueFd entry;
    if (const int error = openBeneathRoot(O_PATH, entry))
        return error;
    return ::utimensat(entry.get(), "", times, AT_EMPTY_PATH) == 0 ? 0 : errno;
}

int CRootedPath::createUniqueFile(const std::wstring& prefix, CRootedPath& created) const {
    platform::UniqueFd folder;
    if (const int error = openBeneathRoot(O_PATH | O_DIRECTORY, folder))
        return error;
    std::wstring createdName;
    if (const int error = platform::createUniqueTempFileAt(folder.get(), prefix, createdName))
        return error;
    created = child(createdName);
    return 0;
}
