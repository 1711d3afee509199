#include "shared/File/FileWrapper.h"

#include "platform/LastError.h"
#include "shared/File/FileStat.h"
#include "shared/File/FileSystem.h"
#include "shared/File/NativePath.h"
#include "shared/File/PosixFile.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <limits>

using filepath::retryOnInterrupt;

namespace {

constexpr std::uint64_t kLargestWrite = std::numeric_limits<std::uint32_t>::max();

struct OpenRequest {
    DWORD access = 0;
    DWORD share = 0;
    DWORD disposition = 0;
    DWORD options = 0;
};

OpenRequest translateFlags(unsigned flags) {
    OpenRequest request;
    switch (flags & CFileWrapper::kAccessMask) {
    case CFileWrapper::kRead: request.access = GENERIC_READ; break;
    case CFileWrapper::kWrite: request.access = GENERIC_WRITE; break;
    case CFileWrapper::kReadWrite: request.access = GENERIC_READ | GENERIC_WRITE; break;
    case CFileWrapper::kAppend: request.access = FILE_APPEND_DATA; break;
    default: request.access = 0; break;
    }
    switch (flags & CFileWrapper::kShareMask) {
    case CFileWrapper::kShareRead: request.share = FILE_SHARE_READ; break;
    case CFileWrapper::kShareWrite: request.share = FILE_SHARE_WRITE; break;
    case CFileWrapper::kShareAll: request.share = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE; break;
    default: request.share = 0; break;
    }
    if (flags & CFileWrapper::kCreate)
        request.disposition = (flags & CFileWrapper::kOpenExisting) ? OPEN_ALWAYS : CREATE_ALWAYS;
    else if (flags & CFileWrapper::kCreateNew)
        request.disposition = CREATE_NEW;
    else if (flags & CFileWrapper::kOpenExisting)
        request.disposition = OPEN_EXISTING;
    else
        request.disposition = TRUNCATE_EXISTING;
    if (flags & CFileWrapper::kSequentialScan)
        request.options |= FILE_FLAG_SEQUENTIAL_SCAN;
    if (flags & CFileWrapper::kOverlapped)
        request.options |= FILE_FLAG_OVERLAPPED;
    if (flags & CFileWrapper::kBackupSemantics)
        request.options |= FILE_FLAG_BACKUP_SEMANTICS;
    return request;
}

FileOpenStatus statusOf(DWORD disposition, bool opened, DWORD lastError) {
    switch (disposition) {
    case CREATE_NEW:
        if (opened)
            return FileOpenStatus::created;
        return lastError == ERROR_FILE_EXISTS ? FileOpenStatus::alreadyExists : FileOpenStatus::failed;
    case CREATE_ALWAYS:
        if (!opened)
            return FileOpenStatus::failed;
        return lastError == ERROR_ALREADY_EXISTS ? FileOpenStatus::replacedExisting : FileOpenStatus::created;
    case OPEN_ALWAYS:
        if (!opened)
            return FileOpenStatus::failed;
        return lastError == ERROR_ALREADY_EXISTS ? FileOpenStatus::openedExisting : FileOpenStatus::created;
    case OPEN_EXISTING:
    case TRUNCATE_EXISTING:
        if (opened)
            return disposition == OPEN_EXISTING ? FileOpenStatus::openedExisting : FileOpenStatus::truncated;
        return lastError == ERROR_FILE_NOT_FOUND ? FileOpenStatus::notFound : FileOpenStatus::failed;
    default:
        return FileOpenStatus::failed;
    }
}

[[noreturn]] void throwLastErrno() { throw CFileWrapperException(platform::setLastErrorFromErrno()); }

} // namespace

FileOpenStatus CFileWrapper::open(const std::wstring& path, unsigned flags, DWORD attributes) {
    m_path = path;
    const OpenRequest request = translateFlags(flags);
    FileHandle handle = createFile(path, request.access, request.share, request.disposition, attributes | request.options);
    const DWORD lastError = platform::getLastError();
    const bool opened = handle.isValid();
    if (opened)
        m_handle = std::move(handle);
    return statusOf(request.disposition, opened, lastError);
}

bool CFileWrapper::open(const std::wstring& path, unsigned flags) {
    return succeeded(open(path, flags, FILE_ATTRIBUTE_NORMAL));
}

bool CFileWrapper::open(const wchar_t* path, unsigned flags) {
    return open(std::wstring(path != nullptr ? path : L""), flags);
}

bool CFileWrapper::close() { return m_handle.close(); }

int CFileWrapper::requireHandle() const {
    if (!m_handle)
        throw CFileWrapperException(ERROR_INVALID_HANDLE);
    return m_handle.get();
}

