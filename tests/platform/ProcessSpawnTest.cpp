#include "platform/ProcessSpawn.h"

#include <gtest/gtest.h>

#include <csignal>
#include <pthread.h>
#include <string>

namespace {

// The value of one line ("SigBlk:", "SigIgn:") of a status text.
std::string statusField(const std::string& status, const std::string& name) {
    const auto at = status.find(name);
    if (at == std::string::npos)
        return {};
    const auto begin = status.find_first_not_of(" \t", at + name.size());
    return status.substr(begin, status.find('\n', begin) - begin);
}

// Blocks and ignores signals on the calling thread for its lifetime, as the
// service does while a thread of its own waits for the stop signals.
class BlockedAndIgnoredSignals {
public:
    BlockedAndIgnoredSignals() {
        sigset_t set;
        sigemptyset(&set);
        sigaddset(&set, SIGTERM);
        sigaddset(&set, SIGINT);
        pthread_sigmask(SIG_BLOCK, &set, &m_previousMask);
        m_previousPipe = std::signal(SIGPIPE, SIG_IGN);
    }
    ~BlockedAndIgnoredSignals() {
        std::signal(SIGPIPE, m_previousPipe);
        pthread_sigmask(SIG_SETMASK, &m_previousMask, nullptr);
    }

private:
    sigset_t m_previousMask{};
    void (*m_previousPipe)(int) = SIG_DFL;
};

TEST(ProcessSpawnTest, ProgramsStartWithNoSignalBlockedOrIgnored) {
    BlockedAndIgnoredSignals blocked;
    int exitCode = -1;
    std::string status;
    ASSERT_EQ(platform::runProgram({"/bin/cat", "/proc/self/status"}, exitCode, &status), 0u);
    ASSERT_EQ(exitCode, 0);
    EXPECT_EQ(statusField(status, "SigBlk:"), "0000000000000000");
    // SIGPIPE (13) is bit 12 of the ignored set.
    const unsigned long long ignored = std::stoull(statusField(status, "SigIgn:"), nullptr, 16);
    EXPECT_EQ(ignored & (1ull << (SIGPIPE - 1)), 0u);
}

TEST(ProcessSpawnTest, ExitStatusAndOutputOfAProgram) {
    int exitCode = -1;
    std::string output;
    ASSERT_EQ(platform::runProgram({"/bin/sh", "-c", "printf 'a b'; exit 3"}, exitCode, &output), 0u);
    EXPECT_EQ(exitCode, 3);
    EXPECT_EQ(output, "a b");
}

} // namespace
