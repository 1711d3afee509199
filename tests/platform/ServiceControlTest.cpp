#include "platform/ProcessSpawn.h"
#include "platform/ServiceControl.h"
#include "platform/ServiceControlBuiltin.h"
#include "platform/ServiceControlSystemd.h"
#include "platform/StateRoot.h"

#include "tests/TestFiles.h"
#include "tests/platform/StateDirFixture.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <fstream>
#include <sstream>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace {

using namespace std::chrono_literals;

constexpr wchar_t kName[] = L"Quillmar FTP Server";

using testfiles::readFile;

std::vector<std::string> lines(const std::string& text) {
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        out.push_back(line);
    return out;
}

// Waits until the condition holds or the time is up.
template <typename Condition>
bool eventually(Condition condition, std::chrono::milliseconds timeout = 5000ms) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (!condition()) {
        if (std::chrono::steady_clock::now() >= deadline)
            return false;
        std::this_thread::sleep_for(10ms);
    }
    return true;
}

bool processExists(pid_t pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    if (!std::getline(in, line))
        return false;
    const auto close = line.rfind(')');
    return close != std::string::npos && close + 2 < line.size() && line[close + 2] != 'Z';
}

class BuiltinServiceTest : public testsupport::StateDirTest {
protected:
    void SetUp() override {
        StateDirTest::SetUp();
        m_record = stateDir() + "/service-record";
        ::setenv("QUILLMAR_TEST_SERVICE_RECORD", m_record.c_str(), 1);
    }
    void TearDown() override {
        // A test that failed half-way leaves no service running.
        platform::BuiltinServiceManager(100ms).remove(kName);
        ::unsetenv("QUILLMAR_TEST_SERVICE_RECORD");
        StateDirTest::TearDown();
    }

    static platform::ServiceConfig programConfig(std::vector<std::string> arguments = {}) {
        platform::ServiceConfig config;
        config.displayName = kName;
        config.command = {QUILLMAR_SERVICE_TEST_PROGRAM};
        config.command.insert(config.command.end(), arguments.begin(), arguments.end());
        config.dependencies = {L"RpcSs", L"+NetworkProvider"};
        return config;
    }

    // The started program's pid and arguments, once it has written them.
    std::vector<std::string> waitForRecord() {
        eventually([&] { return ::access(m_record.c_str(), F_OK) == 0; });
        return lines(readFile(m_record));
    }

    static pid_t pidOf(const std::vector<std::string>& record) {
        return record.empty() ? -1 : static_cast<pid_t>(std::stol(record.front().substr(4)));
    }

    std::string m_record;
};

