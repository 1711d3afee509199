#include "platform/OpenBeneath.h"

#include <fcntl.h>
#include <linux/openat2.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>

namespace platform {

namespace {

// How often a resolution that a concurrent rename disturbed is tried again
// before EAGAIN goes to the caller.
constexpr int kRaceRetries = 16;

int openat2Once(int folderFd, const char* path, int flags, mode_t mode) noexcept {
    open_how how{};
    how.flags = static_cast<__u64>(flags | O_CLOEXEC);
    how.mode = (flags & O_CREAT) != 0 ? mode : 0;
    how.resolve = RESOLVE_BENEATH | RESOLVE_NO_MAGICLINKS;
    return static_cast<int>(::syscall(SYS_openat2, folderFd, path, &how, sizeof how));
}

} // namespace

int openBeneath(int folderFd, const char* path, int flags, mode_t mode) noexcept {
    int races = 0;
    for (;;) {
        const int fd = openat2Once(folderFd, path, flags, mode);
        if (fd >= 0)
            return fd;
        if (errno == EINTR)
            continue;
        if (errno != EAGAIN || ++races > kRaceRetries)
            return -1;
    }
}

} // namespace platform
