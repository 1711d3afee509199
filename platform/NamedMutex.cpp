#include "platform/NamedMutex.h"

#include "platform/LastError.h"
#include "platform/StateRoot.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>

namespace platform {

namespace {

// Keeps file names well below NAME_MAX (255 bytes).
constexpr std::size_t kMaxLockFileName = 240;

bool isSafe(unsigned char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' || c == '-' ||
           c == '{' || c == '}';
}

} // namespace

std::string NamedMutex::lockFileName(std::string_view name) {
    static constexpr char kDigits[] = "0123456789ABCDEF";
    std::string file = "mutex-";
    for (char ch : name) {
        const auto c = static_cast<unsigned char>(ch);
        if (isSafe(c)) {
            file.push_back(ch);
        } else {
            file.push_back('%');
            file.push_back(kDigits[c >> 4]);
            file.push_back(kDigits[c & 15]);
        }
    }
    return file + ".lock";
}

NamedMutex::NamedMutex(std::string_view name) : m_status(ERROR_SUCCESS) {
    const std::string file = lockFileName(name);
    if (file.size() > kMaxLockFileName) {
        m_status = ERROR_FILENAME_EXCED_RANGE;
        return;
    }
    const std::string dir = runtimeStateDir() + "/mutex";
    if (!ensureDirectory(dir)) {
        m_status = ERROR_PATH_NOT_FOUND;
        return;
    }
    UniqueFd fd(::open((dir + "/" + file).c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0644));
    if (!fd)
        fd.reset(::open((dir + "/" + file).c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW));
    if (!fd) {
        m_status = win32FromErrno(errno);
        return;
    }
    int rc;
    do {
        rc = ::flock(fd.get(), LOCK_EX | LOCK_NB);
    } while (rc != 0 && errno == EINTR);
    if (rc != 0) {
        m_status = errno == EWOULDBLOCK ? ERROR_ALREADY_EXISTS : win32FromErrno(errno);
        return;
    }
    m_fd = std::move(fd);
}

void NamedMutex::close() { m_fd.reset(); }

} // namespace platform
