#include "platform/Process.h"

#include "tests/platform/StateDirFixture.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sys/stat.h>
#include <unistd.h>

namespace {

class ProcessTest : public testsupport::StateDirTest {
protected:
    std::string writeFile(const std::string& name, const std::string& content) {
        const std::string path = stateDir() + "/" + name;
        std::ofstream(path, std::ios::binary) << content;
        return path;
    }
};

TEST_F(ProcessTest, ExecutablePathIsThisTestProgram) {
    const std::string path = platform::executablePath();
    ASSERT_FALSE(path.empty());
    EXPECT_EQ(path.front(), '/');
    struct stat mine {};
    struct stat named {};
    ASSERT_EQ(::stat("/proc/self/exe", &mine), 0);
    ASSERT_EQ(::stat(path.c_str(), &named), 0);
    EXPECT_EQ(mine.st_ino, named.st_ino);
    EXPECT_EQ(mine.st_dev, named.st_dev);

    const std::string started = platform::startupProgramPath();
    if (!started.empty()) {
        struct stat st {};
        ASSERT_EQ(::stat(started.c_str(), &st), 0);
        EXPECT_EQ(st.st_ino, mine.st_ino);
    }
}

TEST_F(ProcessTest, ReadsTheMachineOfExecutableImages) {
    std::uint16_t machine = 0xFFFF;
    ASSERT_EQ(platform::readImageMachine(platform::executablePath(), machine), ERROR_SUCCESS);
#if defined(__x86_64__)
    EXPECT_EQ(machine, platform::kImageMachineAMD64);
#elif defined(__i386__)
    EXPECT_EQ(machine, platform::kImageMachineI386);
#endif

    const std::string header = std::string("\x7F" "ELF\x01\x01\x01", 7) + std::string(11, '\0');
    struct Case {
        std::string content;
        DWORD status;
        std::uint16_t machine;
    };
    const Case cases[] = {
        {header + std::string("\x03\x00", 2), ERROR_SUCCESS, platform::kImageMachineI386},
        {header + std::string("\x32\x00", 2), ERROR_SUCCESS, platform::kImageMachineIA64},
        {header + std::string("\x00\x00", 2), ERROR_SUCCESS, platform::kImageMachineNone},
        {std::string("\x7F" "ELF\x01\x02\x01", 7) + std::string(11, '\0') + std::string("\x00\x3E", 2), ERROR_SUCCESS,
         platform::kImageMachineAMD64},
        {header + "\x03", platform::kErrorBadExeFormat, 0},   // cut short
        {"MZ" + std::string(100, '\0'), platform::kErrorBadExeFormat, 0},
        {"", platform::kErrorBadExeFormat, 0},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(n);
        const std::string path = writeFile("image" + std::to_string(n++), c.content);
        EXPECT_EQ(platform::readImageMachine(path, machine), c.status);
        EXPECT_EQ(machine, c.machine);
    }
    EXPECT_EQ(platform::readImageMachine(stateDir() + "/missing", machine), ERROR_FILE_NOT_FOUND);
}

TEST_F(ProcessTest, ExpandsSetEnvironmentReferencesOnly) {
    ::setenv("QUILLMAR_TEST_ROOT", "/srv/q", 1);
    ::unsetenv("QUILLMAR_TEST_UNSET");
    const std::pair<const char*, const char*> cases[] = {
        {"%QUILLMAR_TEST_ROOT%\\x", "/srv/q\\x"},
        {"a%QUILLMAR_TEST_ROOT%b%QUILLMAR_TEST_ROOT%", "a/srv/qb/srv/q"},
        {"%QUILLMAR_TEST_UNSET%\\x", "%QUILLMAR_TEST_UNSET%\\x"},
        {"%QUILLMAR_TEST_UNSET%%QUILLMAR_TEST_ROOT%", "%QUILLMAR_TEST_UNSET%/srv/q"},
        {"100%", "100%"},
        {"%%", "%%"},
        {"", ""},
        {"plain", "plain"},
    };
    for (const auto& [in, out] : cases)
        EXPECT_EQ(platform::expandEnvironmentStrings(in), out) << in;
    ::unsetenv("QUILLMAR_TEST_ROOT");
}

} // namespace
