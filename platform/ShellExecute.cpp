#include "platform/ShellExecute.h"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <spawn.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char** environ;

namespace platform {

namespace {

constexpr auto kWaitSlice = std::chrono::milliseconds(20);

DWORD errorFromErrno(int code) {
    switch (code) {
    case ENOENT:
    case ENOTDIR:
        return ERROR_FILE_NOT_FOUND;
    case EACCES:
    case EPERM:
        return ERROR_ACCESS_DENIED;
    case ENOMEM:
        return ERROR_NOT_ENOUGH_MEMORY;
    default:
        return ERROR_INVALID_FUNCTION;
    }
}

// Spawn attributes that give the program the default signal mask and
// dispositions, whatever this process blocks.
class SpawnAttributes {
public:
    SpawnAttributes() { m_ok = posix_spawnattr_init(&m_attributes) == 0; }
    ~SpawnAttributes() {
        if (m_ok)
            posix_spawnattr_destroy(&m_attributes);
    }
    SpawnAttributes(const SpawnAttributes&) = delete;
    SpawnAttributes& operator=(const SpawnAttributes&) = delete;

    bool prepare() {
        if (!m_ok)
            return false;
        sigset_t empty;
        sigset_t defaults;
        sigemptyset(&empty);
        sigemptyset(&defaults);
        sigaddset(&defaults, SIGTERM);
        sigaddset(&defaults, SIGINT);
        sigaddset(&defaults, SIGPIPE);
        return posix_spawnattr_setsigmask(&m_attributes, &empty) == 0 &&
               posix_spawnattr_setsigdefault(&m_attributes, &defaults) == 0 &&
               posix_spawnattr_setflags(&m_attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF) == 0;
    }
    const posix_spawnattr_t* get() const { return &m_attributes; }

private:
    posix_spawnattr_t m_attributes;
    bool m_ok = false;
};

} // namespace

ShellExecuteResult shellExecute(std::string_view verb, const std::string& program,
                                const std::vector<std::string>& parameters) {
    ShellExecuteResult result;
    if (verb == kVerbRunAs && ::geteuid() != 0) {
        result.error = ERROR_ACCESS_DENIED;
        result.message = "Unable to start '" + program +
                         "' with administrator rights: this process does not run as root (effective user id " +
                         std::to_string(::geteuid()) + "). Run the command as root (for example with sudo).";
        return result;
    }
    if (!verb.empty() && verb != kVerbOpen && verb != kVerbRunAs) {
        result.error = ERROR_INVALID_PARAMETER;
        result.message = "Unknown verb '" + std::string(verb) + "'";
        return result;
    }
    if (program.empty() || program.front() != '/') {
        result.error = ERROR_INVALID_PARAMETER;
        result.message = "The program path must be absolute: '" + program + "'";
        return result;
    }

    std::vector<std::string> arguments{program};
    arguments.insert(arguments.end(), parameters.begin(), parameters.end());
    std::vector<char*> argv;
    for (auto& argument : arguments)
        argv.push_back(argument.data());
    argv.push_back(nullptr);

    SpawnAttributes attributes;
    if (!attributes.prepare()) {
        result.error = ERROR_NOT_ENOUGH_MEMORY;
        result.message = "Unable to prepare the start of '" + program + "'";
        return result;
    }
    pid_t pid = -1;
    const int code = posix_spawn(&pid, program.c_str(), nullptr, attributes.get(), argv.data(), environ);
    if (code != 0) {
        result.error = errorFromErrno(code);
        result.message = "Unable to start '" + program + "' : " + std::strerror(code);
        return result;
    }
    result.process = pid;
    return result;
}

bool waitForProgram(pid_t process, DWORD timeoutMs, int& exitCode) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        int status = 0;
        const pid_t done = ::waitpid(process, &status, WNOHANG);
        if (done == process) {
            exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
            return true;
        }
        if (done < 0 && errno != EINTR)
            return false;
        if (std::chrono::steady_clock::now() >= deadline)
            return false;
        std::this_thread::sleep_for(kWaitSlice);
    }
}

} // namespace platform
