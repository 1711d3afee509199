#include "platform/ProcessSpawn.h"

#include "platform/LastError.h"
#include "platform/UniqueFd.h"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace platform {

namespace {

constexpr std::size_t kMaxOutput = 64 * 1024;

// posix_spawn's argument vector over the caller's strings.
std::vector<char*> argumentVector(const std::vector<std::string>& argv) {
    std::vector<char*> out;
    out.reserve(argv.size() + 1);
    for (const auto& arg : argv)
        out.push_back(const_cast<char*>(arg.c_str()));
    out.push_back(nullptr);
    return out;
}

// Owners of the spawn attribute and file-action objects.
class SpawnAttributes {
public:
    SpawnAttributes() { m_ok = ::posix_spawnattr_init(&m_attr) == 0; }
    ~SpawnAttributes() {
        if (m_ok)
            ::posix_spawnattr_destroy(&m_attr);
    }
    SpawnAttributes(const SpawnAttributes&) = delete;
    SpawnAttributes& operator=(const SpawnAttributes&) = delete;
    bool ok() const { return m_ok; }
    posix_spawnattr_t* get() { return &m_attr; }

    // The new program starts with no signal blocked and the default action
    // for the signals this process blocks or ignores (the service waits for
    // its stop signals on a thread of its own and blocks them elsewhere);
    // `flags` are added to that.
    bool startWithDefaultSignals(short flags) {
        sigset_t none;
        sigset_t defaults;
        sigemptyset(&none);
        sigemptyset(&defaults);
        for (int signal : {SIGTERM, SIGINT, SIGHUP, SIGPIPE, SIGQUIT, SIGUSR1, SIGUSR2})
            sigaddset(&defaults, signal);
        return ::posix_spawnattr_setsigmask(&m_attr, &none) == 0 &&
               ::posix_spawnattr_setsigdefault(&m_attr, &defaults) == 0 &&
               ::posix_spawnattr_setflags(&m_attr,
                                          static_cast<short>(flags | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF)) == 0;
    }

private:
    posix_spawnattr_t m_attr{};
    bool m_ok = false;
};

class SpawnFileActions {
public:
    SpawnFileActions() { m_ok = ::posix_spawn_file_actions_init(&m_actions) == 0; }
    ~SpawnFileActions() {
        if (m_ok)
            ::posix_spawn_file_actions_destroy(&m_actions);
    }
    SpawnFileActions(const SpawnFileActions&) = delete;
    SpawnFileActions& operator=(const SpawnFileActions&) = delete;
    bool ok() const { return m_ok; }
    posix_spawn_file_actions_t* get() { return &m_actions; }

private:
    posix_spawn_file_actions_t m_actions{};
    bool m_ok = false;
};

bool validArguments(const std::vector<std::string>& argv) { return !argv.empty() && !argv[0].empty() && argv[0][0] == '/'; }

int exitCodeOf(int status) {
    if (WIFEXITED(status))
        return WEXITSTATUS(status);
    if (WIFSIGNALED(status))
        return 128 + WTERMSIG(status);
    return -1;
}

} // namespace

DWORD spawnDetached(const std::vector<std::string>& argv, pid_t& pid) {
    if (!validArguments(argv))
        return ERROR_INVALID_PARAMETER;
    SpawnAttributes attributes;
    SpawnFileActions actions;
    if (!attributes.ok() || !actions.ok())
        return ERROR_NOT_ENOUGH_MEMORY;
    if (!attributes.startWithDefaultSignals(POSIX_SPAWN_SETSID) ||
        ::posix_spawn_file_actions_addopen(actions.get(), 0, "/dev/null", O_RDONLY, 0) != 0 ||
        ::posix_spawn_file_actions_addopen(actions.get(), 1, "/dev/null", O_WRONLY, 0) != 0 ||
        ::posix_spawn_file_actions_adddup2(actions.get(), 1, 2) != 0 ||
        ::posix_spawn_file_actions_addclosefrom_np(actions.get(), 3) != 0)
        return ERROR_NOT_ENOUGH_MEMORY;
    auto args = argumentVector(argv);
    const int rc = ::posix_spawn(&pid, args[0], actions.get(), attributes.get(), args.data(), environ);
    return rc == 0 ? ERROR_SUCCESS : win32FromErrno(rc);
}

DWORD runProgram(const std::vector<std::string>& argv, int& exitCode, std::string* output) {
    exitCode = -1;
    if (!validArguments(argv))
        return ERROR_INVALID_PARAMETER;
    SpawnAttributes attributes;
    SpawnFileActions actions;
    if (!attributes.ok() || !actions.ok() || !attributes.startWithDefaultSignals(0))
        return ERROR_NOT_ENOUGH_MEMORY;
    int pipeFds[2] = {-1, -1};
    if (output && ::pipe2(pipeFds, O_CLOEXEC) != 0)
        return setLastErrorFromErrno();
    UniqueFd readEnd(pipeFds[0]);
    UniqueFd writeEnd(pipeFds[1]);
    if (::posix_spawn_file_actions_addopen(actions.get(), 0, "/dev/null", O_RDONLY, 0) != 0 ||
        ::posix_spawn_file_actions_addopen(actions.get(), 2, "/dev/null", O_WRONLY, 0) != 0 ||
        (output ? ::posix_spawn_file_actions_adddup2(actions.get(), writeEnd.get(), 1)
                : ::posix_spawn_file_actions_addopen(actions.get(), 1, "/dev/null", O_WRONLY, 0)) != 0 ||
        ::posix_spawn_file_actions_addclosefrom_np(actions.get(), 3) != 0)
        return ERROR_NOT_ENOUGH_MEMORY;

    auto args = argumentVector(argv);
    pid_t pid = -1;
    const int rc = ::posix_spawn(&pid, args[0], actions.get(), attributes.get(), args.data(), environ);
    if (rc != 0)
        return win32FromErrno(rc);
    writeEnd.reset();

    if (output) {
        output->clear();
        char chunk[4096];
        for (;;) {
            const ssize_t n = ::read(readEnd.get(), chunk, sizeof chunk);
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                break;
            const std::size_t room = kMaxOutput - std::min(kMaxOutput, output->size());
            output->append(chunk, std::min(room, static_cast<std::size_t>(n)));
        }
    }
    int status = 0;
    pid_t waited;
    do {
        waited = ::waitpid(pid, &status, 0);
    } while (waited < 0 && errno == EINTR);
    if (waited != pid)
        return setLastErrorFromErrno();
    exitCode = exitCodeOf(status);
    return ERROR_SUCCESS;
}

} // namespace platform
