#pragma once
// Where the machine-wide state of the platform layers lives. Everything
// follows one override, QUILLMAR_PROGRAMDATA: when it is set, every location
// below lies beneath it, so tests and side-by-side servers never touch the
// machine's own folders.

#include <string>

namespace platform {

// The common application-data folder: $QUILLMAR_PROGRAMDATA when set; else
// /var/lib for root and $XDG_DATA_HOME (or ~/.local/share) for other users.
std::string programDataRoot();

// Persistent machine state (the registry store): $QUILLMAR_PROGRAMDATA/etc
// when set; else /etc/quillmar for root and $XDG_CONFIG_HOME/quillmar (or
// ~/.config/quillmar) for other users.
std::string persistentStateDir();

// Volatile machine state (lock files of the global mutexes, the shared
// block): $QUILLMAR_PROGRAMDATA/run when set; else /run/quillmar for root and
// $XDG_RUNTIME_DIR/quillmar (or /tmp/quillmar-<uid>) for other users.
std::string runtimeStateDir();

// Creates the folder and its parents (mode 0755); true when it exists afterwards.
bool ensureDirectory(const std::string& path);

} // namespace platform
