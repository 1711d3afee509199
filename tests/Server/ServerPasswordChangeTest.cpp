// The server's password change over the real user and group stores and the
// real authentication service with the native provider: what a successful
// change stores, every refusal (and that it leaves the account as it was),
// the administrator's reset, directory and single-sign-on sources, a failed
// save, two changes of one account at once, and the server object's own
// entry points.

#include "Server/PasswordChange.h"
#include "Server/Server.h"

#include "Server/IAuthenticationService.h"
#include "Server/ServerAccountFiles.h"
#include "ServerAPI/AuthenticationConfig.h"
#include "shared/Authentication/IQuillmarAuthentication.h"
#include "shared/Authentication/ProviderAccount.h"
#include "shared/Authentication/QuillmarLoginResult.h"
#include "tests/Server/ClientAuthenticationTestSupport.h"
#include "tests/shared/Common/LogTestAppender.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <cwchar>
#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace {

constexpr wchar_t kName[] = L"bob";
constexpr wchar_t kOld[] = L"Old-Passw0rd-1";
constexpr wchar_t kNew[] = L"New-Passw0rd-2";

bool contains(const std::vector<std::wstring>& lines, const std::wstring& text)
{
    return std::find(lines.begin(), lines.end(), text) != lines.end();
}

class PasswordChangeTest : public authtest::LoginPipelineTest {
protected:
    void SetUp() override
    {
        authtest::LoginPipelineTest::SetUp();
        CUserAccount user = makeUser(kName, kOld);
        addUser(user);
    }

    CPasswordChange change()
    {
        CPasswordChange::Services services;
        services.authentication = &service;
        services.users = &users;
        services.groups = &groups;
        services.policy = [this] { return policy; };
        services.saveUsers = [this] {
            saves.fetch_add(1);
            return saveSucceeds;
        };
        return CPasswordChange(std::move(services));
    }

    std::tuple<bool, std::wstring> run(const std::wstring& oldPassword, const std::wstring& newPassword,
                                       std::uint16_t options = 0, const std::wstring& source = L"")
    {
        return change().changePassword(kName, source, oldPassword, newPassword, options);
    }

    CPasswordPolicy policy;
    std::atomic<int> saves{0};
    bool saveSucceeds = true;
};

TEST_F(PasswordChangeTest, AChangeStoresTheNewPasswordHashedAndKeepsTheOldOneInTheHistory)
{
    CUserAccount before = stored(kName);
    {
        // A password that never expires keeps that mark; a pending expiry
        // warning is cleared.
        CUserAccount marked = before;
        CPassword current = marked.getPassword();
        current.noExpire = true;
        marked.setPassword(current, false, false);
        marked.setNotifiedExpiringPassword(true);
        marked.requirePasswordChange = true;
        std::wstring error;
        ASSERT_TRUE(users.insertUser(marked, error, true)) << error;
        before = stored(kName);
    }
    logtest::LogCapture capture(L"server", log4cxx::Level::getDebug());
    const std::int64_t start = static_cast<std::int64_t>(std::time(nullptr));

    const auto [changed, message] = run(kOld, kNew);

    ASSERT_TRUE(changed) << message;
    EXPECT_EQ(message, L"");
    EXPECT_EQ(saves.load(), 1);
    const CUserAccount after = stored(kName);
    const CPassword& password = after.getPassword();
    EXPECT_EQ(password.type, policy.storageFormat);
    EXPECT_EQ(password.iterations, policy.storageIterations);
    EXPECT_TRUE(password.isEqual(std::wstring(kNew)));
    EXPECT_FALSE(password.isEqual(std::wstring(kOld)));
    EXPECT_GE(password.lastChange, start);
    EXPECT_TRUE(password.noExpire);
    EXPECT_FALSE(after.getNotifiedExpiringPassword());
    EXPECT_FALSE(after.requirePasswordChange);
    // The replaced password heads the history.
    const std::vector<CPassword> history = after.getPasswordHistory(false);
    ASSERT_EQ(history.size(), 1U);
    EXPECT_EQ(history[0], before.getPassword());
    // The user store answers for the new password only.
    CUserAccount scratch;
    EXPECT_TRUE(users.checkUserPassword(kName, kNew, scratch));
    EXPECT_FALSE(users.checkUserPassword(kName, kOld, scratch));
    EXPECT_TRUE(contains(capture.texts(log4cxx::Level::INFO_INT), L"Password changed for user 'bob'"));
}

