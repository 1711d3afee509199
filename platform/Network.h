#pragma once
// Process-wide start-up of the socket layer. Sockets need no library start
// here; what the program does need is that a write to a socket whose peer
// has gone away reports EPIPE instead of ending the process with SIGPIPE.

namespace platform {

// Ignores SIGPIPE for the whole process. Returns true when the disposition
// is in place. Call on the main thread before other threads exist.
bool startNetworking();

} // namespace platform
