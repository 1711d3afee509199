#pragma once
// Opening a path beneath a folder in one system call: openat2(2) with
// RESOLVE_BENEATH and RESOLVE_NO_MAGICLINKS. The kernel refuses, with
// EXDEV, every resolution that would leave the folder: an absolute path, a
// ".." above it, or a symbolic link (in any component, the last one
// included unless O_NOFOLLOW is given) whose target lies outside it.
// "/proc/self/fd"-style links are refused as well. The C library of this
// platform has no wrapper for the call, so it is made through syscall(2).

#include <sys/types.h>

namespace platform {

// The descriptor of the path opened with the flags (O_CLOEXEC is always
// added) and, when O_CREAT is among them, the mode; -1 with errno on
// failure. An interrupted call, and a resolution the kernel gave up because
// a rename raced with it (EAGAIN), is tried again.
int openBeneath(int folderFd, const char* path, int flags, mode_t mode = 0) noexcept;

} // namespace platform
