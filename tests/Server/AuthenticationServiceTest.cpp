// Logins through the authentication service as the server wires it: the
// native factory registered, the sources loaded, real user and group stores.

#include "Server/AuthenticationService.h"
#include "Server/ClientAuthentication.h"
#include "Server/UserLoginTracker.h"
#include "Server/LocalConfigurationService.h"
#include "Server/NativeAuthFactory.h"
#include "ServerAPI/ActiveDirectoryConfig.h"
#include "ServerAPI/GroupAccount.h"
#include "ServerAPI/Groups.h"
#include "ServerAPI/IAuthenticationFileSerializer.h"
#include "ServerAPI/LdapDirectoryConfig.h"
#include "ServerAPI/Profiles.h"
#include "ServerAPI/QuillmarAuthConfig.h"
#include "shared/Authentication/AuthenticatedSession.h"
#include "shared/Authentication/ILoginResult.h"
#include "shared/Authentication/IQuillmarAuthentication.h"
#include "shared/Authentication/ProviderAccount.h"
#include "shared/Authentication/QuillmarLoginResult.h"
#include "shared/Net/EventNotificationListener.h"
#include "shared/Net/IPAddress.h"
#include "shared/Security/SSLUtils.h"
#include "tests/platform/StateDirFixture.h"

#include <gtest/gtest.h>

#include <chrono>
#include <map>
#include <mutex>
#include <thread>

namespace {

constexpr wchar_t kPassword[] = L"Corr3ct-Horse!";
constexpr wchar_t kAuthFile[] = L"/data/authentication_5.0.xml";

// The system events the server would raise.
class EventSink : public IEventNotificationListener {
public:
    void onUserAccountDisabled(const std::wstring& userName) override
    {
        const std::lock_guard guard(lock);
        disabled.push_back(userName);
    }
    std::mutex lock; // guards disabled
    std::vector<std::wstring> disabled;
};

// The authentication file kept in memory, by path.
class MemoryAuthFile : public IAuthenticationFileSerializer {
public:
    bool serializeXMLFromFile(const std::wstring& path, CAuthenticationConfig& sources) override
    {
        const auto found = files.find(path);
        if (found == files.end())
            return false;
        sources = found->second;
        return true;
    }
    bool serializeXMLToFile(const CAuthenticationConfig& sources, const std::wstring& path) override
    {
        if (failWrites)
            return false;
        files[path] = sources;
        return true;
    }
    std::map<std::wstring, CAuthenticationConfig> files;
    bool failWrites = false;
};

class AuthenticationServiceTest : public testsupport::StateDirTest {
protected:
    static void SetUpTestSuite() { ASSERT_TRUE(CSSLUtils::initializeCrypto(L"/nonexistent-quillmar-folder")); }

    void SetUp() override
    {
        StateDirTest::SetUp();
        m_config.setTypedValues({{L"policy.passwords.failedAttemptLimit.enable", std::wstring(L"TRUE")},
                                 {L"policy.passwords.failedAttemptLimit.value", std::int32_t{3}}});
        std::wstring error;
        CGroupAccount staff;
        staff.name = L"Staff";
        ASSERT_TRUE(m_groups.addGroup(staff, error)) << error;
        CGroupAccount frozen;
        frozen.name = L"Frozen";
        frozen.isDisabled = true;
        ASSERT_TRUE(m_groups.addGroup(frozen, error)) << error;

        addUser(L"alice", L"Staff");
        addUser(L"bob", L"Staff");
        addUser(L"ghost", L"Gone");
        CUserAccount& locked = addUser(L"iceberg", L"Frozen");
        locked.isDisabled.priority = UserPropertyPriority::group;
        ASSERT_TRUE(m_users.addUser(locked, true));
        CUserAccount& anon = addUser(L"anonymous", L"");
        anon.isAnonymous.value = true;
        ASSERT_TRUE(m_users.addUser(anon, true));

        m_service.setConfiguration(&m_config);
        m_service.setGroups(&m_groups);
        m_service.setFileSerializer(&m_file);
        m_service.setAuthenticationFile(kAuthFile);
        m_service.registerFactory(L"Quillmar Native",
                                  std::make_unique<CNativeAuthFactory>(&m_events, &m_users, &m_groups));
    }