TEST_F(BuiltinServiceTest, InstallsStartsQueriesStopsAndRemovesAProgram) {
    platform::BuiltinServiceManager manager;
    platform::ServiceConfig config;
    EXPECT_EQ(manager.queryConfig(kName, config), ERROR_SERVICE_DOES_NOT_EXIST);
    EXPECT_EQ(manager.start(kName), ERROR_SERVICE_DOES_NOT_EXIST);
    EXPECT_EQ(manager.stop(kName), ERROR_SERVICE_DOES_NOT_EXIST);

    ASSERT_EQ(manager.create(kName, programConfig({"-Service", "two words"})), ERROR_SUCCESS);
    EXPECT_EQ(manager.create(kName, programConfig()), ERROR_SERVICE_EXISTS);

    ASSERT_EQ(manager.queryConfig(kName, config), ERROR_SUCCESS);
    EXPECT_EQ(config.displayName, kName);
    EXPECT_EQ(config.command,
              (std::vector<std::string>{QUILLMAR_SERVICE_TEST_PROGRAM, "-Service", "two words"}));
    EXPECT_TRUE(config.autoStart);
    EXPECT_FALSE(config.interactive);
    EXPECT_EQ(config.dependencies, (std::vector<std::wstring>{L"RpcSs", L"+NetworkProvider"}));
    EXPECT_EQ(config.account, L"LocalSystem");

    platform::ServiceState state = platform::ServiceState::Running;
    ASSERT_EQ(manager.queryState(kName, state), ERROR_SUCCESS);
    EXPECT_EQ(state, platform::ServiceState::Stopped);
    EXPECT_EQ(manager.stop(kName), ERROR_SERVICE_NOT_ACTIVE);

    // A descriptor this process leaves open across exec is not handed on.
    const int leaked = ::dup(STDERR_FILENO);
    ASSERT_GE(leaked, 0);
    ASSERT_EQ(manager.start(kName), ERROR_SUCCESS);
    ::close(leaked);
    const auto record = waitForRecord();
    ASSERT_EQ(record.size(), 5u);
    EXPECT_EQ(record[2], "-Service");
    EXPECT_EQ(record[3], "two words");
    EXPECT_EQ(record[4], "inherited=0");
    const pid_t pid = pidOf(record);
    EXPECT_EQ(::getsid(pid), pid); // a session of its own

    // Another manager (as in another process) sees it through the pid file.
    platform::BuiltinServiceManager other;
    ASSERT_EQ(other.queryState(kName, state), ERROR_SUCCESS);
    EXPECT_EQ(state, platform::ServiceState::Running);
    EXPECT_EQ(other.start(kName), ERROR_SERVICE_ALREADY_RUNNING);

    ASSERT_EQ(manager.stop(kName), ERROR_SUCCESS);
    EXPECT_FALSE(processExists(pid));
    ASSERT_EQ(manager.queryState(kName, state), ERROR_SUCCESS);
    EXPECT_EQ(state, platform::ServiceState::Stopped);
    EXPECT_EQ(manager.stop(kName), ERROR_SERVICE_NOT_ACTIVE);

    ASSERT_EQ(manager.remove(kName), ERROR_SUCCESS);
    EXPECT_EQ(manager.queryConfig(kName, config), ERROR_SERVICE_DOES_NOT_EXIST);
    EXPECT_EQ(manager.remove(kName), ERROR_SERVICE_DOES_NOT_EXIST);
}

TEST_F(BuiltinServiceTest, RemovingARunningServiceStopsIt) {
    platform::BuiltinServiceManager manager;
    ASSERT_EQ(manager.create(kName, programConfig()), ERROR_SUCCESS);
    ASSERT_EQ(manager.start(kName), ERROR_SUCCESS);
    const pid_t pid = pidOf(waitForRecord());
    ASSERT_TRUE(processExists(pid));

    ASSERT_EQ(manager.remove(kName), ERROR_SUCCESS);
    EXPECT_FALSE(processExists(pid));
    platform::ServiceState state;
    EXPECT_EQ(manager.queryState(kName, state), ERROR_SERVICE_DOES_NOT_EXIST);
}

TEST_F(BuiltinServiceTest, AServiceThatIgnoresTermIsKilledAfterTheTimeout) {
    platform::BuiltinServiceManager manager(300ms);
    ASSERT_EQ(manager.create(kName, programConfig({"--ignore-term"})), ERROR_SUCCESS);
    ASSERT_EQ(manager.start(kName), ERROR_SUCCESS);
    const pid_t pid = pidOf(waitForRecord());

    const auto before = std::chrono::steady_clock::now();
    ASSERT_EQ(manager.stop(kName), ERROR_SUCCESS);
    EXPECT_GE(std::chrono::steady_clock::now() - before, 300ms);
    EXPECT_FALSE(processExists(pid));

    DWORD timeout = 0;
    ASSERT_EQ(manager.queryStopTimeout(kName, timeout), ERROR_SUCCESS);
    EXPECT_EQ(timeout, 300u);
}

TEST_F(BuiltinServiceTest, AServiceThatEndedOnItsOwnCountsAsStoppedAndStartsAgain) {
    platform::BuiltinServiceManager manager;
    platform::ServiceConfig config = programConfig();
    config.command = {"/bin/true"};
    ASSERT_EQ(manager.create(kName, config), ERROR_SUCCESS);
    ASSERT_EQ(manager.start(kName), ERROR_SUCCESS);
    platform::ServiceState state = platform::ServiceState::Running;
    EXPECT_TRUE(eventually([&] {
        return manager.queryState(kName, state) == ERROR_SUCCESS && state == platform::ServiceState::Stopped;
    }));
    EXPECT_EQ(manager.stop(kName), ERROR_SERVICE_NOT_ACTIVE);
    EXPECT_EQ(manager.start(kName), ERROR_SUCCESS);
}

