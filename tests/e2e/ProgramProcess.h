#pragma once
// Runs the real program for end-to-end tests: with its state root moved to
// a test's own folder (QUILLMAR_PROGRAMDATA), either to its end or in the
// background, to be stopped with a signal. Standard output and error go to
// a file of the test's choosing.

#include "tests/TestPaths.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <sys/file.h>
#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdint>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <netinet/in.h>
#include <optional>
#include <spawn.h>
#include <sstream>
#include <string>
#include <sys/socket.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <utility>
#include <vector>

extern char** environ;

namespace e2e {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

inline std::string readFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

inline void writeFile(const fs::path& path, const std::string& text) {
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << text;
}

// A fresh folder under the temporary folder, removed at the end.
class TempRoot {
public:
    TempRoot() {
        std::string pattern = (fs::temp_directory_path() / "quillmar-e2e-XXXXXX").string();
        if (mkdtemp(pattern.data()) != nullptr)
            m_path = pattern;
    }
    ~TempRoot() {
        std::error_code ignored;
        if (!m_path.empty())
            fs::remove_all(m_path, ignored);
    }
    TempRoot(const TempRoot&) = delete;
    TempRoot& operator=(const TempRoot&) = delete;
    const fs::path& path() const { return m_path; }

private:
    fs::path m_path;
};

// A block of TCP ports for one test, so that tests that start the program
// can run side by side. The blocks lie below the system's range of
// ephemeral ports, so no client connection borrows one of them while the
// program starts; a lock file held for the block's life keeps other test
// processes off it, and every port of it is free on every address when it
// is taken. Listeners take the odd ports of the block's first half; the even
// port below each stays free for the active-mode data connections a
// listener opens from its own port minus one. The second half is for
// passive data connections.
class PortBlock {
public:
    static constexpr std::uint16_t kSize = 32;
    // Listener ports a block holds.
    static constexpr unsigned kListenerPorts = kSize / 4;

    PortBlock() {
        // Below the ephemeral ports where the system leaves room for it.
        const std::uint16_t first = 20000;
        const std::uint16_t ephemeral = ephemeralStart();
        const std::uint16_t end = ephemeral > first + 64 * kSize ? std::min<std::uint16_t>(ephemeral, 32768) : 32768;
        const unsigned blocks = (end - first) / kSize;
        const fs::path folder = fs::temp_directory_path() / "quillmar-test-ports";
        std::error_code ignored;
        fs::create_directories(folder, ignored);
        // Start at a random block, then take the next one that is free.
        const unsigned offset = static_cast<unsigned>(std::random_device{}()) % blocks;
        for (unsigned i = 0; i < blocks; ++i) {
            const auto base = static_cast<std::uint16_t>(first + ((offset + i) % blocks) * kSize);
            const std::string lock = (folder / (std::to_string(base) + ".lock")).string();
            const int fd = ::open(lock.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
            if (fd < 0)
                continue;
            if (::flock(fd, LOCK_EX | LOCK_NB) == 0 && allFree(base)) {
                m_lock = fd;
                m_base = base;
                return;
            }
            ::close(fd);
        }
    }
    ~PortBlock() {
        if (m_lock >= 0)
            ::close(m_lock);
    }
    PortBlock(const PortBlock&) = delete;
    PortBlock& operator=(const PortBlock&) = delete;

    bool valid() const { return m_base != 0; }
    // The index-th listener port of the block (index < kListenerPorts).
    std::uint16_t listenerPort(unsigned index) const { return static_cast<std::uint16_t>(m_base + 2 * index + 1); }
    // The first and last port for passive data connections.
    std::pair<std::uint16_t, std::uint16_t> passiveRange() const {
        return {static_cast<std::uint16_t>(m_base + kSize / 2), static_cast<std::uint16_t>(m_base + kSize - 1)};
    }

private:
    static std::uint16_t ephemeralStart() {
        std::ifstream range("/proc/sys/net/ipv4/ip_local_port_range");
        unsigned low = 32768;
        range >> low;
        return static_cast<std::uint16_t>(std::min(low, 65535U));
    }

    // Whether the port can be bound on every IPv4 and every IPv6 address,
    // as the program's listeners bind it.
    static bool free(std::uint16_t port) {
        for (const int family : {AF_INET, AF_INET6}) {
            const int fd = ::socket(family, SOCK_STREAM | SOCK_CLOEXEC, 0);
            if (fd < 0)
                continue; // no such family here
            const int on = 1;
            ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
            bool bound = false;
            if (family == AF_INET) {
                sockaddr_in address{};
                address.sin_family = AF_INET;
                address.sin_port = htons(port);
                bound = ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
            } else {
                ::setsockopt(fd, IPPROTO_IPV6, IPV6_V6ONLY, &on, sizeof on);
                sockaddr_in6 address{};
                address.sin6_family = AF_INET6;
                address.sin6_port = htons(port);
                bound = ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
            }
            ::close(fd);
            if (!bound)
                return false;
        }
        return true;
    }

    static bool allFree(std::uint16_t base) {
        for (std::uint16_t port = base; port < base + kSize; ++port)
            if (!free(port))
                return false;
        return true;
    }

    int m_lock = -1;
    std::uint16_t m_base = 0;
};

// The environment variable that moves the program's local administration
// listener: each test gives it a port of its own block.
inline constexpr char kAdminListenerPortVariable[] = "QUILLMAR_ADMIN_LISTENER_PORT";

// True when a TCP connection to 127.0.0.1:port is accepted.
inline bool canConnect(std::uint16_t port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    const bool connected = ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    ::close(fd);
    return connected;
}

template <typename Predicate>
bool waitFor(Predicate predicate, std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (!predicate()) {
        if (std::chrono::steady_clock::now() >= deadline)
            return false;
        std::this_thread::sleep_for(50ms);
    }
    return true;
}

class ProgramProcess {
public:
    // The environment of this process with QUILLMAR_PROGRAMDATA set to the
    // root, plus the extra variables.
    ProgramProcess(fs::path stateRoot, std::map<std::string, std::string> extraEnvironment = {})
        : m_root(std::move(stateRoot)), m_extra(std::move(extraEnvironment)) {
        m_extra["QUILLMAR_PROGRAMDATA"] = m_root.string();
    }
    ~ProgramProcess() {
        if (m_pid > 0) {
            ::kill(m_pid, SIGKILL);
            int status = 0;
            ::waitpid(m_pid, &status, 0);
        }
    }
    ProgramProcess(const ProgramProcess&) = delete;
    ProgramProcess& operator=(const ProgramProcess&) = delete;