DWORD CFileWrapper::read(void* buffer, DWORD count) {
    const int fd = requireHandle();
    const ssize_t n = retryOnInterrupt([&] { return ::read(fd, buffer, count); });
    if (n < 0)
        throwLastErrno();
    return static_cast<DWORD>(n);
}

void CFileWrapper::write(const void* buffer, std::uint64_t count) {
    if (count > kLargestWrite)
        throw CFileWrapperException();
    const int fd = requireHandle();
    const auto* data = static_cast<const char*>(buffer);
    // The system may take fewer bytes per call than asked; go on until all
    // are written.
    while (count > 0) {
        const ssize_t n = retryOnInterrupt([&] { return ::write(fd, data, count); });
        if (n < 0)
            throwLastErrno();
        if (n == 0)
            throw CFileWrapperException();
        data += n;
        count -= static_cast<std::uint64_t>(n);
    }
}

void CFileWrapper::truncateAt(std::int64_t position) {
    const int fd = requireHandle();
    if (::lseek(fd, position, SEEK_SET) < 0 || ::ftruncate(fd, position) != 0)
        throwLastErrno();
}

std::int64_t CFileWrapper::getLength() const {
    const int fd = requireHandle();
    struct stat st {};
    if (::fstat(fd, &st) != 0)
        throwLastErrno();
    return static_cast<std::int64_t>(st.st_size);
}

std::int64_t CFileWrapper::getPosition() const {
    if (!m_handle)
        return -1;
    const off_t position = ::lseek(m_handle.get(), 0, SEEK_CUR);
    if (position < 0) {
        platform::setLastErrorFromErrno();
        return -1;
    }
    return static_cast<std::int64_t>(position);
}

bool CFileWrapper::seekTo(std::int64_t position) { return seekTo(m_handle.get(), position); }

bool CFileWrapper::seekTo(int handle, std::int64_t position) {
    if (handle < 0 || position < 0) {
        platform::setLastError(handle < 0 ? ERROR_INVALID_HANDLE : ERROR_INVALID_PARAMETER);
        return false;
    }
    if (::lseek(handle, position, SEEK_SET) < 0) {
        platform::setLastErrorFromErrno();
        return false;
    }
    return true;
}

void CFileWrapper::flush() {
    if (!m_handle)
        return;
    if (::fsync(m_handle.get()) != 0)
        throwLastErrno();
}

bool CFileWrapper::setFileTimes(const FileTime* /*creation*/, const FileTime* lastAccess, const FileTime* lastWrite) {
    if (!m_handle) {
        platform::setLastError(ERROR_INVALID_HANDLE);
        return false;
    }
    struct timespec times[2] = {{0, UTIME_OMIT}, {0, UTIME_OMIT}};
    const FileTime* given[2] = {lastAccess, lastWrite};
    for (int i = 0; i < 2; ++i) {
        if (given[i] == nullptr)
            continue;
        std::int64_t seconds = 0;
        long nanoseconds = 0;
        filepath::unixFromFileTime(*given[i], seconds, nanoseconds);
        times[i].tv_sec = static_cast<time_t>(seconds);
        times[i].tv_nsec = nanoseconds;
    }
    if (::futimens(m_handle.get(), times) != 0) {
        platform::setLastErrorFromErrno();
        return false;
    }
    return true;
}

bool CFileWrapper::getFileTimes(FileTime* creation, FileTime* lastWrite) const {
    if (!m_handle) {
        platform::setLastError(ERROR_INVALID_HANDLE);
        return false;
    }
    FileAttributeData data;
    if (!filepath::readAttributesOfFd(m_handle.get(), filepath::toNative(m_path), data))
        return false;
    if (creation != nullptr)
        *creation = data.creationTime;
    if (lastWrite != nullptr)
        *lastWrite = data.lastWriteTime;
    return true;
}

FileHandle CFileWrapper::detach() { return FileHandle(m_handle.release()); }

void CFileWrapper::attach(FileHandle handle, const std::wstring& path) {
    m_handle = std::move(handle);
    m_path = path;
}

bool getFileNameFromHandle(int handle, std::wstring& name) {
    if (handle < 0) {
        platform::setLastError(ERROR_INVALID_HANDLE);
        return false;
    }
    const std::string link = "/proc/self/fd/" + std::to_string(handle);
    std::string target(4096, '\0');
    const ssize_t n = ::readlink(link.c_str(), target.data(), target.size());
    if (n < 0 || static_cast<std::size_t>(n) >= target.size()) {
        platform::setLastError(n < 0 ? platform::win32FromErrno(errno) : ERROR_INSUFFICIENT_BUFFER);
        return false;
    }
    target.resize(static_cast<std::size_t>(n));
    name = filepath::fromNative(target);
    return true;
}