TEST_F(PasswordChangeTest, EveryRefusalLeavesTheAccountAsItWas)
{
    CGroupAccount locked;
    locked.name = L"locked";
    locked.isAllowPasswordChange = false;
    std::wstring error;
    ASSERT_TRUE(groups.addGroup(locked, error)) << error;

    const CPasswordPolicy defaults;
    struct Case {
        const char* what;
        std::function<void(CUserAccount&)> prepare; // changes bob before the call
        std::wstring oldPassword;
        std::wstring newPassword;
        std::uint16_t options;
        std::wstring message;
    };
    const std::vector<Case> cases{
        {"same passwords", nullptr, kOld, kOld, 0,
         L"Old password and new password for user 'bob' are the same"},
        {"wrong old password", nullptr, L"Not-The-0ld-One", kNew, 0, L"The original password was incorrect"},
        {"no permission of his own", [](CUserAccount& u) { u.isAllowPasswordChange = {false, UserPropertyPriority::user}; },
         kOld, kNew, 0, L"User does not have permission to change password"},
        {"no permission from his group",
         [](CUserAccount& u) {
             u.setGroup(L"locked", false);
             u.isAllowPasswordChange = {true, UserPropertyPriority::group};
         },
         kOld, kNew, 0, L"User does not have permission to change password"},
        {"group missing", [](CUserAccount& u) { u.setGroup(L"gone", false); }, kOld, kNew, 0,
         L"Unable to initialize user permissions object"},
        {"too short", nullptr, kOld, L"Sh0rt!", 0, defaults.getDescription()},
        {"no digit", nullptr, kOld, L"No-Digits-At-All", 0, defaults.getDescription()},
        {"the current password under a reset", nullptr, L"", kOld, PasswordChangeOption::adminPasswordReset,
         defaults.getDescription()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CUserAccount user = makeUser(kName, kOld);
        if (c.prepare)
            c.prepare(user);
        addUser(user);
        const CUserAccount before = stored(kName);
        saves = 0;

        const auto [changed, message] = run(c.oldPassword, c.newPassword, c.options);

        EXPECT_FALSE(changed);
        EXPECT_EQ(message, c.message);
        EXPECT_EQ(saves.load(), 0);
        const CUserAccount after = stored(kName);
        EXPECT_EQ(after.getPassword(), before.getPassword());
        EXPECT_TRUE(after.getPasswordHistory(false).empty());
    }
}

TEST_F(PasswordChangeTest, ARememberedPasswordIsRefusedAndAnOlderOneIsAllowedAgain)
{
    policy.noReuseLastCount = 2;
    const std::wstring passwords[] = {L"Second-Passw0rd", L"Third-Passw0rd!"};
    std::wstring current = kOld;
    for (const std::wstring& next : passwords) {
        ASSERT_TRUE(std::get<0>(run(current, next)));
        current = next;
    }
    // The two most recent (current and previous) may not come back.
    for (const std::wstring& reused : {std::wstring(L"Third-Passw0rd!"), std::wstring(L"Second-Passw0rd")}) {
        SCOPED_TRACE(std::string(reused.begin(), reused.end()));
        const auto [changed, message] =
            change().changePassword(kName, L"", L"", reused, PasswordChangeOption::adminPasswordReset);
        EXPECT_FALSE(changed);
        EXPECT_EQ(message, policy.getDescription());
    }
    // The first one lies beyond the remembered two.
    EXPECT_TRUE(std::get<0>(run(current, kOld)));
    EXPECT_EQ(stored(kName).getPasswordHistory(false).size(), 3U);
}

TEST_F(PasswordChangeTest, AnAdministratorResetNeedsNeitherTheOldPasswordNorThePermission)
{
    CUserAccount user = makeUser(kName, kOld);
    user.isAllowPasswordChange = {false, UserPropertyPriority::user};
    addUser(user);

    const auto [changed, message] =
        run(L"anything", kNew,
            PasswordChangeOption::adminPasswordReset | PasswordChangeOption::requireUserChangePassword);

    ASSERT_TRUE(changed) << message;
    const CUserAccount after = stored(kName);
    EXPECT_TRUE(after.getPassword().isEqual(std::wstring(kNew)));
    EXPECT_TRUE(after.requirePasswordChange);
    // Without the bit the mark is cleared again.
    EXPECT_FALSE(std::get<0>(run(kNew, L"Third-Passw0rd!"))); // no permission without the reset
    EXPECT_TRUE(std::get<0>(run(L"", L"Third-Passw0rd!", PasswordChangeOption::adminPasswordReset)));
    EXPECT_FALSE(stored(kName).requirePasswordChange);
}

TEST_F(PasswordChangeTest, APlainStoragePolicyStillStoresAHash)
{
    policy.storageFormat = CPasswordPolicy::kPlain;
    ASSERT_TRUE(std::get<0>(run(kOld, kNew)));
    const CPassword password = stored(kName).getPassword();
    EXPECT_NE(password.type, CPassword::plain);
    std::wstring text;
    password.getStoredValue(text);
    EXPECT_EQ(text.find(kNew), std::wstring::npos);
    EXPECT_TRUE(password.isEqual(std::wstring(kNew)));
}

TEST_F(PasswordChangeTest, AnUnknownSourceOrUserIsRefused)
{
    logtest::LogCapture capture(L"server", log4cxx::Level::getDebug());
    {
        const auto [changed, message] = run(kOld, kNew, 0, L"{00000000-0000-0000-0000-000000000001}");
        EXPECT_FALSE(changed);
        EXPECT_EQ(message, L"Unexpected internal error");
        EXPECT_TRUE(contains(capture.texts(log4cxx::Level::WARN_INT),
                             L"Unable to retrieve an authentication source for GUID "
                             L"{00000000-0000-0000-0000-000000000001}"));
    }
    {
        // Equal passwords are refused before the source is looked for.
        const auto [changed, message] = run(kOld, kOld, 0, L"{00000000-0000-0000-0000-000000000001}");
        EXPECT_FALSE(changed);
        EXPECT_EQ(message, L"Old password and new password for user 'bob' are the same");
    }
    {
        const auto [changed, message] = change().changePassword(L"nobody", L"", kOld, kNew, 0);
        EXPECT_FALSE(changed);
        EXPECT_EQ(message, L"Unable to find user");
    }
    EXPECT_EQ(saves.load(), 0);
}

// An authentication service with one provider of a chosen kind.
class OneProviderService : public IAuthenticationService {
public:
    class Provider : public IQuillmarAuthentication {
    public:
        explicit Provider(std::wstring name) : m_name(std::move(name)) {}
        bool isEnabled() const override { return true; }
        std::wstring getId() const override { return L"{source}"; }
        std::wstring getName() const override { return m_name; }
        bool isGroupInUse(const std::wstring&) override { return false; }
        std::shared_ptr<CQuillmarLoginResult> quillmarLoginUser(const std::wstring&, const std::wstring&) override
        {
            return nullptr;
        }
        std::unique_ptr<CProviderAccount> getUserAccount(const std::wstring&) override { return nullptr; }
        UserNames getUserNames() override { return {}; }
        UserAccounts getUserAccounts() override { return {}; }
        UserAccounts getUserAccountsWithEmail(const std::wstring&) override { return {}; }

    private:
        std::wstring m_name;
    };

    explicit OneProviderService(std::wstring name) : m_provider(std::make_shared<Provider>(std::move(name))) {}
    int getAuthenticationType(const std::wstring&) override { return 0; }
    std::wstring getNativeProviderId() override { return L""; }
    std::shared_ptr<IQuillmarAuthentication> findProvider(const std::wstring& id) override
    {
        return id == L"{source}" ? m_provider : nullptr;
    }
    bool saveAuthenticators(const std::wstring&) override { return false; }
    bool loadAuthenticators(const std::wstring&) override { return false; }
    CAuthenticationConfig getAuthenticationList() override { return {}; }
    bool setAuthenticationList(const CAuthenticationConfig&) override { return false; }

private:
    std::shared_ptr<Provider> m_provider;
};

TEST_F(PasswordChangeTest, DirectoryAndSingleSignOnAccountsAreNotChangedHere)
{
    struct Case {
        const wchar_t* provider;
        bool messageExpected;
        const wchar_t* logged; // INFO line, empty when none
    };
    const Case cases[] = {
        {L"Active Directory", true, L"Unable to change password for AD account 'bob' : "},
        {L"LDAP", true, L"Unable to change password for LDAP account 'bob' : "},
        {L"SAML SSO", false, L""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.provider, c.provider + std::wcslen(c.provider)));
        OneProviderService directory(c.provider);
        CPasswordChange::Services services;
        services.authentication = &directory;
        services.users = &users;
        services.groups = &groups;
        services.policy = [this] { return policy; };
        services.saveUsers = [this] {
            saves.fetch_add(1);
            return true;
        };
        logtest::LogCapture capture(L"server", log4cxx::Level::getDebug());

        const auto [changed, message] =
            CPasswordChange(services).changePassword(kName, L"{source}", kOld, kNew, 0);

        EXPECT_FALSE(changed);
        EXPECT_EQ(!message.empty(), c.messageExpected) << std::string(message.begin(), message.end());
        const std::vector<std::wstring> infos = capture.texts(log4cxx::Level::INFO_INT);
        if (*c.logged == L'\0') {
            EXPECT_TRUE(infos.empty());
        } else {
            ASSERT_EQ(infos.size(), 1U);
            EXPECT_EQ(infos[0].rfind(c.logged, 0), 0U) << std::string(infos[0].begin(), infos[0].end());
        }
        // The native account of the same name is untouched.
        EXPECT_TRUE(stored(kName).getPassword().isEqual(std::wstring(kOld)));
        EXPECT_EQ(saves.load(), 0);
    }
}