    CUserAccount& addUser(const std::wstring& name, const std::wstring& group,
                          std::int32_t format = CPassword::PBKDF2_HMAC_SHA256, std::int32_t iterations = 5000)
    {
        CUserAccount account;
        account.name = name;
        CPassword password;
        password.setPassword(kPassword, format, iterations);
        password.lastChange = 1'600'000'000;
        account.setPassword(password, false, false);
        account.setGroup(group, false);
        EXPECT_TRUE(m_users.addUser(account, true));
        m_made[name] = account;
        return m_made[name];
    }

    std::shared_ptr<CQuillmarLoginResult> login(const std::wstring& name, const std::wstring& password)
    {
        return m_service.getAuthenticator().loginUserPassword(name, password);
    }

    CLocalConfigurationService m_config;
    CGroups m_groups;
    CProfiles m_users;
    EventSink m_events;
    MemoryAuthFile m_file;
    CAuthenticationService m_service;
    std::map<std::wstring, CUserAccount> m_made;
};

struct ServiceLoginCase {
    const wchar_t* user;
    const wchar_t* password;
    AuthLoginResultCode code;
    const wchar_t* message;
    bool session;
};

TEST_F(AuthenticationServiceTest, PasswordLoginsAnswerWithTheProvidersCodesAndTexts)
{
    EXPECT_FALSE(m_service.loadAuthenticators(kAuthFile)); // no file yet: the defaults
    const std::wstring longPassword(256, L'x');
    const std::wstring longestChecked(255, L'x');
    // 128 characters outside the BMP are 256 UTF-16 units: too long as well.
    const std::wstring longInUtf16(128, L'\U0001F600');
    const ServiceLoginCase cases[] = {
        {L"alice", kPassword, AuthLoginOk, L"Native user 'alice' authenticated", true},
        {L" ALICE\r\n", kPassword, AuthLoginOk, L"Native user 'ALICE' authenticated", true},
        {L"alice", L"wrong", AuthLoginBadPassword, L"Incorrect password for user 'alice'", false},
        {L"alice", longPassword.c_str(), AuthLoginBadPassword,
         L"Incorrect password that's too long for processing for user 'alice'", false},
        {L"bob", longestChecked.c_str(), AuthLoginBadPassword, L"Incorrect password for user 'bob'", false},
        {L"bob", longInUtf16.c_str(), AuthLoginBadPassword,
         L"Incorrect password that's too long for processing for user 'bob'", false},
        {L"", kPassword, AuthLoginUnknownUser, L"No user specified", false},
        {L"nobody", kPassword, AuthLoginUnknownUser, L"Unable to find user 'nobody'", false},
        {L"ghost", kPassword, AuthLoginUnknownUser,
         L"User 'ghost' is a member of group 'Gone', but that group does not exist", false},
        {L"iceberg", kPassword, AuthLoginAccountDisabled, L"User 'iceberg' is disabled", false},
        {L"anonymous", L"anything at all", AuthLoginOk, L"Native user 'anonymous' authenticated", true},
    };
    for (const ServiceLoginCase& c : cases) {
        const auto result = login(c.user, c.password);
        ASSERT_TRUE(result) << c.user;
        ASSERT_TRUE(result->loginResult);
        EXPECT_EQ(result->loginResult->getCode(), c.code) << c.user;
        EXPECT_EQ(result->loginResult->getMessage(), c.message) << c.user;
        EXPECT_EQ(result->loginResult->getSession() != nullptr, c.session) << c.user;
        EXPECT_EQ(result->loginResult->getAuthenticatorId(), m_service.getNativeProviderId());
        EXPECT_EQ(result->groups, &m_groups);
        if (c.session) {
            EXPECT_EQ(result->loginResult->getSession()->getUserName(), trimCopy(c.user, L" \r\n"));
        }
    }
    // Two failures so far, under the limit of three: nothing is disabled.
    EXPECT_EQ(m_users.getFailedLoginCount(L"alice"), 2);
    EXPECT_EQ(m_users.getFailedLoginCount(L"bob"), 2);
    EXPECT_EQ(m_users.getFailedLoginCount(L"nobody"), 0);
    EXPECT_TRUE(m_events.disabled.empty());
}

TEST_F(AuthenticationServiceTest, TheFourthWrongPasswordDisablesTheAccountAndRaisesTheEvent)
{
    m_service.loadAuthenticators(kAuthFile);
    for (int attempt = 1; attempt <= 3; ++attempt) {
        const auto result = login(L"alice", L"wrong");
        EXPECT_EQ(result->loginResult->getCode(), AuthLoginBadPassword);
        EXPECT_EQ(result->loginResult->getMessage(), L"Incorrect password for user 'alice'");
        EXPECT_EQ(m_users.getFailedLoginCount(L"alice"), attempt);
    }
    const auto locked = login(L"alice", L"wrong");
    EXPECT_EQ(locked->loginResult->getCode(), AuthLoginBadPassword);
    EXPECT_EQ(locked->loginResult->getMessage(),
              L"Incorrect password for user 'alice' - Account disabled due to password failure policy");
    EXPECT_EQ(m_events.disabled, std::vector<std::wstring>{L"alice"});
    EXPECT_EQ(m_users.getFailedLoginCount(L"alice"), 0); // disabling clears the count

    const auto refused = login(L"alice", kPassword);
    EXPECT_EQ(refused->loginResult->getCode(), AuthLoginAccountDisabled);
    EXPECT_EQ(refused->loginResult->getMessage(), L"User 'alice' is disabled");
    EXPECT_FALSE(refused->loginResult->getSession());
    ASSERT_TRUE(refused->account);
    EXPECT_EQ(refused->account->name, L"alice");
}

TEST_F(AuthenticationServiceTest, WithoutALimitNoAccountIsEverDisabled)
{
    m_config.setTypedValues({{L"policy.passwords.failedAttemptLimit.enable", std::wstring(L"yes")}});
    m_service.loadAuthenticators(kAuthFile);
    for (int attempt = 0; attempt < 8; ++attempt)
        login(L"alice", L"wrong");
    EXPECT_EQ(m_users.getFailedLoginCount(L"alice"), 8);
    EXPECT_TRUE(m_events.disabled.empty());
    EXPECT_EQ(login(L"alice", kPassword)->loginResult->getCode(), AuthLoginOk);
}

TEST_F(AuthenticationServiceTest, AnAgedDigestIsUpgradedOnTheNextLoginKeepingItsChangeTime)
{
    addUser(L"old", L"Staff", CPassword::PBKDF2_HMAC_SHA256, 1000);
    addUser(L"sha1", L"Staff", CPassword::SHA1, 1);
    m_service.loadAuthenticators(kAuthFile);
    for (const wchar_t* name : {L"old", L"sha1"}) {
        ASSERT_EQ(login(name, kPassword)->loginResult->getCode(), AuthLoginOk) << name;
        CUserAccount stored;
        ASSERT_TRUE(m_users.getUser(name, stored));
        EXPECT_EQ(stored.getPassword().type, CPassword::PBKDF2_HMAC_SHA256) << name;
        EXPECT_EQ(stored.getPassword().iterations, 5000) << name;
        EXPECT_EQ(stored.getPassword().lastChange, 1'600'000'000) << name;
        EXPECT_TRUE(stored.checkPassword(kPassword)) << name;
    }
    // An anonymous account's digest is never touched.
    addUser(L"anonymous", L"", CPassword::SHA1, 1);
    CUserAccount anon = m_made[L"anonymous"];
    anon.isAnonymous.value = true;
    ASSERT_TRUE(m_users.addUser(anon, true));
    ASSERT_EQ(login(L"anonymous", L"x")->loginResult->getCode(), AuthLoginOk);
    CUserAccount stored;
    ASSERT_TRUE(m_users.getUser(L"anonymous", stored));
    EXPECT_EQ(stored.getPassword().type, CPassword::SHA1);
}

TEST_F(AuthenticationServiceTest, DefaultsHoldTheNativeSourceEnabledAndTheDirectorySourcesDisabled)
{
    EXPECT_FALSE(m_service.loadAuthenticators(kAuthFile));
    const CAuthenticationConfig list = m_service.getAuthenticationList();
    ASSERT_EQ(list.getAuthenticators().size(), 3u);
    auto record = list.getAuthenticators().begin();
    EXPECT_EQ((*record)->getName(), L"Quillmar Native");
    EXPECT_EQ((*record)->isEnabled(), 1);
    EXPECT_EQ((*++record)->getName(), L"Active Directory");
    EXPECT_EQ((*record)->isEnabled(), 0);
    EXPECT_EQ((*++record)->getName(), L"LDAP");
    EXPECT_EQ(list.listVersion, 1);
    // Only the native source has a factory yet: one provider.
    const auto native = m_service.findProvider(L"");
    ASSERT_TRUE(native);
    EXPECT_EQ(native->getId(), list.getAuthenticators().front()->getId());
    EXPECT_EQ(m_service.getAuthenticationType(native->getId()), 1);
    EXPECT_EQ(m_service.getAuthenticationType(L""), 1);
    EXPECT_EQ(m_service.getAuthenticationType((*record)->getId()), 0);
    EXPECT_FALSE(m_service.findProvider((*record)->getId()));
    EXPECT_TRUE(m_file.files.empty()); // nothing is written back
}

TEST_F(AuthenticationServiceTest, AUserOfADirectorySourceIsRefusedUntilThatProviderExists)
{
    // The sources as an administrator left them: LDAP first and enabled.
    CAuthenticationConfig sources;
    auto ldap = std::make_shared<CLdapDirectoryConfig>();
    ldap->setEnabled(1);
    ldap->setServer(L"ldap.example");
    auto native = std::make_shared<CQuillmarAuthConfig>(1);
    sources.addAuthenticator(ldap);
    sources.addAuthenticator(native);
    sources.getAuthenticationOrder() = {ldap->getId(), native->getId()};
    m_file.files[kAuthFile] = sources;
    ASSERT_TRUE(m_service.loadAuthenticators(kAuthFile));

    const auto result = login(L"jdoe", kPassword);
    ASSERT_TRUE(result);
    EXPECT_EQ(result->loginResult->getCode(), AuthLoginUnknownUser);
    EXPECT_EQ(result->loginResult->getMessage(), L"Unable to find user 'jdoe'");
    EXPECT_FALSE(result->loginResult->getSession());
    EXPECT_EQ(m_service.getAuthenticationType(ldap->getId()), 0);
    EXPECT_EQ(m_service.getNativeProviderId(), native->getId());
    // Native users still log in.
    EXPECT_EQ(login(L"alice", kPassword)->loginResult->getCode(), AuthLoginOk);
    // Single sign-on is refused cleanly.
    const auto token = m_service.getAuthenticator().loginQuillmarUser(L"<Response/>");
    EXPECT_EQ(token->loginResult->getCode(), AuthLoginFailed);
    EXPECT_EQ(token->loginResult->getMessage(), L"SSO authentication is not currently enabled");
}

TEST_F(AuthenticationServiceTest, SettingTheListKeepsPasswordSourcesAndTheirIdsAndWritesTheFile)
{
    m_service.loadAuthenticators(kAuthFile);
    CAuthenticationConfig list = m_service.getAuthenticationList();
    const std::wstring nativeId = list.getAuthenticators().front()->getId();
    list.getAuthenticationOrder() = {L"{NO-SUCH-1}", nativeId, L"{NO-SUCH-2}"};
    ASSERT_TRUE(m_service.setAuthenticationList(list));
    ASSERT_EQ(m_file.files.count(kAuthFile), 1u);
    EXPECT_EQ(m_file.files[kAuthFile].getAuthenticationOrder(), std::list<std::wstring>{nativeId});
    EXPECT_EQ(m_file.files[kAuthFile].getAuthenticators().size(), 3u);
    EXPECT_EQ(m_service.getNativeProviderId(), nativeId);

    // A failed write is reported, and the sources stay in force.
    m_file.failWrites = true;
    list.getAuthenticators().pop_front();
    EXPECT_FALSE(m_service.setAuthenticationList(list));
    EXPECT_EQ(m_service.getNativeProviderId(), L"");
    EXPECT_EQ(m_service.getAuthenticationList().getAuthenticators().size(), 2u);
    EXPECT_FALSE(login(L"alice", kPassword)); // no provider left
    EXPECT_FALSE(m_service.saveAuthenticators(kAuthFile));
}

TEST_F(AuthenticationServiceTest, GroupUsesAndRenamesReachEverySource)
{
    m_service.loadAuthenticators(kAuthFile);
    CAuthenticationConfig list = m_service.getAuthenticationList();
    auto ad = std::dynamic_pointer_cast<CActiveDirectoryConfig>(*std::next(list.getAuthenticators().begin()));
    ASSERT_TRUE(ad);
    ad->setQuillmarGroup(L"Staff");
    auto [free, texts] = m_service.describeGroupUse(L"staff");
    EXPECT_FALSE(free);
    EXPECT_EQ(texts, std::vector<std::wstring>{L"Active Directory Config: '' with Quillmar default group [Staff]"});
    m_service.onGroupRenamed(L"STAFF", L"Team");
    EXPECT_EQ(ad->getQuillmarGroup(), L"Team");
    EXPECT_TRUE(m_service.describeGroupUse(L"Staff").first);
}

TEST_F(AuthenticationServiceTest, ConcurrentLoginsAndRebuildsCountFailuresExactly)
{
    m_config.setTypedValues({{L"policy.passwords.failedAttemptLimit.enable", std::wstring(L"false")}});
    m_service.loadAuthenticators(kAuthFile);
    std::vector<std::thread> threads;
    std::atomic<int> accepted{0};
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&] {
            for (int i = 0; i < 10; ++i) {
                if (auto result = login(L"alice", i % 2 ? L"wrong" : kPassword);
                    result && result->loginResult->succeeded())
                    ++accepted;
            }
        });
    }
    threads.emplace_back([&] {
        for (int i = 0; i < 10; ++i)
            m_service.setAuthenticationList(m_service.getAuthenticationList());
    });
    for (auto& thread : threads)
        thread.join();
    EXPECT_EQ(accepted.load(), 20);
    EXPECT_EQ(m_users.getFailedLoginCount(L"alice"), 20);
}

