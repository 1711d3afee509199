#pragma once
// The login pipeline as the server wires it, for the client authentication
// tests: the configuration service, the user and group stores, the
// authentication service with the native provider's factory, the login
// tracker and the client authentication, over a fresh state folder.

#include "Server/AuthenticationService.h"
#include "Server/ClientAuthentication.h"
#include "Server/LocalConfigurationService.h"
#include "Server/NativeAuthFactory.h"
#include "Server/UserLoginTracker.h"
#include "ServerAPI/Groups.h"
#include "ServerAPI/Profiles.h"
#include "ServerAPI/AuthProviderNames.h"
#include "shared/Net/EventNotificationListener.h"
#include "shared/Security/Password.h"
#include "shared/Security/SSLUtils.h"
#include "tests/platform/StateDirFixture.h"

#include <gtest/gtest.h>

#include <ctime>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace authtest {

constexpr std::int64_t kDay = 86400;

// Records the accounts the native provider disables.
class RecordingNotifier : public IEventNotificationListener {
public:
    void onUserAccountDisabled(const std::wstring& userName) override
    {
        std::lock_guard lock(m_mutex);
        disabled.push_back(userName);
    }
    std::vector<std::wstring> disabled;

private:
    std::mutex m_mutex; // guards disabled
};

class LoginPipelineTest : public testsupport::StateDirTest {
protected:
    void SetUp() override
    {
        testsupport::StateDirTest::SetUp();
        ASSERT_TRUE(CSSLUtils::initializeCrypto(L"/nonexistent-quillmar-folder"));
        service.setConfiguration(&configuration);
        service.setGroups(&groups);
        service.registerFactory(kNativeProviderName,
                                std::make_unique<CNativeAuthFactory>(&notifier, &users, &groups));
        service.loadAuthenticators(stateDir() + L"/missing-authentication.xml");
        authentication.setServices(&configuration, &service.getAuthenticator(), &service, &tracker, &users);
    }

    // A native account with the password, allowed every protocol.
    CUserAccount makeUser(const std::wstring& name, const std::wstring& password)
    {
        CUserAccount user;
        user.name = name;
        CPassword stored;
        stored.setPassword(password, CPassword::PBKDF2_HMAC_SHA256, 1000);
        stored.lastChange = static_cast<std::int64_t>(std::time(nullptr));
        user.setPassword(stored, false, false);
        user.addVirtualDirectory(CRootDir(L"home", stateDir() + L"/home", 0x0001), DirectoryAddMode{});
        return user;
    }

    // Stores the account as new: an account of that name is removed first,
    // so no login record of an earlier case carries over.
    void addUser(const CUserAccount& user)
    {
        users.deleteUser(user.name);
        ASSERT_TRUE(users.addUser(user, false));
    }

    void setConfig(const std::wstring& key, const std::wstring& value)
    {
        configuration.setTypedValues({{key, ConfigValue(value)}});
    }

    CUserAccount stored(const std::wstring& name)
    {
        CUserAccount user;
        EXPECT_TRUE(users.getUser(name, user));
        return user;
    }

    std::wstring stateDir() const
    {
        const std::string& dir = testsupport::StateDirTest::stateDir();
        return std::wstring(dir.begin(), dir.end());
    }

    CLocalConfigurationService configuration;
    CProfiles users;
    CGroups groups;
    RecordingNotifier notifier;
    CAuthenticationService service;
    CUserLoginTracker tracker;
    CClientAuthentication authentication;
};

} // namespace authtest
