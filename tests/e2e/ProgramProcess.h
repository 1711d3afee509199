#pragma once
// Runs the real program for end-to-end tests: with its state root moved to
// a test's own folder (QUILLMAR_PROGRAMDATA), either to its end or in the
// background, to be stopped with a signal. Standard output and error go to
// a file of the test's choosing.

#include "tests/TestPaths.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <chrono>
#include <csignal>
#include <cstdint>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <map>
#include <netinet/in.h>
#include <optional>
#include <spawn.h>
#include <sstream>
#include <string>
#include <sys/socket.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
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

// A TCP port nobody listens on right now (the system's choice).
inline std::uint16_t freePort() {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_ANY);
    socklen_t size = sizeof address;
    std::uint16_t port = 0;
    if (::bind(fd, reinterpret_cast<sockaddr*>(&address), size) == 0 &&
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &size) == 0)
        port = ntohs(address.sin_port);
    ::close(fd);
    return port;
}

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
