// The command line's verbs and roles: which verb a token names, what each
// verb answers through the built-in service manager, and which application
// object the tokens choose.

#include "QuillmarGUI/ApplicationFactory.h"
#include "QuillmarGUI/CommandLine.h"
#include "QuillmarGUI/QuillmarApp.h"
#include "QuillmarGUI/QuillmarAppServer.h"
#include "QuillmarGUI/ServiceVerbs.h"

#include "tests/platform/StateDirFixture.h"

#include <gtest/gtest.h>

#include <sstream>

namespace {

using serviceverbs::Verb;

TEST(ServiceVerbs, TokensNameVerbsWholeAndWithoutRegardToCase) {
    const std::pair<const wchar_t*, Verb> cases[] = {
        {L"RegServer", Verb::RegServer},   {L"regserver", Verb::RegServer},
        {L"UNREGSERVER", Verb::UnregServer}, {L"Configure1", Verb::Configure1},
        {L"configure", Verb::Configure},   {L"UninstallServer", Verb::UninstallServer},
        {L"start", Verb::Start},           {L"Stop", Verb::Stop},
        {L"Restart", Verb::Restart},       {L"Starts", Verb::None},
        {L"Service", Verb::None},          {L"", Verb::None},
    };
    for (const auto& [token, verb] : cases)
        EXPECT_EQ(serviceverbs::verbOf(token), verb) << std::wstring(token).size();
}

TEST(ServiceVerbs, CommandLineTokensAreCutAtHyphensSlashesAndBlanks) {
    const char* argv[] = {"QuillmarGUI", "-Stop/start", "\"C:/Program Files\"", "--Service"};
    const auto tokens = commandline::splitArguments(4, const_cast<char**>(argv));
    EXPECT_EQ(tokens, (std::vector<std::wstring>{L"Stop", L"start", L"\"C:", L"Program", L"Files\"", L"Service"}));
    EXPECT_TRUE(commandline::hasToken(tokens, L"service"));
    EXPECT_FALSE(commandline::hasToken(tokens, L"Files"));
}

class ServiceVerbsOnTheBuiltInManager : public testsupport::StateDirTest {
protected:
    void SetUp() override {
        testsupport::StateDirTest::SetUp();
        ::setenv("QUILLMAR_SERVICE_MANAGER", "builtin", 1);
    }
    void TearDown() override {
        ::unsetenv("QUILLMAR_SERVICE_MANAGER");
        testsupport::StateDirTest::TearDown();
    }
};

TEST_F(ServiceVerbsOnTheBuiltInManager, ExitCodesWhenTheServiceIsNotInstalled) {
    CServiceApp app;
    app.setServiceName(L"Quillmar Verb Test");
    const std::pair<Verb, int> cases[] = {
        {Verb::Stop, 0},           // nothing to stop counts as stopped
        {Verb::Start, -1},         // the manager refuses the start
        {Verb::Restart, -1},       // the start after the stop is refused
        {Verb::UnregServer, 0},    // removing what is not there succeeds
        {Verb::UninstallServer, 0},
        {Verb::Configure, 0},
    };
    for (const auto& [verb, code] : cases)
        EXPECT_EQ(serviceverbs::performVerb(verb, app, std::chrono::milliseconds(0)), code)
            << static_cast<int>(verb);
}

TEST_F(ServiceVerbsOnTheBuiltInManager, RegisterThenRemove) {
    CServiceApp app;
    app.setServiceName(L"Quillmar Verb Test");
    EXPECT_EQ(serviceverbs::performVerb(Verb::RegServer, app), 0);
    EXPECT_EQ(std::get<1>(CServiceHelper::serviceExists(L"Quillmar Verb Test")), true);
    // Registering again removes and installs anew.
    EXPECT_EQ(serviceverbs::performVerb(Verb::RegServer, app), 0);
    // Installed but not running: the stop is refused.
    EXPECT_EQ(serviceverbs::performVerb(Verb::Stop, app), -1);
    EXPECT_EQ(serviceverbs::performVerb(Verb::UnregServer, app), 0);
    EXPECT_EQ(std::get<1>(CServiceHelper::serviceExists(L"Quillmar Verb Test")), false);
}

TEST(ApplicationFactory, TokensChooseTheApplicationObject) {
    struct Case {
        std::vector<std::wstring> tokens;
        bool service;
        bool allowMultiple;
    };
    const Case cases[] = {
        {{L"Service"}, true, false},
        {{L"AllowMultipleInstances", L"service"}, true, false},
        {{L"PortableApp", L"Service"}, true, false},
        {{}, false, false},
        {{L"Services"}, false, false},
        {{L"allowmultipleinstances"}, false, true},
    };
    for (const auto& c : cases) {
        auto app = application::createApplication(c.tokens, L"/opt/q/QuillmarGUI", L"/opt/q", L"/var/q", nullptr);
        ASSERT_TRUE(app);
        EXPECT_EQ(app->serviceHelper().serviceName(), application::kServiceName);
        EXPECT_EQ(dynamic_cast<CQuillmarAppServer*>(app.get()) != nullptr, c.service) << c.tokens.size();
        if (auto* console = dynamic_cast<CQuillmarApp*>(app.get())) {
            EXPECT_EQ(console->allowMultipleInstances(), c.allowMultiple);
            EXPECT_EQ(console->dataFolder(), L"/var/q");
        }
    }
}

TEST(ApplicationFactory, PortableConsoleTakesTheDataFolderBesideTheProgram) {
    auto app = application::createApplication({L"PortableApp"}, L"/opt/q/QuillmarGUI", L"/opt/q", L"/var/q", nullptr);
    auto* console = dynamic_cast<CQuillmarApp*>(app.get());
    ASSERT_NE(console, nullptr);
    EXPECT_EQ(console->dataFolder(), application::portableDataFolder());
    EXPECT_NE(console->dataFolder().find(L"/Data"), std::wstring::npos);
}

TEST(QuillmarApp, SaysTheConsoleIsMissingAndFails) {
    CQuillmarApp app(L"/opt/q/QuillmarGUI", L"/opt/q", L"/var/q");
    std::ostringstream errors;
    app.setErrorStream(errors);
    app.Run();
    EXPECT_EQ(static_cast<int>(app.exitCode()), -1);
    EXPECT_NE(errors.str().find("console is not available"), std::string::npos);
}

} // namespace
