#pragma once
// Starting a program the way the desktop shell does, for the verbs the
// program uses: "open" (as the caller) and "runas" (with administrator
// rights). Administrator rights are root's here, and a process can only
// hand them on when it has them: "runas" from a process that is not root
// is refused with ERROR_ACCESS_DENIED and a message that says why, instead
// of starting a program that would then fail without the rights it needs.
//
// The program runs with the argument list as given (no shell reads it),
// this process's environment and the usual signal mask.

#include "platform/Win32Types.h"

#include <string>
#include <string_view>
#include <sys/types.h>
#include <vector>

namespace platform {

inline constexpr std::string_view kVerbOpen = "open";
inline constexpr std::string_view kVerbRunAs = "runas";

struct ShellExecuteResult {
    DWORD error = ERROR_SUCCESS;
    pid_t process = -1;  // the started program (to wait for), -1 when none
    std::string message; // why nothing was started (UTF-8), empty on success
};

ShellExecuteResult shellExecute(std::string_view verb, const std::string& program,
                                const std::vector<std::string>& parameters);

// Waits up to timeoutMs for a program started above; true with its exit
// status (128 + the signal's number when a signal ended it) once it ended.
bool waitForProgram(pid_t process, DWORD timeoutMs, int& exitCode);

} // namespace platform
