#include "shared/File/FileStat.h"

#include "platform/LastError.h"
#include "platform/SystemTime.h"

#include <fcntl.h>
#include <limits>
#include <sys/stat.h>

namespace filepath {

namespace {

constexpr std::int64_t kEpochDifference = ::kFileTimeEpochSeconds;
constexpr std::uint64_t kTicksPerSecond = ::kFileTimeTicksPerSecond;
constexpr unsigned kStatxMask = STATX_BASIC_STATS | STATX_BTIME;

FileTime fromStatx(const struct statx_timestamp& ts) {
    return fileTimeFromUnix(ts.tv_sec, ts.tv_nsec);
}

DWORD attributesOf(const struct statx& st, bool isLink, std::string_view name) {
    DWORD attributes = 0;
    if (S_ISDIR(st.stx_mode))
        attributes |= FILE_ATTRIBUTE_DIRECTORY;
    else if ((st.stx_mode & S_IWUSR) == 0)
        attributes |= FILE_ATTRIBUTE_READONLY;
    if (isHiddenName(name))
        attributes |= FILE_ATTRIBUTE_HIDDEN;
    if (isLink)
        attributes |= FILE_ATTRIBUTE_REPARSE_POINT;
    if (attributes == 0)
        attributes = FILE_ATTRIBUTE_NORMAL;
    return attributes;
}

} // namespace

void fillAttributesFromStatx(const struct statx& st, bool isLink, std::string_view name, FileAttributeData& out) {
    out.attributes = attributesOf(st, isLink, name);
    // Creation time where the file system keeps one, else the last write.
    out.creationTime = fromStatx((st.stx_mask & STATX_BTIME) ? st.stx_btime : st.stx_mtime);
    out.lastAccessTime = fromStatx(st.stx_atime);
    out.lastWriteTime = fromStatx(st.stx_mtime);
    out.size = S_ISDIR(st.stx_mode) ? 0 : st.stx_size;
}

FileTime fileTimeFromUnix(std::int64_t seconds, std::uint32_t nanoseconds) {
    constexpr std::int64_t kLatestSeconds =
        static_cast<std::int64_t>(std::numeric_limits<FileTime>::max() / kTicksPerSecond) - kEpochDifference - 1;
    if (seconds < -kEpochDifference)
        return 0;
    if (seconds > kLatestSeconds)
        return std::numeric_limits<FileTime>::max();
    return static_cast<FileTime>(seconds + kEpochDifference) * kTicksPerSecond + nanoseconds / 100;
}

void unixFromFileTime(FileTime time, std::int64_t& seconds, long& nanoseconds) {
    seconds = static_cast<std::int64_t>(time / kTicksPerSecond) - kEpochDifference;
    nanoseconds = static_cast<long>(time % kTicksPerSecond) * 100;
}

bool isHiddenName(std::string_view path) {
    while (path.size() > 1 && path.back() == '/')
        path.remove_suffix(1);
    const auto slash = path.rfind('/');
    const std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
    return !name.empty() && name.front() == '.' && name != "." && name != "..";
}

bool readAttributesAt(int dirFd, const char* name, FileAttributeData& out) {
    struct statx st {};
    if (::statx(dirFd, name, AT_SYMLINK_NOFOLLOW, kStatxMask, &st) != 0) {
        platform::setLastErrorFromErrno();
        return false;
    }
    const bool isLink = S_ISLNK(st.stx_mode);
    if (isLink) {
        struct statx target {};
        if (::statx(dirFd, name, 0, kStatxMask, &target) == 0)
            st = target;
    }
    fillAttributesFromStatx(st, isLink, name, out);
    return true;
}

bool readAttributesOfFd(int fd, std::string_view name, FileAttributeData& out) {
    struct statx st {};
    if (::statx(fd, "", AT_EMPTY_PATH, kStatxMask, &st) != 0) {
        platform::setLastErrorFromErrno();
        return false;
    }
    fillAttributesFromStatx(st, false, name, out);
    return true;
}

} // namespace filepath
