#include "shared/Common/CoInitializer.h"
#include "shared/Common/GlobalMutex.h"
#include "shared/Common/ProcessInfo.h"
#include "shared/Common/WindowsEventLog.h"

#include "shared/Common/CharConvert.h"
#include "shared/Common/xlogger.h"
#include "tests/platform/StateDirFixture.h"
#include "tests/shared/Common/LogTestAppender.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace {

class ProcessInfoTest : public testsupport::StateDirTest {
protected:
    std::wstring writeImage(const std::string& name, const std::string& content) {
        const std::string path = stateDir() + "/" + name;
        std::ofstream(path, std::ios::binary) << content;
        return convert::Utf8ToWide(path);
    }
};

TEST_F(ProcessInfoTest, ExecutablePathIsThisProgram) {
    const std::wstring path = CProcessInfo::getExecutablePath();
    ASSERT_FALSE(path.empty());
    struct stat named {};
    struct stat self {};
    ASSERT_EQ(::stat(convert::WideToUtf8(path).c_str(), &named), 0);
    ASSERT_EQ(::stat("/proc/self/exe", &self), 0);
    EXPECT_EQ(named.st_ino, self.st_ino);
}

TEST_F(ProcessInfoTest, MachineTypeOfThisProgramIsLoggedAtTrace) {
    logtest::LogCapture capture(L"server", log4cxx::Level::getTrace());
    const CProcessType type = CProcessInfo::getMachineType();
#if defined(__x86_64__)
    EXPECT_EQ(type, CProcessType::AMD64);
    const auto lines = capture.lines();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].level, log4cxx::Level::TRACE_INT);
    EXPECT_EQ(lines[0].text, L"MachineType of " + CProcessInfo::getExecutablePath() + L" is = AMD64 (x64)");
#else
    (void)type;
#endif
}

TEST_F(ProcessInfoTest, MachineTypesOfImagesAndTheirLogLines) {
    const std::string header = std::string("\x7F" "ELF\x02\x01\x01", 7) + std::string(11, '\0');
    struct Case {
        std::string content;
        CProcessType type;
        const wchar_t* logged; // null: no line
    };
    const Case cases[] = {
        {header + std::string("\x03\x00", 2), CProcessType::I386, L" is = I386 (x86)"},
        {header + std::string("\x32\x00", 2), CProcessType::IA64, L" is = IA64 (Intel IPF)"},
        {header + std::string("\x3E\x00", 2), CProcessType::AMD64, L" is = AMD64 (x64)"},
        {header + std::string("\xB7\x00", 2), CProcessType::Unknown, L" is = Unknown"}, // another machine
        {header + std::string("\x00\x00", 2), CProcessType::Unknown, nullptr},          // no machine
        {"MZ not an image of this system", CProcessType::Unknown, nullptr},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(n);
        const std::wstring path = writeImage("image" + std::to_string(n++), c.content);
        logtest::LogCapture capture(L"server", log4cxx::Level::getTrace());
        EXPECT_EQ(CProcessInfo::getMachineTypeOf(path), c.type);
        const auto lines = capture.lines();
        if (c.logged == nullptr) {
            EXPECT_TRUE(lines.empty());
        } else {
            ASSERT_EQ(lines.size(), 1u);
            EXPECT_EQ(lines[0].level, log4cxx::Level::TRACE_INT);
            EXPECT_EQ(lines[0].text, L"MachineType of " + path + c.logged);
        }
    }

    logtest::LogCapture capture(L"server", log4cxx::Level::getTrace());
    const std::wstring missing = convert::Utf8ToWide(stateDir()) + L"/missing";
    EXPECT_EQ(CProcessInfo::getMachineTypeOf(missing), CProcessType::Unknown);
    const auto lines = capture.lines();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].level, log4cxx::Level::ERROR_INT);
    EXPECT_EQ(lines[0].text, L"getMachineType Error: couldn't open or map " + missing);
}

