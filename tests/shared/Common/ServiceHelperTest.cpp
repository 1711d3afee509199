#include "shared/Common/ServiceApp.h"
#include "shared/Common/ServiceHelper.h"

#include "platform/Registry.h"
#include "platform/ServiceControlBuiltin.h"
#include "shared/Common/CharConvert.h"
#include "shared/Common/ProcessInfo.h"
#include "shared/Common/Utility.h"
#include "tests/platform/StateDirFixture.h"
#include "tests/shared/Common/LogTestAppender.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace {

constexpr wchar_t kName[] = L"Quillmar FTP Server";
constexpr int kError = log4cxx::Level::ERROR_INT;

// Every test runs on the built-in service manager, with the machine state
// (registry, pid files) in the test's own folder.
class ServiceHelperTest : public testsupport::StateDirTest {
protected:
    void SetUp() override {
        StateDirTest::SetUp();
        ::setenv("QUILLMAR_SERVICE_MANAGER", "builtin", 1);
    }
    void TearDown() override {
        platform::BuiltinServiceManager().remove(kName);
        ::unsetenv("QUILLMAR_SERVICE_MANAGER");
        StateDirTest::TearDown();
    }

    // A service record whose program sleeps, installed behind the helper's back.
    static void createSleeper() {
        platform::ServiceConfig config;
        config.displayName = kName;
        config.command = {"/bin/sleep", "60"};
        ASSERT_EQ(platform::BuiltinServiceManager().create(kName, config), ERROR_SUCCESS);
    }

    static platform::ServiceConfig recorded() {
        platform::ServiceConfig config;
        EXPECT_EQ(platform::BuiltinServiceManager().queryConfig(kName, config), ERROR_SUCCESS);
        return config;
    }

    // Makes the machine's registry unreadable, so no service question can
    // be answered.
    // (a plain file stands where its folder belongs).
    static void breakRegistry() {
        const std::filesystem::path folder =
            std::filesystem::path(platform::registryFilePath(platform::RegistryRoot::LocalMachine)).parent_path();
        std::filesystem::create_directories(folder.parent_path());
        std::ofstream(folder) << "not a folder";
    }
};

TEST_F(ServiceHelperTest, InstallRecordsTheExecutableWithServiceArgumentAutoStartAndDependencies) {
    CServiceHelper helper(kName);
    EXPECT_EQ(CServiceHelper::serviceExists(kName), std::make_tuple(true, false));
    ASSERT_TRUE(helper.installService());
    EXPECT_EQ(CServiceHelper::serviceExists(kName), std::make_tuple(true, true));

    const auto config = recorded();
    EXPECT_EQ(config.displayName, kName);
    EXPECT_EQ(config.command, (std::vector<std::string>{convert::WideToUtf8(CProcessInfo::getExecutablePath()),
                                                        "-Service"}));
    EXPECT_TRUE(config.autoStart);
    EXPECT_FALSE(config.interactive);
    EXPECT_EQ(config.dependencies, (std::vector<std::wstring>{L"RpcSs", L"+NetworkProvider"}));
    EXPECT_EQ(CServiceHelper::queryServiceStartName(kName), std::make_tuple(true, std::wstring(L"LocalSystem")));
}

TEST_F(ServiceHelperTest, InstallLeavesAnExistingServiceUnchanged) {
    createSleeper();
    CServiceHelper helper(kName);
    helper.setInteractive(true);
    EXPECT_TRUE(helper.installService());
    const auto config = recorded();
    EXPECT_EQ(config.command, (std::vector<std::string>{"/bin/sleep", "60"}));
    EXPECT_FALSE(config.interactive);
}

TEST_F(ServiceHelperTest, StartAndStopOfAServiceThatIsNotInstalled) {
    logtest::LogCapture log(L"server", log4cxx::Level::getTrace());
    EXPECT_FALSE(CServiceHelper::startService(kName));
    EXPECT_TRUE(CServiceHelper::stopService(kName));
    EXPECT_EQ(CServiceHelper::queryServiceStartName(kName), std::make_tuple(false, std::wstring()));
    EXPECT_FALSE(CServiceHelper::queryPreshutdownTimeout(kName).has_value());
    EXPECT_FALSE(CServiceHelper::setLocalSystemAccount(kName, L"LocalSystem", L""));
    EXPECT_TRUE(CServiceHelper(kName).uninstallService());
    EXPECT_TRUE(log.lines().empty());
}

