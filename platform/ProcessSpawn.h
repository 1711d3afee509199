#pragma once
// Starting other programs with an argument vector (posix_spawn): no shell
// ever reads the arguments, so no argument can change what runs. The new
// program inherits no descriptor beyond standard input, output and error,
// and no blocked or ignored signal.

#include "platform/Win32Types.h"

#include <string>
#include <sys/types.h>
#include <vector>

namespace platform {

// Starts argv[0] (an absolute path) with the arguments and this process's
// environment, in a session of its own (setsid), with standard input and
// output on /dev/null. The new process is not waited for.
DWORD spawnDetached(const std::vector<std::string>& argv, pid_t& pid);

// Runs argv[0] (an absolute path) with the arguments, standard input on
// /dev/null and standard error discarded, and waits for it to end. exitCode
// is the program's exit status (128 + the signal's number when a signal
// ended it); output (when given) receives what it wrote to standard output,
// up to 64 KiB.
DWORD runProgram(const std::vector<std::string>& argv, int& exitCode, std::string* output = nullptr);

} // namespace platform