TEST_F(AuthenticationServiceTest, SessionsRefuseAgedPasswordsAndFlagSecondFactorsThroughTheService)
{
    m_config.setTypedValues({{L"policy.passwords.requireChangeDays.enable", std::wstring(L"true")},
                             {L"policy.passwords.requireChangeDays.value", std::int32_t{30}},
                             {L"policy.passwords.requireChangeDays.ftp.enable", std::wstring(L"true")}});
    const std::int64_t now =
        std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count();
    CUserAccount fresh = addUser(L"fresh", L"Staff");
    CPassword password = fresh.getPassword();
    password.lastChange = now - 86400;
    fresh.setPassword(password, false, false);
    ASSERT_TRUE(m_users.addUser(fresh, true));
    CUserAccount aged = addUser(L"aged", L"Staff"); // changed in 2020
    aged.isAllowPasswordChange.value = false;
    ASSERT_TRUE(m_users.addUser(aged, true));
    addUser(L"agedcanchange", L"Staff");
    CUserAccount secondFactor = fresh;
    secondFactor.name = L"twofactor";
    secondFactor.authenticationSettings.value.mfa.requiredFTP = true;
    ASSERT_TRUE(m_users.addUser(secondFactor, true));
    m_service.loadAuthenticators(kAuthFile);

    CUserLoginTracker tracker;
    CClientAuthentication client;
    client.setServices(&m_config, &m_service.getAuthenticator(), &m_service, &tracker, &m_users);
    const CIPAddress address(L"192.0.2.10");
    const ServiceLoginCase cases[] = {
        {L"fresh", kPassword, AuthLoginOk, nullptr, true},
        {L"agedcanchange", kPassword, AuthLoginPasswordChangeRequired, nullptr, true},
        {L"aged", kPassword, AuthLoginPasswordChangeNotPermitted, nullptr, false},
        {L"twofactor", kPassword, AuthLoginOkSecondFactorRequired, nullptr, true},
        {L"twofactor", L"wrong", AuthLoginBadPassword, nullptr, false},
    };
    for (const ServiceLoginCase& c : cases) {
        const CUserAuthenticationResult result = client.authenticateUser(c.user, c.password, address, PROTOCOL_FTP);
        EXPECT_EQ(result.code, c.code) << c.user;
        EXPECT_EQ(result.session != nullptr, c.session) << c.user;
        EXPECT_EQ(result.authenticatorId, m_service.getNativeProviderId()) << c.user;
    }
    // A refused login leaves no session counted.
    EXPECT_EQ(tracker.getSessionCount(L"aged"), 0);
}

} // namespace
