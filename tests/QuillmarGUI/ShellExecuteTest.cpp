// Starting programs with the shell's verbs: "runas" needs root, and a
// process without it gets a clear refusal instead of a program that fails.

#include "platform/ShellExecute.h"

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

namespace {

constexpr uid_t kNobody = 65534;

TEST(ShellExecute, RunAsWithoutRootIsRefusedWithAReason) {
    if (::geteuid() != 0)
        GTEST_SKIP() << "dropping privileges needs root";
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        if (::setgid(kNobody) != 0 || ::setuid(kNobody) != 0)
            ::_exit(2);
        const auto result = platform::shellExecute(platform::kVerbRunAs, "/bin/true", {"Start"});
        const bool refused = result.error == ERROR_ACCESS_DENIED && result.process == -1 &&
                             result.message.find("root") != std::string::npos &&
                             result.message.find("/bin/true") != std::string::npos;
        ::_exit(refused ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

TEST(ShellExecute, StartedProgramIsWaitedForWithItsExitStatus) {
    const auto verb = ::geteuid() == 0 ? platform::kVerbRunAs : platform::kVerbOpen;
    const auto result = platform::shellExecute(verb, "/bin/sh", {"-c", "exit 7"});
    ASSERT_EQ(result.error, ERROR_SUCCESS) << result.message;
    int exitCode = -1;
    EXPECT_TRUE(platform::waitForProgram(result.process, 10000, exitCode));
    EXPECT_EQ(exitCode, 7);
}

TEST(ShellExecute, RefusesWhatItCannotStart) {
    EXPECT_EQ(platform::shellExecute(platform::kVerbOpen, "relative/path", {}).error, ERROR_INVALID_PARAMETER);
    EXPECT_EQ(platform::shellExecute("print", "/bin/true", {}).error, ERROR_INVALID_PARAMETER);
    EXPECT_EQ(platform::shellExecute(platform::kVerbOpen, "/nonexistent/program", {}).error, ERROR_FILE_NOT_FOUND);
}

TEST(ShellExecute, WaitGivesUpAfterItsTime) {
    const auto result = platform::shellExecute(platform::kVerbOpen, "/bin/sleep", {"5"});
    ASSERT_EQ(result.error, ERROR_SUCCESS);
    int exitCode = -1;
    EXPECT_FALSE(platform::waitForProgram(result.process, 100, exitCode));
    ::kill(result.process, SIGKILL);
    EXPECT_TRUE(platform::waitForProgram(result.process, 5000, exitCode));
}

} // namespace
