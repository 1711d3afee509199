#pragma once
// A server object initialized in process on the test's own data folder, as
// the server's start leaves it but without opening the listeners of every
// address: the loaded settings in force, the default authentication sources
// (there is no sources file) and the account files read (none yet: both are
// made). Tests add the listeners they need.

#include "tests/TestPaths.h"
#include "Server/Server.h"

#include "shared/Net/GlobalSslContexts.h"
#include "shared/Security/SSLUtils.h"
#include "tests/platform/StateDirFixture.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>

namespace testsupport {

class InProcessServerTest : public StateDirTest {
protected:
    static void SetUpTestSuite() { ASSERT_TRUE(CSSLUtils::initializeCrypto(L"/nonexistent-quillmar-folder")); }

    void SetUp() override
    {
        StateDirTest::SetUp();
        std::filesystem::create_directories(appFolder() / "data" / "crypto");
        std::filesystem::create_directories(dataFolder());
        std::filesystem::copy_file(testpaths::sourceDir() / "data" / "crypto" / "dhx2048.pem",
                                   appFolder() / "data" / "crypto" / "dhx2048.pem");
        m_server = std::make_unique<CServer>();
        const auto [initialized, configuration] =
            m_server->initialize(appFolder().wstring(), dataFolder().wstring(), nullptr);
        ASSERT_TRUE(initialized);
        ASSERT_TRUE(configuration.has_value());
        m_server->setConfiguration(*configuration);
        m_server->getAuthenticationService().loadAuthenticators((dataFolder() / "no-sources.xml").wstring());
        m_server->loadAccountsAndBlockList();
    }

    void TearDown() override
    {
        if (m_server)
            m_server->terminate();
        m_server.reset();
        clearGlobalSslContexts();
        StateDirTest::TearDown();
    }

    std::filesystem::path appFolder() const { return std::filesystem::path(stateDir()) / "app"; }
    std::filesystem::path dataFolder() const { return std::filesystem::path(stateDir()) / "data"; }
    std::filesystem::path usersFile() const { return dataFolder() / "users_8.0.xml"; }
    std::filesystem::path groupsFile() const { return dataFolder() / "groups_7.0.xml"; }
    IServer& server() { return *m_server; }
    IServerClient& client() { return *m_server; }

    std::unique_ptr<CServer> m_server;
};

} // namespace testsupport
