#include "platform/NamedMutex.h"

#include "platform/StateRoot.h"
#include "tests/platform/ChildProcess.h"
#include "tests/platform/StateDirFixture.h"

#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <sys/wait.h>
#include <unistd.h>

namespace {

constexpr char kServerMutex[] = "Global\\{42DE40E2_14E0_11D6_8364_0000F81E238F}";
constexpr char kConsoleMutex[] = "Global\\{A4BBC318-75C5-4E36-A7EB-EE289FBD9975}";

class NamedMutexTest : public testsupport::StateDirTest {};

using testsupport::inChild;

int statusInChild(const char* name) {
    return inChild([name] {
        platform::NamedMutex other(name);
        switch (other.status()) {
        case ERROR_SUCCESS:
            return 0;
        case ERROR_ALREADY_EXISTS:
            return 1;
        default:
            return 2;
        }
    });
}

TEST_F(NamedMutexTest, AnotherProcessIsToldTheNameIsHeld) {
    platform::NamedMutex server(kServerMutex);
    ASSERT_EQ(server.status(), ERROR_SUCCESS);
    EXPECT_TRUE(server.held());

    EXPECT_EQ(statusInChild(kServerMutex), 1);
    EXPECT_EQ(statusInChild(kConsoleMutex), 0); // other names are free

    server.close();
    EXPECT_FALSE(server.held());
    EXPECT_EQ(statusInChild(kServerMutex), 0);
}

TEST_F(NamedMutexTest, ASecondHolderInTheSameProcessIsToldToo) {
    platform::NamedMutex first(kConsoleMutex);
    ASSERT_EQ(first.status(), ERROR_SUCCESS);
    platform::NamedMutex second(kConsoleMutex);
    EXPECT_EQ(second.status(), ERROR_ALREADY_EXISTS);
    EXPECT_FALSE(second.held());
    // Names are case-sensitive.
    platform::NamedMutex lower("global\\{a4bbc318-75c5-4e36-a7eb-ee289fbd9975}");
    EXPECT_EQ(lower.status(), ERROR_SUCCESS);
}

TEST_F(NamedMutexTest, AHolderThatDiesReleasesTheName) {
    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        platform::NamedMutex held(kServerMutex);
        const char ok = held.status() == ERROR_SUCCESS ? 'y' : 'n';
        (void)!::write(ready[1], &ok, 1);
        for (;;)
            ::pause();
    }
    ::close(ready[1]);
    char ok = 0;
    ASSERT_EQ(::read(ready[0], &ok, 1), 1);
    ::close(ready[0]);
    ASSERT_EQ(ok, 'y');

    EXPECT_EQ(platform::NamedMutex(kServerMutex).status(), ERROR_ALREADY_EXISTS);
    ::kill(child, SIGKILL);
    ::waitpid(child, nullptr, 0);
    platform::NamedMutex after(kServerMutex);
    EXPECT_EQ(after.status(), ERROR_SUCCESS);
}

TEST_F(NamedMutexTest, NamesBecomeSafeDistinctFileNames) {
    EXPECT_EQ(platform::NamedMutex::lockFileName(kServerMutex),
              "mutex-Global%5C{42DE40E2_14E0_11D6_8364_0000F81E238F}.lock");
    const char* const hostile[] = {"../../etc/passwd", "a/b", "..", ".", "x\ny", "Global\\..\\..\\z"};
    for (const char* name : hostile) {
        SCOPED_TRACE(name);
        const std::string file = platform::NamedMutex::lockFileName(name);
        EXPECT_EQ(file.find('/'), std::string::npos);
        EXPECT_EQ(file.find(".."), std::string::npos);
        platform::NamedMutex mutex(name);
        EXPECT_EQ(mutex.status(), ERROR_SUCCESS);
        EXPECT_TRUE(std::filesystem::exists(platform::runtimeStateDir() + "/mutex/" + file));
    }
    EXPECT_NE(platform::NamedMutex::lockFileName("a/b"), platform::NamedMutex::lockFileName("ab"));
    EXPECT_NE(platform::NamedMutex::lockFileName("a/b"), platform::NamedMutex::lockFileName("a%2Fb"));
    // Nothing was created outside the state folder's mutex folder.
    for (const auto& entry : std::filesystem::recursive_directory_iterator(stateDir()))
        EXPECT_EQ(entry.path().string().rfind(platform::runtimeStateDir(), 0), 0u) << entry.path();

    platform::NamedMutex tooLong(std::string(300, 'n'));
    EXPECT_EQ(tooLong.status(), ERROR_FILENAME_EXCED_RANGE);
    EXPECT_FALSE(tooLong.held());
}

} // namespace