TEST_F(ServiceHelperTest, StartsAndStopsTheServiceAndLogsWhatFails) {
    createSleeper();
    logtest::LogCapture log(L"server", log4cxx::Level::getTrace());
    ASSERT_TRUE(CServiceHelper::startService(kName, {L"-Service", L"ignored"}));
    platform::ServiceState state = platform::ServiceState::Stopped;
    ASSERT_EQ(platform::BuiltinServiceManager().queryState(kName, state), ERROR_SUCCESS);
    EXPECT_EQ(state, platform::ServiceState::Running);
    EXPECT_TRUE(log.lines().empty());

    EXPECT_FALSE(CServiceHelper::startService(kName));
    ASSERT_TRUE(CServiceHelper::stopService(kName));
    EXPECT_FALSE(CServiceHelper::stopService(kName));

    const std::vector<std::wstring> expected = {
        L"Unable to start service 'Quillmar FTP Server' : " + getErrorText(ERROR_SERVICE_ALREADY_RUNNING),
        L"Unable to stop service 'Quillmar FTP Server' : " + getErrorText(ERROR_SERVICE_NOT_ACTIVE),
    };
    EXPECT_EQ(log.texts(kError), expected);
}

TEST_F(ServiceHelperTest, AccountAndStopTimeoutOfAnInstalledService) {
    ASSERT_TRUE(CServiceHelper(kName).installService());
    EXPECT_EQ(CServiceHelper::queryPreshutdownTimeout(kName),
              std::optional<DWORD>(platform::BuiltinServiceManager::kDefaultStopTimeout.count()));

    ASSERT_TRUE(CServiceHelper::setLocalSystemAccount(kName, L"ftpservice", L"secret"));
    EXPECT_EQ(CServiceHelper::queryServiceStartName(kName), std::make_tuple(true, std::wstring(L"ftpservice")));
    ASSERT_TRUE(CServiceHelper::setLocalSystemAccount(kName, L"LocalSystem", L"ignored"));
    EXPECT_EQ(CServiceHelper::queryServiceStartName(kName), std::make_tuple(true, std::wstring(L"LocalSystem")));
}

TEST_F(ServiceHelperTest, UninstallStopsAndRemovesTheService) {
    createSleeper();
    ASSERT_TRUE(CServiceHelper::startService(kName));
    ASSERT_TRUE(CServiceHelper(kName).uninstallService());
    EXPECT_EQ(CServiceHelper::serviceExists(kName), std::make_tuple(true, false));
}

TEST_F(ServiceHelperTest, WhenNoServiceQuestionCanBeAnsweredNothingIsInstalledOrRemoved) {
    breakRegistry();
    logtest::LogCapture log(L"server", log4cxx::Level::getTrace());
    EXPECT_EQ(CServiceHelper::serviceExists(kName), std::make_tuple(false, false));
    EXPECT_FALSE(CServiceHelper(kName).uninstallService());
    EXPECT_TRUE(log.lines().empty());
    EXPECT_FALSE(CServiceHelper(kName).installService());
    EXPECT_EQ(log.texts(kError), std::vector<std::wstring>{L"Couldn't create service"});
}

TEST_F(ServiceHelperTest, ServiceAppReinstallsAndUninstallsItsService) {
    CServiceApp app;
    app.setServiceName(kName);
    EXPECT_EQ(app.serviceHelper().serviceName(), kName);
    EXPECT_FALSE(app.serviceHelper().interactive());

    createSleeper();
    ASSERT_TRUE(app.reinstallService());
    EXPECT_EQ(recorded().command.back(), "-Service"); // the old record was replaced
    ASSERT_TRUE(app.uninstallService());
    EXPECT_EQ(CServiceHelper::serviceExists(kName), std::make_tuple(true, false));
    EXPECT_TRUE(app.uninstallService());
}

TEST_F(ServiceHelperTest, ReinstallDoesNotInstallWhenTheRemovalFails) {
    CServiceApp app;
    app.setServiceName(kName);
    breakRegistry();
    logtest::LogCapture log(L"server", log4cxx::Level::getTrace());
    EXPECT_FALSE(app.reinstallService());
    EXPECT_TRUE(log.lines().empty()); // no attempt to create
}

} // namespace
