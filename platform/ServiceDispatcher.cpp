#include "platform/ServiceDispatcher.h"

#include "platform/UniqueFd.h"

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <pthread.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <thread>

namespace platform {

namespace {

// How often the dispatcher looks whether the service's main function ended.
constexpr long kPollNanoseconds = 200L * 1000 * 1000;

sigset_t stopSignals() {
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGTERM);
    sigaddset(&set, SIGINT);
    return set;
}

} // namespace

bool blockStopSignals(sigset_t* previous) {
    const sigset_t set = stopSignals();
    return pthread_sigmask(SIG_BLOCK, &set, previous) == 0;
}

void restoreSignalMask(const sigset_t& previous) {
    pthread_sigmask(SIG_SETMASK, &previous, nullptr);
}

bool runServiceDispatcher(const std::function<void()>& serviceMain,
                          const std::function<DWORD(DWORD control)>& controlHandler) {
    // The service thread must not take the signals either.
    sigset_t previous;
    if (!blockStopSignals(&previous))
        return false;
    std::atomic<bool> ended{false};
    std::thread service;
    try {
        service = std::thread([&serviceMain, &ended] {
            serviceMain();
            ended.store(true);
        });
    } catch (const std::system_error&) {
        restoreSignalMask(previous);
        return false;
    }

    const sigset_t set = stopSignals();
    const timespec slice{0, kPollNanoseconds};
    while (!ended.load()) {
        const int signal = sigtimedwait(&set, nullptr, &slice);
        if (signal == SIGTERM || signal == SIGINT)
            controlHandler(SERVICE_CONTROL_STOP);
    }
    service.join();
    restoreSignalMask(previous);
    return true;
}

std::string serviceStatusNotification(const ServiceStatusReport& status) {
    switch (status.currentState) {
    case SERVICE_RUNNING:
        return "READY=1\nSTATUS=Running";
    case SERVICE_STOP_PENDING:
        return "STOPPING=1\nEXTEND_TIMEOUT_USEC=" + std::to_string(static_cast<unsigned long long>(status.waitHintMs) * 1000);
    case SERVICE_STOPPED:
        return "STATUS=Stopped";
    default:
        return {};
    }
}

bool reportServiceStatus(const ServiceStatusReport& status) {
    const char* path = std::getenv("NOTIFY_SOCKET");
    if (path == nullptr || path[0] == '\0')
        return false;
    const std::string text = serviceStatusNotification(status);
    if (text.empty())
        return false;

    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const std::size_t length = std::strlen(path);
    if (length >= sizeof address.sun_path)
        return false;
    std::memcpy(address.sun_path, path, length);
    // A leading '@' names an abstract socket.
    if (address.sun_path[0] == '@')
        address.sun_path[0] = '\0';
    UniqueFd socket(::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0));
    if (!socket.valid())
        return false;
    const auto size = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + length);
    return ::sendto(socket.get(), text.data(), text.size(), MSG_NOSIGNAL,
                    reinterpret_cast<const sockaddr*>(&address), size) == static_cast<ssize_t>(text.size());
}

} // namespace platform