TEST_F(BuiltinServiceTest, APidFileNamingAnotherProcessIsNotTakenForTheService) {
    platform::BuiltinServiceManager manager;
    ASSERT_EQ(manager.create(kName, programConfig()), ERROR_SUCCESS);
    // This test process, alive, but with another start time: as if the
    // service had died and its pid had been given to us.
    const std::string pidFile = platform::BuiltinServiceManager::pidFilePath(kName);
    ASSERT_TRUE(platform::ensureDirectory(pidFile.substr(0, pidFile.rfind('/'))));
    std::ofstream(pidFile) << ::getpid() << " 1\n";

    platform::ServiceState state = platform::ServiceState::Running;
    ASSERT_EQ(manager.queryState(kName, state), ERROR_SUCCESS);
    EXPECT_EQ(state, platform::ServiceState::Stopped);
    EXPECT_EQ(manager.stop(kName), ERROR_SERVICE_NOT_ACTIVE); // and we are still here
    ASSERT_EQ(manager.start(kName), ERROR_SUCCESS);
    const pid_t pid = pidOf(waitForRecord());
    EXPECT_NE(pid, ::getpid());
    EXPECT_EQ(manager.stop(kName), ERROR_SUCCESS);
}

TEST_F(BuiltinServiceTest, AccountChangesAreRecorded) {
    platform::BuiltinServiceManager manager;
    EXPECT_EQ(manager.changeAccount(kName, L"ftp", L"secret"), ERROR_SERVICE_DOES_NOT_EXIST);
    ASSERT_EQ(manager.create(kName, programConfig()), ERROR_SUCCESS);
    ASSERT_EQ(manager.changeAccount(kName, L"ftp", L"secret"), ERROR_SUCCESS);
    platform::ServiceConfig config;
    ASSERT_EQ(manager.queryConfig(kName, config), ERROR_SUCCESS);
    EXPECT_EQ(config.account, L"ftp");
}

TEST_F(BuiltinServiceTest, UnusableNamesAndCommandsAreRefused) {
    platform::BuiltinServiceManager manager;
    const std::wstring names[] = {L"", L"a/b", L"a\\b", L"line\nbreak", std::wstring(256, L'x')};
    for (const auto& name : names) {
        EXPECT_EQ(manager.create(name, programConfig()), ERROR_INVALID_NAME) << name.size();
        platform::ServiceConfig config;
        EXPECT_EQ(manager.queryConfig(name, config), ERROR_INVALID_NAME);
    }
    EXPECT_EQ(manager.create(std::wstring(255, L'x'), programConfig()), ERROR_SUCCESS);

    platform::ServiceConfig relative = programConfig();
    relative.command = {"bin/true"};
    EXPECT_EQ(manager.create(L"relative", relative), ERROR_INVALID_PARAMETER);
    platform::ServiceConfig config;
    EXPECT_EQ(manager.queryConfig(L"relative", config), ERROR_SERVICE_DOES_NOT_EXIST);
}

TEST_F(BuiltinServiceTest, ServiceManagerFollowsTheOverride) {
    ::setenv("QUILLMAR_SERVICE_MANAGER", "builtin", 1);
    EXPECT_NE(dynamic_cast<platform::BuiltinServiceManager*>(platform::openServiceManager().get()), nullptr);
    ::setenv("QUILLMAR_SERVICE_MANAGER", "systemd", 1);
    EXPECT_NE(dynamic_cast<platform::SystemdServiceManager*>(platform::openServiceManager().get()), nullptr);
    ::unsetenv("QUILLMAR_SERVICE_MANAGER");
    const bool systemd = platform::systemdIsRunning();
    EXPECT_EQ(dynamic_cast<platform::SystemdServiceManager*>(platform::openServiceManager().get()) != nullptr,
              systemd);
}

// --- systemd

class SystemdServiceTest : public testsupport::StateDirTest {
protected:
    void SetUp() override {
        StateDirTest::SetUp();
        m_unitDir = stateDir() + "/units";
        m_calls = stateDir() + "/systemctl-calls";
        setSystemctlExit(0);
    }

