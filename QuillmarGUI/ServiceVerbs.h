#pragma once
// The command-line verbs that install, remove, start and stop the service
// and then end the program. Exit codes: 0 on success, -1 on failure, as
// each verb defines.

#include "shared/Common/ServiceApp.h"

#include <chrono>
#include <string>

namespace serviceverbs {

enum class Verb {
    None,
    RegServer,       // reinstall: remove, and only when that worked install
    UnregServer,     // remove
    Configure1,      // reinstall, then start; always 0
    Configure,       // nothing; 0
    UninstallServer, // remove; always 0
    Start,           // 0 when the service manager accepted the start
    Stop,            // -1 only when the service refused the stop
    Restart,         // stop, wait, start; 0 when the start was accepted
};

// The verb a token names (whole token, case ignored); None for any other.
Verb verbOf(const std::wstring& token);

// How long Restart waits between the stop and the start.
inline constexpr std::chrono::milliseconds kRestartWait{4000};

// Performs the verb for the application's service; the exit code.
int performVerb(Verb verb, CServiceApp& app, std::chrono::milliseconds restartWait = kRestartWait);

} // namespace serviceverbs
