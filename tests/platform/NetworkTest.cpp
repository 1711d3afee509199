#include "platform/Network.h"
#include "tests/platform/ChildProcess.h"

#include <gtest/gtest.h>

#include <csignal>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// Runs body in a child process so the test leaves this process's limits and
// signal dispositions alone; the child's exit code is body's result.
using testsupport::inChild;

TEST(NetworkStartTest, RaisesSoftOpenFileLimitToHardLimit) {
    const int result = inChild([] {
        struct rlimit limit {};
        if (getrlimit(RLIMIT_NOFILE, &limit) != 0) return 1;
        if (limit.rlim_max != RLIM_INFINITY && limit.rlim_max < 2) return 0; // nothing to lower to
        struct rlimit lowered = limit;
        lowered.rlim_cur = 64;
        if (setrlimit(RLIMIT_NOFILE, &lowered) != 0) return 2;
        if (!platform::startNetworking()) return 3;
        struct rlimit after {};
        if (getrlimit(RLIMIT_NOFILE, &after) != 0) return 4;
        return after.rlim_cur == limit.rlim_max ? 0 : 5;
    });
    EXPECT_EQ(result, 0);
}

TEST(NetworkStartTest, WriteToClosedPeerReportsEpipeInsteadOfKillingTheProcess) {
    const int result = inChild([] {
        if (!platform::startNetworking()) return 1;
        int pair[2];
        if (socketpair(AF_UNIX, SOCK_STREAM, 0, pair) != 0) return 2;
        close(pair[1]);
        const ssize_t written = write(pair[0], "x", 1);
        return (written == -1 && errno == EPIPE) ? 0 : 3;
    });
    EXPECT_EQ(result, 0);
}

} // namespace