    // Starts the program in the background; its output goes to outputFile.
    bool start(const std::vector<std::string>& args, const fs::path& outputFile) {
        std::vector<std::string> env;
        for (char** e = environ; *e; ++e) {
            const std::string entry(*e);
            const std::string name = entry.substr(0, entry.find('='));
            if (m_extra.count(name) == 0)
                env.push_back(entry);
        }
        for (const auto& [name, value] : m_extra)
            env.push_back(name + "=" + value);

        const std::string program = testpaths::programPath().string();
        std::vector<std::string> argv{program};
        argv.insert(argv.end(), args.begin(), args.end());
        std::vector<char*> argp;
        for (auto& a : argv)
            argp.push_back(a.data());
        argp.push_back(nullptr);
        std::vector<char*> envp;
        for (auto& e : env)
            envp.push_back(e.data());
        envp.push_back(nullptr);

        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        const std::string output = outputFile.string();
        posix_spawn_file_actions_addopen(&actions, 1, output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        posix_spawn_file_actions_adddup2(&actions, 1, 2);
        const int rc = posix_spawn(&m_pid, program.c_str(), &actions, nullptr, argp.data(), envp.data());
        posix_spawn_file_actions_destroy(&actions);
        if (rc != 0)
            m_pid = -1;
        return rc == 0;
    }

    bool signal(int number) const { return m_pid > 0 && ::kill(m_pid, number) == 0; }

    // The exit status once the program ended within the time (-1 when a
    // signal ended it); nothing when it still runs.
    std::optional<int> waitExit(std::chrono::milliseconds timeout) {
        std::optional<int> result;
        waitFor(
            [&] {
                int status = 0;
                const pid_t done = ::waitpid(m_pid, &status, WNOHANG);
                if (done == m_pid) {
                    result = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
                    m_pid = -1;
                }
                return result.has_value() || done < 0;
            },
            timeout);
        return result;
    }

    // Runs the program to its end; its exit status (-1 when it did not
    // end within the time or a signal ended it).
    int run(const std::vector<std::string>& args, const fs::path& outputFile,
            std::chrono::milliseconds timeout = 120s) {
        if (!start(args, outputFile))
            return -1;
        return waitExit(timeout).value_or(-1);
    }

    bool running() const { return m_pid > 0; }

private:
    fs::path m_root;
    std::map<std::string, std::string> m_extra;
    pid_t m_pid = -1;
};

} // namespace e2e
