#include "shared/File/PosixFile.h"

#include "platform/LastError.h"
#include "shared/File/FileHandle.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <vector>

namespace filepath {

namespace {
constexpr std::size_t kCopyChunk = 256 * 1024;

// Writes all bytes, looping over short writes.
bool writeAll(int fd, const char* data, std::size_t count) {
    while (count > 0) {
        const ssize_t n = retryOnInterrupt([&] { return ::write(fd, data, count); });
        if (n < 0)
            return false;
        if (n == 0) {
            errno = EIO;
            return false;
        }
        data += n;
        count -= static_cast<std::size_t>(n);
    }
    return true;
}

bool copyBytes(int in, int out) {
    std::vector<char> buffer(kCopyChunk);
    for (;;) {
        const ssize_t n = retryOnInterrupt([&] { return ::read(in, buffer.data(), buffer.size()); });
        if (n < 0)
            return false;
        if (n == 0)
            return true;
        if (!writeAll(out, buffer.data(), static_cast<std::size_t>(n)))
            return false;
    }
}
} // namespace

std::string parentFolder(const std::string& path) {
    std::string::size_type end = path.size();
    while (end > 1 && path[end - 1] == '/')
        --end;
    const auto slash = path.rfind('/', end - 1);
    if (slash == std::string::npos)
        return ".";
    if (slash == 0)
        return "/";
    return path.substr(0, slash);
}

bool syncFile(const std::string& path) {
    FileHandle fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY));
    if (!fd || ::fsync(fd.get()) != 0) {
        platform::setLastErrorFromErrno();
        return false;
    }
    return true;
}

void syncParentFolder(const std::string& path) {
    FileHandle fd(::open(parentFolder(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (fd)
        ::fsync(fd.get());
}

int copyOpenFile(int sourceFd, const struct stat& source, int targetFd) {
    if (::ftruncate(targetFd, 0) != 0 || !copyBytes(sourceFd, targetFd))
        return errno;
    // Permission bits and times follow the source where the system lets us.
    ::fchmod(targetFd, source.st_mode & 07777);
    const struct timespec times[2] = {source.st_atim, source.st_mtim};
    ::futimens(targetFd, times);
    return 0;
}

DWORD copyRegularFile(const std::string& source, const std::string& target, bool failIfExists) {
    FileHandle in(retryOnInterrupt([&] { return ::open(source.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY); }));
    if (!in)
        return platform::win32FromErrno(errno);
    struct stat from {};
    if (::fstat(in.get(), &from) != 0)
        return platform::win32FromErrno(errno);
    if (!S_ISREG(from.st_mode))
        return ERROR_ACCESS_DENIED;

    const int flags = O_WRONLY | O_CREAT | O_CLOEXEC | O_NOCTTY | (failIfExists ? O_EXCL : 0);
    FileHandle out(retryOnInterrupt([&] { return ::open(target.c_str(), flags, from.st_mode & 0777); }));
    if (!out)
        return (failIfExists && errno == EEXIST) ? ERROR_FILE_EXISTS : platform::win32FromErrno(errno);
    struct stat to {};
    if (::fstat(out.get(), &to) != 0)
        return platform::win32FromErrno(errno);
    // Truncating the target only now keeps a copy onto the source itself
    // (through another name or a link) from destroying it.
    if (to.st_dev == from.st_dev && to.st_ino == from.st_ino)
        return ERROR_SHARING_VIOLATION;

    if (const int error = copyOpenFile(in.get(), from, out.get())) {
        out.close();
        ::unlink(target.c_str());
        return platform::win32FromErrno(error);
    }
    if (!out.close()) {
        const DWORD code = platform::win32FromErrno(errno);
        ::unlink(target.c_str());
        return code;
    }
    return ERROR_SUCCESS;
}

} // namespace filepath
