#pragma once
// Process-wide start-up of the socket layer. Sockets need no library start
// here; what the program does need is that a write to a socket whose peer
// has gone away reports EPIPE instead of ending the process with SIGPIPE,
// and that thousands of sessions are not cut short by the default limit of
// open descriptors.

namespace platform {

// Ignores SIGPIPE for the whole process and raises the open-file limit.
// Returns true when the SIGPIPE disposition is in place (a limit that
// cannot be raised is not a failure). Call on the main thread before other
// threads exist.
bool startNetworking();

// Raises the soft limit of open descriptors (RLIMIT_NOFILE) to the hard
// limit. Returns the soft limit in force afterwards, or 0 when it cannot be
// read.
unsigned long raiseOpenFileLimit();

} // namespace platform