TEST(FileTimeTest, ConvertsToSecondsSince1970TruncatingTowardZero) {
    constexpr std::uint64_t kEpoch = 116444736000000000ULL;
    struct Case {
        std::uint64_t fileTime;
        std::time_t seconds;
    };
    const Case cases[] = {
        {kEpoch, 0},
        {kEpoch + 10000000ULL, 1},
        {kEpoch + 19999999ULL, 1},
        {kEpoch - 1ULL, 0},                 // just before 1970: toward zero
        {kEpoch - 15000000ULL, -1},         // 1.5 s before 1970
        {0, -11644473600LL},                // 1 January 1601
        {kEpoch + 17000000000000000ULL, 1700000000},
    };
    for (const auto& c : cases) {
        std::time_t result = 12345;
        EXPECT_TRUE(fileTimeToTimeT(&result, static_cast<DWORD>(c.fileTime), static_cast<DWORD>(c.fileTime >> 32)));
        EXPECT_EQ(result, c.seconds) << c.fileTime;
    }
    EXPECT_FALSE(fileTimeToTimeT(nullptr, 0, 0));
}

TEST(CoInitializerTest, GuardsBalanceOnlyTheirOwnInitialisation) {
    std::thread([] {
        logtest::LogCapture capture(L"server", log4cxx::Level::getTrace());
        {
            CCoInitializer outer(COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE);
            EXPECT_TRUE(outer.initialized());
            EXPECT_EQ(platform::com::initializationCount(), 1u);
            {
                CCoInitializer nested(COINIT_APARTMENTTHREADED);
                EXPECT_TRUE(nested.initialized());
                EXPECT_EQ(platform::com::initializationCount(), 2u);
            }
            EXPECT_EQ(platform::com::initializationCount(), 1u);
            {
                // The other model: usable, not counted, nothing logged, nothing undone.
                CCoInitializer other(COINIT_DISABLE_OLE1DDE);
                EXPECT_FALSE(other.initialized());
            }
            EXPECT_EQ(platform::com::initializationCount(), 1u);
        }
        EXPECT_EQ(platform::com::initializationCount(), 0u);
        EXPECT_TRUE(capture.lines().empty());
    }).join();
}

class GlobalMutexTest : public testsupport::StateDirTest {};

TEST_F(GlobalMutexTest, SecondInstanceInThisOrAnotherProcessSeesTheName) {
    CGlobalMutex server(kServerRunningMutexName);
    EXPECT_EQ(server.name(), std::wstring(L"Global\\") + kServerRunningMutexName);
    EXPECT_FALSE(server.alreadyExists());
    EXPECT_EQ(server.lastError(), ERROR_SUCCESS);

    CGlobalMutex again(kServerRunningMutexName);
    EXPECT_TRUE(again.alreadyExists());
    EXPECT_EQ(again.lastError(), ERROR_ALREADY_EXISTS);
    EXPECT_FALSE(CGlobalMutex(kConsoleRunningMutexName).alreadyExists());

    // A console started as another process learns that the server runs.
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        CGlobalMutex probe(kServerRunningMutexName);
        ::_exit(probe.alreadyExists() ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);

    // Once the server closes, the name is free again.
    server.close();
    EXPECT_FALSE(again.recreate());
    EXPECT_TRUE(again.isHeld());
    EXPECT_TRUE(server.recreate());
    again.close();
    EXPECT_FALSE(server.recreate());
}

TEST(WindowsEventLogTest, ReportsOnlyOnceRegistered) {
    CWindowsEventLog log(kEventSourceName);
    EXPECT_FALSE(log.isRegistered());
    EXPECT_FALSE(log.reportEvent(kEventStarting, EVENTLOG_INFORMATION_TYPE, kEventCategoryService,
                                 kEventTextServiceStarting));

    EXPECT_TRUE(log.initializeEventLogging(L"/nonexistent/en.dll"));
    EXPECT_TRUE(log.isRegistered());
    EXPECT_TRUE(log.reportEvent(kEventStarting, EVENTLOG_INFORMATION_TYPE, kEventCategoryService,
                                L"%ls (test run %d)", kEventTextServiceStarting, 1));
    // A text longer than the event's 255 characters is cut, not refused.
    const std::wstring longText(1000, L'x');
    EXPECT_TRUE(log.reportEvent(kEventCannotStart, EVENTLOG_WARNING_TYPE, kEventCategoryService, L"%ls",
                                longText.c_str()));
    EXPECT_TRUE(log.initializeEventLogging(L"")); // registering again replaces the registration

    CWindowsEventLog unnamed(L"");
    EXPECT_FALSE(unnamed.initializeEventLogging(L"en.dll"));
    EXPECT_FALSE(unnamed.reportEvent(kEventStarting, EVENTLOG_INFORMATION_TYPE, 1, L"x"));
}

} // namespace
