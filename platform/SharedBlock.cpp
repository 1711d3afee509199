#include "platform/SharedBlock.h"

#include "platform/LastError.h"
#include "platform/SafeFileName.h"
#include "platform/StateRoot.h"

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/stat.h>

namespace platform {

namespace {

constexpr mode_t kBlockMode = 0644;
// Keeps file names well below NAME_MAX (255 bytes), temporary suffix included.
constexpr std::size_t kMaxFileName = 240;

std::string fileName(std::string_view name) { return "block-" + safeFileName(name); }

int flockRetry(int fd, int operation) {
    int rc;
    do {
        rc = ::flock(fd, operation);
    } while (rc != 0 && errno == EINTR);
    return rc;
}

// True when the path names the same file as the descriptor.
bool pathIsFile(const std::string& path, int fd) {
    struct stat byPath {};
    struct stat byFd {};
    return ::stat(path.c_str(), &byPath) == 0 && ::fstat(fd, &byFd) == 0 && byPath.st_ino == byFd.st_ino &&
           byPath.st_dev == byFd.st_dev;
}

// Holds the publishers' lock of one block while it lives.
class PublisherLock {
public:
    explicit PublisherLock(const std::string& blockPath) {
        const std::string lockPath = blockPath + ".lock";
        m_fd.reset(::open(lockPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, kBlockMode));
        if (!m_fd) // another user's lock file: reading is enough for flock
            m_fd.reset(::open(lockPath.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW));
        if (!m_fd || flockRetry(m_fd.get(), LOCK_EX) != 0) {
            m_status = win32FromErrno(errno);
            m_fd.reset();
        }
    }
    DWORD status() const { return m_status; }

private:
    UniqueFd m_fd;
    DWORD m_status = ERROR_SUCCESS;
};

// Joins the block at path when a live publisher holds it. ERROR_SUCCESS with
// a valid fd: joined; ERROR_SUCCESS with no fd: no live block (missing or
// stale); anything else: the block could not be opened.
DWORD joinLiveBlock(const std::string& path, UniqueFd& joined) {
    UniqueFd fd(::open(path.c_str(), O_RDWR | O_CLOEXEC | O_NOFOLLOW));
    if (!fd)
        return errno == ENOENT ? ERROR_SUCCESS : win32FromErrno(errno);
    if (flockRetry(fd.get(), LOCK_EX | LOCK_NB) == 0)
        return ERROR_SUCCESS; // nobody holds it: left behind by a publisher that died
    if (errno != EWOULDBLOCK)
        return win32FromErrno(errno);
    if (flockRetry(fd.get(), LOCK_SH) != 0)
        return win32FromErrno(errno);
    struct stat st {};
    if (::fstat(fd.get(), &st) != 0)
        return win32FromErrno(errno);
    if (static_cast<std::size_t>(st.st_size) < kSharedBlockSize)
        return ERROR_HANDLE_EOF;
    joined = std::move(fd);
    return ERROR_SUCCESS;
}

// Builds a fresh zero-filled block beside path and renames it over path.
DWORD createFreshBlock(const std::string& path, UniqueFd& created) {
    std::string temp = path + ".XXXXXX";
    UniqueFd fd(::mkostemp(temp.data(), O_CLOEXEC));
    if (!fd)
        return win32FromErrno(errno);
    if (::fchmod(fd.get(), kBlockMode) != 0 || ::ftruncate(fd.get(), kSharedBlockSize) != 0 ||
        flockRetry(fd.get(), LOCK_SH) != 0 || ::rename(temp.c_str(), path.c_str()) != 0) {
        const DWORD code = win32FromErrno(errno);
        ::unlink(temp.c_str());
        return code;
    }
    created = std::move(fd);
    return ERROR_SUCCESS;
}

} // namespace

SharedBlock& SharedBlock::operator=(SharedBlock&& other) noexcept {
    if (this != &other) {
        close();
        m_fd = std::move(other.m_fd);
        m_path = std::move(other.m_path);
        m_publisher = other.m_publisher;
    }
    return *this;
}

std::string SharedBlock::filePath(std::string_view name) { return runtimeStateDir() + "/" + fileName(name); }

DWORD SharedBlock::create(std::string_view name, SharedBlock& block, bool& alreadyExisted) {
    alreadyExisted = false;
    if (fileName(name).size() > kMaxFileName)
        return ERROR_FILENAME_EXCED_RANGE;
    if (!ensureDirectory(runtimeStateDir()))
        return ERROR_PATH_NOT_FOUND;
    const std::string path = filePath(name);
    const PublisherLock lock(path);
    if (lock.status() != ERROR_SUCCESS)
        return lock.status();

    UniqueFd fd;
    if (const DWORD code = joinLiveBlock(path, fd); code != ERROR_SUCCESS)
        return code;
    alreadyExisted = fd.valid();
    if (!fd) {
        if (const DWORD code = createFreshBlock(path, fd); code != ERROR_SUCCESS)
            return code;
    }
    block.close();
    block.m_fd = std::move(fd);
    block.m_path = path;
    block.m_publisher = true;
    return ERROR_SUCCESS;
}

DWORD SharedBlock::open(std::string_view name, SharedBlock& block) {
    if (fileName(name).size() > kMaxFileName)
        return ERROR_FILENAME_EXCED_RANGE;
    const std::string path = filePath(name);
    UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW));
    if (!fd)
        return win32FromErrno(errno);
    block.close();
    block.m_fd = std::move(fd);
    block.m_path = path;
    block.m_publisher = false;
    return ERROR_SUCCESS;
}

void SharedBlock::close() noexcept {
    if (!m_fd)
        return;
    if (m_publisher) {
        // The last publisher (no other shared lock on the file) removes the
        // file, unless a new publisher has replaced it meanwhile.
        const PublisherLock lock(m_path);
        if (lock.status() == ERROR_SUCCESS && flockRetry(m_fd.get(), LOCK_EX | LOCK_NB) == 0 &&
            pathIsFile(m_path, m_fd.get()))
            ::unlink(m_path.c_str());
    }
    m_fd.reset();
    m_path.clear();
    m_publisher = false;
}

DWORD SharedBlockView::map(const SharedBlock& block) {
    unmap();
    if (!block.valid())
        return ERROR_INVALID_HANDLE;
    // A file shorter than the view would fault on access instead of failing here.
    struct stat st {};
    if (::fstat(block.fd(), &st) != 0)
        return win32FromErrno(errno);
    if (static_cast<std::size_t>(st.st_size) < kSharedBlockSize)
        return ERROR_HANDLE_EOF;
    const int protection = block.writable() ? PROT_READ | PROT_WRITE : PROT_READ;
    void* data = ::mmap(nullptr, kSharedBlockSize, protection, MAP_SHARED, block.fd(), 0);
    if (data == MAP_FAILED)
        return win32FromErrno(errno);
    m_data = static_cast<std::uint8_t*>(data);
    return ERROR_SUCCESS;
}

DWORD SharedBlockView::unmap() noexcept {
    if (!m_data)
        return ERROR_SUCCESS;
    void* data = m_data;
    m_data = nullptr;
    return ::munmap(data, kSharedBlockSize) == 0 ? ERROR_SUCCESS : win32FromErrno(errno);
}

} // namespace platform
