#include "platform/Network.h"

#include <csignal>
#include <sys/resource.h>

namespace platform {

unsigned long raiseOpenFileLimit() {
    struct rlimit limit {};
    if (getrlimit(RLIMIT_NOFILE, &limit) != 0) {
        return 0;
    }
    if (limit.rlim_cur != limit.rlim_max) {
        struct rlimit raised = limit;
        raised.rlim_cur = limit.rlim_max;
        if (setrlimit(RLIMIT_NOFILE, &raised) == 0) {
            limit = raised;
        }
    }
    return limit.rlim_cur == RLIM_INFINITY ? static_cast<unsigned long>(-1)
                                           : static_cast<unsigned long>(limit.rlim_cur);
}

bool startNetworking() {
    struct sigaction action {};
    action.sa_handler = SIG_IGN;
    sigemptyset(&action.sa_mask);
    const bool ignored = sigaction(SIGPIPE, &action, nullptr) == 0;
    raiseOpenFileLimit();
    return ignored;
}

} // namespace platform
