#pragma once
// Machine-wide named mutexes, used only to learn whether another instance
// already holds a name (a running server, a running console).
//
// A name is an flock(2) held on a lock file in runtimeStateDir()/mutex
// (platform/StateRoot.h). The holder is the object that took the lock: every
// other object, in this or any other process, that asks for the same name
// while it is held is told ERROR_ALREADY_EXISTS. The kernel drops the lock
// when the holder closes it or its process ends, however it ends, so a crash
// never leaves a stale mutex behind. The descriptor is close-on-exec:
// programs the holder starts do not inherit the name.
//
// Names are case-sensitive UTF-8 (the "Global\" or "Local\" prefix is part of
// the name). The lock file's name keeps ASCII letters, digits, '_', '-', '{'
// and '}' and writes every other byte as %XX, so no name can reach outside
// the folder and different names never share a file.

#include "platform/UniqueFd.h"
#include "platform/Win32Types.h"

#include <string>
#include <string_view>

namespace platform {

class NamedMutex {
public:
    // Takes the name when nobody holds it.
    explicit NamedMutex(std::string_view name);

    NamedMutex(const NamedMutex&) = delete;
    NamedMutex& operator=(const NamedMutex&) = delete;

    // ERROR_SUCCESS when this object holds the name; ERROR_ALREADY_EXISTS when
    // someone else holds it; another code when the lock file could not be
    // opened (ERROR_FILENAME_EXCED_RANGE for a name too long for a file name).
    DWORD status() const { return m_status; }
    bool held() const { return m_fd.valid(); }

    // Gives the name up (if held).
    void close();

    // The lock file's name (without folder) for a mutex name.
    static std::string lockFileName(std::string_view name);

private:
    UniqueFd m_fd;
    DWORD m_status;
};

} // namespace platform