    // A stand-in for systemctl that logs its arguments, one a line, and
    // ends with the given status.
    void setSystemctlExit(int status) {
        m_systemctl = stateDir() + "/systemctl";
        std::ofstream(m_systemctl) << "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\" >> '" << m_calls
                                   << "'; done\necho --- >> '" << m_calls << "'\nexit " << status << "\n";
        ::chmod(m_systemctl.c_str(), 0755);
    }

    platform::SystemdServiceManager manager() const { return platform::SystemdServiceManager(m_unitDir, m_systemctl); }

    static platform::ServiceConfig serviceConfig() {
        platform::ServiceConfig config;
        config.displayName = L"Quillmar FTP Server (100%)";
        config.command = {QUILLMAR_SERVICE_TEST_PROGRAM, "-Service", "a \"quoted\" $HOME %h \\ word"};
        config.dependencies = {L"RpcSs", L"+NetworkProvider"};
        config.account = L"LocalSystem";
        return config;
    }

    std::string m_unitDir;
    std::string m_calls;
    std::string m_systemctl;
};

TEST(SystemdUnitName, EscapesTheWaySystemdDoes) {
    const struct {
        const wchar_t* name;
        const char* unit;
    } cases[] = {
        {L"Quillmar FTP Server", "Quillmar\\x20FTP\\x20Server.service"},
        {L"a-b.c:d_e", "a\\x2db.c:d_e.service"},
        {L".hidden", "\\x2ehidden.service"},
        {L"caf\u00e9", "caf\\xc3\\xa9.service"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(platform::SystemdServiceManager::unitName(c.name), c.unit);

    if (::access("/usr/bin/systemd-escape", X_OK) != 0)
        return;
    std::string output;
    int exitCode = -1;
    ASSERT_EQ(platform::runProgram({"/usr/bin/systemd-escape", "Quillmar FTP Server"}, exitCode, &output),
              ERROR_SUCCESS);
    ASSERT_EQ(exitCode, 0);
    EXPECT_EQ(output, "Quillmar\\x20FTP\\x20Server\n");
}

TEST_F(SystemdServiceTest, WritesAUnitThatSystemdAccepts) {
    auto systemd = manager();
    ASSERT_EQ(systemd.create(kName, serviceConfig()), ERROR_SUCCESS);
    const std::string unitFile = m_unitDir + "/Quillmar\\x20FTP\\x20Server.service";
    ASSERT_EQ(systemd.unitPath(kName), unitFile);
    const std::string text = readFile(unitFile);
    EXPECT_NE(text.find("Description=Quillmar FTP Server (100%%)\n"), std::string::npos) << text;
    EXPECT_NE(text.find("After=network.target\n"), std::string::npos) << text;
    EXPECT_NE(text.find("Type=simple\n"), std::string::npos) << text;
    EXPECT_NE(text.find("Restart=on-failure\n"), std::string::npos) << text;
    EXPECT_NE(text.find("WantedBy=multi-user.target\n"), std::string::npos) << text;
    EXPECT_EQ(text.find("RpcSs"), std::string::npos) << text;
    EXPECT_EQ(text.find("User="), std::string::npos) << text;
    struct stat st {};
    ASSERT_EQ(::stat(unitFile.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0644u);

    // systemctl got the unit's name as one argument, backslashes intact.
    EXPECT_EQ(lines(readFile(m_calls)), (std::vector<std::string>{"daemon-reload", "---", "enable",
                                                                  "Quillmar\\x20FTP\\x20Server.service", "---"}));

    if (::access("/usr/bin/systemd-analyze", X_OK) != 0)
        GTEST_SKIP() << "systemd-analyze is not installed";
    std::string output;
    int exitCode = -1;
    ASSERT_EQ(platform::runProgram({"/usr/bin/systemd-analyze", "verify", "--man=no", unitFile}, exitCode, &output),
              ERROR_SUCCESS);
    EXPECT_EQ(exitCode, 0) << output << text;
}

TEST_F(SystemdServiceTest, ReadsBackWhatItWroteAndChangesTheAccount) {
    auto systemd = manager();
    platform::ServiceConfig config;
    EXPECT_EQ(systemd.queryConfig(kName, config), ERROR_SERVICE_DOES_NOT_EXIST);
    ASSERT_EQ(systemd.create(kName, serviceConfig()), ERROR_SUCCESS);
    EXPECT_EQ(systemd.create(kName, serviceConfig()), ERROR_SERVICE_EXISTS);

    ASSERT_EQ(systemd.queryConfig(kName, config), ERROR_SUCCESS);
    EXPECT_EQ(config.displayName, serviceConfig().displayName);
    EXPECT_EQ(config.command, serviceConfig().command);
    EXPECT_TRUE(config.autoStart);
    EXPECT_EQ(config.account, L"LocalSystem");

    ASSERT_EQ(systemd.changeAccount(kName, L"ftpd", L""), ERROR_SUCCESS);
    EXPECT_NE(readFile(systemd.unitPath(kName)).find("\nUser=ftpd\n"), std::string::npos);
    ASSERT_EQ(systemd.queryConfig(kName, config), ERROR_SUCCESS);
    EXPECT_EQ(config.account, L"ftpd");
    ASSERT_EQ(systemd.changeAccount(kName, L"LocalSystem", L""), ERROR_SUCCESS);
    EXPECT_EQ(readFile(systemd.unitPath(kName)).find("User="), std::string::npos);
    EXPECT_EQ(systemd.changeAccount(kName, L"bad\nUser=root", L""), ERROR_INVALID_PARAMETER);

    ASSERT_EQ(systemd.remove(kName), ERROR_SUCCESS);
    EXPECT_NE(::access(systemd.unitPath(kName).c_str(), F_OK), 0);
    EXPECT_EQ(systemd.remove(kName), ERROR_SERVICE_DOES_NOT_EXIST);

    // Escaping makes this name's unit name too long for a file name.
    EXPECT_EQ(systemd.create(std::wstring(40, L'\u00e9'), serviceConfig()), ERROR_INVALID_NAME);
}

TEST_F(SystemdServiceTest, ASystemctlFailureLeavesNoUnitBehind) {
    setSystemctlExit(4);
    auto systemd = manager();
    EXPECT_EQ(systemd.create(kName, serviceConfig()), ERROR_ACCESS_DENIED);
    EXPECT_NE(::access(systemd.unitPath(kName).c_str(), F_OK), 0);

    platform::ServiceConfig broken = serviceConfig();
    broken.command.push_back("line\nExecStartPre=/bin/false");
    setSystemctlExit(0);
    EXPECT_EQ(systemd.create(kName, broken), ERROR_INVALID_PARAMETER);
    EXPECT_NE(::access(systemd.unitPath(kName).c_str(), F_OK), 0);
}

TEST_F(SystemdServiceTest, StartAndStopAskSystemctlWhetherTheUnitRuns) {
    auto systemd = manager();
    ASSERT_EQ(systemd.create(kName, serviceConfig()), ERROR_SUCCESS);
    // The stand-in answers 0 to is-active: the unit runs.
    EXPECT_EQ(systemd.start(kName), ERROR_SERVICE_ALREADY_RUNNING);
    EXPECT_EQ(systemd.stop(kName), ERROR_SUCCESS);
    setSystemctlExit(3);
    EXPECT_EQ(systemd.stop(kName), ERROR_SERVICE_NOT_ACTIVE);
    platform::ServiceState state = platform::ServiceState::Running;
    ASSERT_EQ(systemd.queryState(kName, state), ERROR_SUCCESS);
    EXPECT_EQ(state, platform::ServiceState::Stopped);
}

TEST(SystemdTimeSpan, ParsesSystemdTimeSpans) {
    const struct {
        const char* text;
        std::optional<unsigned long long> milliseconds;
    } cases[] = {
        {"1min 30s", 90000}, {"90s", 90000}, {"500ms", 500}, {"2h", 7200000}, {"1min30s", 90000},
        {"45", 45000},       {"infinity", std::nullopt},  {"", std::nullopt}, {"5 parsecs", std::nullopt},
        {"s", std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(platform::SystemdServiceManager::parseTimeSpan(c.text), c.milliseconds) << c.text;
}

} // namespace