TEST_F(PasswordChangeTest, AFailedSaveIsAFailureWithTheNewPasswordInMemory)
{
    saveSucceeds = false;
    const auto [changed, message] = run(kOld, kNew);
    EXPECT_FALSE(changed);
    EXPECT_EQ(message, L"");
    EXPECT_EQ(saves.load(), 1);
    EXPECT_TRUE(stored(kName).getPassword().isEqual(std::wstring(kNew)));
}

TEST_F(PasswordChangeTest, TwoChangesOfOneAccountAtOnceBothTakeEffect)
{
    const std::wstring targets[] = {L"First-Passw0rd!", L"Other-Passw0rd!"};
    const CPassword original = stored(kName).getPassword();
    std::vector<std::thread> threads;
    std::atomic<int> succeeded{0};
    for (const std::wstring& target : targets)
        threads.emplace_back([&, target] {
            if (std::get<0>(change().changePassword(kName, L"", L"", target, PasswordChangeOption::adminPasswordReset)))
                succeeded.fetch_add(1);
        });
    for (std::thread& thread : threads)
        thread.join();

    ASSERT_EQ(succeeded.load(), 2);
    const CUserAccount after = stored(kName);
    const std::vector<CPassword> history = after.getPasswordHistory(false);
    // One change came after the other: the later one's history holds the
    // earlier one's password, then the original.
    ASSERT_EQ(history.size(), 2U);
    EXPECT_EQ(history[1], original);
    const bool firstLast = after.getPassword().isEqual(targets[0]);
    EXPECT_TRUE(firstLast || after.getPassword().isEqual(targets[1]));
    EXPECT_TRUE(history[0].isEqual(firstLast ? targets[1] : targets[0]));
}

} // namespace

