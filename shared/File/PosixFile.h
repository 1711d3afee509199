#pragma once
// System-level helpers shared by the file functions; paths are native UTF-8.

#include "platform/Win32Types.h"

#include <cerrno>

#include <string>

struct stat;

namespace filepath {

// The folder part of a native path: "." for a bare name, "/" for a name
// directly under the root.
std::string parentFolder(const std::string& path);

// Flushes a file's data to disk. True on success (last error set otherwise).
bool syncFile(const std::string& path);

// Flushes a folder's entries to disk, so that a rename in it survives a
// crash; failures are ignored (some file systems refuse to sync folders).
void syncParentFolder(const std::string& path);

// Empties the open target and copies the open regular source into it:
// its bytes, then its permission bits and times where the system lets us.
// 0 or the errno of the failure. The caller makes sure the two are not one
// file.
int copyOpenFile(int sourceFd, const struct stat& source, int targetFd);

// Copies a regular file's bytes, permission bits and times. Returns 0 or the
// Windows code of the failure; a half-written target is removed.
DWORD copyRegularFile(const std::string& source, const std::string& target, bool failIfExists);

// Retries a system call interrupted by a signal.
template <typename Call>
auto retryOnInterrupt(Call call) {
    for (;;) {
        auto rc = call();
        if (rc != -1 || errno != EINTR)
            return rc;
    }
}

} // namespace filepath
