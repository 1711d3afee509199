#include "shared/File/FileHandle.h"

#include <unistd.h>

void FileHandle::reset(int fd) noexcept {
    if (m_fd >= 0 && m_fd != fd)
        ::close(m_fd);
    m_fd = fd;
}

bool FileHandle::close() noexcept {
    if (m_fd < 0)
        return true;
    // The descriptor is released even when close reports an error; retrying
    // could close a descriptor that another thread has just been given.
    const int rc = ::close(std::exchange(m_fd, kInvalid));
    return rc == 0;
}