namespace {

// The server object's own entry points over its real stores and users file.
class ServerPasswordChangeTest : public testsupport::StateDirTest {
protected:
    static void SetUpTestSuite() { ASSERT_TRUE(CSSLUtils::initializeCrypto(L"/nonexistent-quillmar-folder")); }

    std::filesystem::path appFolder() const { return std::filesystem::path(stateDir()) / "app"; }
    std::filesystem::path dataFolder() const { return std::filesystem::path(stateDir()) / "data"; }
};

TEST_F(ServerPasswordChangeTest, TheServerStoresTheChangeInItsUsersFile)
{
    std::filesystem::create_directories(appFolder() / "data" / "text");
    std::filesystem::create_directories(dataFolder());
    std::ofstream(appFolder() / "data" / "text" / "security_questions.csv") << "What was your first car?\n";
    CServer server;
    ASSERT_TRUE(server.initialize(appFolder().wstring(), dataFolder().wstring(), nullptr).first);
    // What the start loads, without opening listeners: the authentication
    // sources (the defaults: the native one) and the account files (none
    // yet: empty ones are made).
    server.getAuthenticationService().loadAuthenticators((dataFolder() / "authentication.xml").wstring());
    server.loadAccountsAndBlockList();

    CUserAccount user;
    user.name = kName;
    CPassword password;
    password.setPassword(kOld, CPassword::PBKDF2_HMAC_SHA256, 5000);
    user.setPassword(password, false, true);
    ASSERT_TRUE(server.getUsersService()->addUser(user, false));

    // A session's change goes to the native account.
    IServerNetServices& sessions = server;
    std::wstring message;
    ASSERT_TRUE(sessions.changePassword(kName, kOld, kNew, false, true, false, message)) << message;
    EXPECT_EQ(message, L"");

    // An administrator's reset through the full form, forcing a change at
    // the next login.
    const auto [reset, resetMessage] =
        server.changePassword(kName, L"", L"", L"Third-Passw0rd!",
                              PasswordChangeOption::adminPasswordReset |
                                  PasswordChangeOption::requireUserChangePassword);
    ASSERT_TRUE(reset) << resetMessage;
    // The server's own policy refuses the current password, also to an
    // administrator.
    const auto [again, againMessage] = server.changePassword(kName, L"", L"", L"Third-Passw0rd!",
                                                             PasswordChangeOption::adminPasswordReset);
    EXPECT_FALSE(again);
    EXPECT_EQ(againMessage, server.getPasswordPolicy().getDescription());

    // What the users file holds.
    UserMap fromFile;
    ASSERT_EQ(accountfiles::readUsers(dataFolder().wstring(), server.getUsersFilePath(), fromFile, 20).status,
              AccountFileRead::Loaded);
    const auto found = fromFile.find(kName);
    ASSERT_NE(found, fromFile.end());
    const CUserAccount& saved = found->second;
    EXPECT_NE(saved.getPassword().type, CPassword::plain);
    EXPECT_TRUE(saved.getPassword().isEqual(std::wstring(L"Third-Passw0rd!")));
    EXPECT_TRUE(saved.requirePasswordChange);
    const std::vector<CPassword> history = saved.getPasswordHistory(false);
    ASSERT_EQ(history.size(), 2U);
    EXPECT_TRUE(history[0].isEqual(std::wstring(kNew)));
    EXPECT_TRUE(history[1].isEqual(std::wstring(kOld)));
    // The file never holds a password in the clear.
    std::ifstream in(std::filesystem::path(server.getUsersFilePath()));
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    for (const char* secret : {"Old-Passw0rd-1", "New-Passw0rd-2", "Third-Passw0rd!"})
        EXPECT_EQ(text.find(secret), std::string::npos) << secret;
}

} // namespace
