#include "platform/Network.h"

#include <csignal>

namespace platform {

bool startNetworking() {
    struct sigaction action {};
    action.sa_handler = SIG_IGN;
    sigemptyset(&action.sa_mask);
    return sigaction(SIGPIPE, &action, nullptr) == 0;
}

} // namespace platform
