#include "Server/NativeLoginResult.h"
#include "Server/QuillmarAuthenticator.h"
#include "ServerAPI/UserAccount.h"
#include "shared/Authentication/IQuillmarAuthentication.h"
#include "shared/Authentication/ProviderAccount.h"
#include "shared/Authentication/QuillmarLoginResult.h"

#include <gtest/gtest.h>

#include <optional>
#include <vector>

namespace {

// A provider that answers every login with one fixed code and records the
// names it was asked about.
class ScriptedProvider : public IQuillmarAuthentication {
public:
    ScriptedProvider(std::wstring id, std::wstring name, std::optional<AuthLoginResultCode> code, bool enabled = true,
                     bool knowsUser = false)
        : m_id(std::move(id)), m_name(std::move(name)), m_code(code), m_enabled(enabled), m_knowsUser(knowsUser)
    {
    }

    bool isEnabled() const override { return m_enabled; }
    std::wstring getId() const override { return m_id; }
    std::wstring getName() const override { return m_name; }
    bool isGroupInUse(const std::wstring&) override { return false; }
    std::shared_ptr<CQuillmarLoginResult> quillmarLoginUser(const std::wstring& userName,
                                                            const std::wstring& password) override
    {
        askedNames.push_back(userName);
        askedPasswords.push_back(password);
        if (!m_code)
            return {};
        auto result = std::make_shared<CNativeLoginResult>(*m_code, m_id, nullptr, m_id);
        return std::make_shared<CQuillmarLoginResult>(std::move(result), nullptr);
    }
    std::unique_ptr<CProviderAccount> getUserAccount(const std::wstring& userName) override
    {
        askedNames.push_back(userName);
        std::unique_ptr<CUserAccount> account;
        if (m_knowsUser) {
            account = std::make_unique<CUserAccount>();
            account->name = userName;
        }
        return std::make_unique<CProviderAccount>(std::move(account), nullptr, m_id);
    }
    UserNames getUserNames() override { return {}; }
    UserAccounts getUserAccounts() override { return {}; }
    UserAccounts getUserAccountsWithEmail(const std::wstring&) override { return {}; }

    std::vector<std::wstring> askedNames;
    std::vector<std::wstring> askedPasswords;

private:
    std::wstring m_id;
    std::wstring m_name;
    std::optional<AuthLoginResultCode> m_code;
    bool m_enabled;
    bool m_knowsUser;
};

struct WalkCase {
    const char* what;
    AuthLoginResultCode first;
    AuthLoginResultCode second;
    bool stopIfUserExists;
    const wchar_t* answeredBy;
    bool secondAsked;
};

class AuthenticatorWalkTest : public ::testing::TestWithParam<WalkCase> {};

TEST_P(AuthenticatorWalkTest, StopsByTheFixedRules)
{
    const WalkCase& c = GetParam();
    CQuillmarAuthenticator authenticator;
    auto a = std::make_shared<ScriptedProvider>(L"A", L"Quillmar Native", c.first);
    auto b = std::make_shared<ScriptedProvider>(L"B", L"LDAP", c.second);
    authenticator.addProvider(a);
    authenticator.addProvider(b);
    authenticator.setStopProcessingIfUserExists(c.stopIfUserExists);

    const auto result = authenticator.loginUserPassword(L"alice", L"pw");
    ASSERT_TRUE(result);
    ASSERT_TRUE(result->loginResult);
    EXPECT_EQ(result->loginResult->getAuthenticatorId(), c.answeredBy) << c.what;
    EXPECT_EQ(b->askedNames.size(), c.secondAsked ? 1u : 0u) << c.what;
}

INSTANTIATE_TEST_SUITE_P(
    Codes, AuthenticatorWalkTest,
    ::testing::Values(
        WalkCase{"bad password then success, flag off", AuthLoginBadPassword, AuthLoginOk, false, L"B", true},
        WalkCase{"bad password stops with the flag on", AuthLoginBadPassword, AuthLoginOk, true, L"A", false},
        WalkCase{"disabled stops with the flag on", AuthLoginAccountDisabled, AuthLoginOk, true, L"A", false},
        WalkCase{"disabled goes on with the flag off", AuthLoginAccountDisabled, AuthLoginOk, false, L"B", true},
        WalkCase{"unknown twice: the last answer", AuthLoginUnknownUser, AuthLoginUnknownUser, true, L"B", true},
        WalkCase{"success stops", AuthLoginOk, AuthLoginBadPassword, false, L"A", false},
        WalkCase{"change required stops", AuthLoginPasswordChangeRequired, AuthLoginOk, false, L"A", false},
        WalkCase{"change not permitted stops", AuthLoginPasswordChangeNotPermitted, AuthLoginOk, false, L"A",
                 false}));

TEST(AuthenticatorTest, TrimsTheNameButNotThePasswordAndSkipsDisabledProviders)
{
    CQuillmarAuthenticator authenticator;
    auto off = std::make_shared<ScriptedProvider>(L"off", L"LDAP", AuthLoginOk, false);
    auto on = std::make_shared<ScriptedProvider>(L"on", L"Quillmar Native", AuthLoginBadPassword);
    authenticator.addProvider(off);
    authenticator.addProvider(on);

    authenticator.loginUserPassword(L"  alice\r\n", L" secret\r\n");
    authenticator.loginUserPassword(L" \t ", L"x");
    EXPECT_TRUE(off->askedNames.empty());
    EXPECT_EQ(on->askedNames, (std::vector<std::wstring>{L"alice", L""}));
    EXPECT_EQ(on->askedPasswords.front(), L" secret\r\n");
    // A disabled provider is still found by id.
    EXPECT_EQ(authenticator.findProviderById(L"off"), off);
}

TEST(AuthenticatorTest, NoEnabledProviderOrAnEmptyLastAnswerGivesNothing)
{
    CQuillmarAuthenticator authenticator;
    EXPECT_FALSE(authenticator.loginUserPassword(L"alice", L"pw"));
    EXPECT_FALSE(authenticator.findUserAccount(L"alice"));

    authenticator.addProvider(std::make_shared<ScriptedProvider>(L"A", L"LDAP", AuthLoginBadPassword));
    authenticator.addProvider(std::make_shared<ScriptedProvider>(L"B", L"SAML SSO", std::nullopt));
    EXPECT_FALSE(authenticator.loginUserPassword(L"alice", L"pw"));

    authenticator.clearProviders();
    EXPECT_FALSE(authenticator.loginUserPassword(L"alice", L"pw"));
}

TEST(AuthenticatorTest, LookupStopsAtTheFirstProviderThatKnowsTheUser)
{
    CQuillmarAuthenticator authenticator;
    auto stranger = std::make_shared<ScriptedProvider>(L"A", L"Quillmar Native", AuthLoginOk, true, false);
    auto knower = std::make_shared<ScriptedProvider>(L"B", L"LDAP", AuthLoginOk, true, true);
    auto last = std::make_shared<ScriptedProvider>(L"C", L"Active Directory", AuthLoginOk, true, true);
    authenticator.addProvider(stranger);
    authenticator.addProvider(knower);
    authenticator.addProvider(last);

    const auto found = authenticator.findUserAccount(L" bob ");
    ASSERT_TRUE(found);
    ASSERT_TRUE(found->account);
    EXPECT_EQ(found->account->name, L"bob");
    EXPECT_EQ(found->authenticatorId, L"B");
    EXPECT_TRUE(last->askedNames.empty());
}

TEST(AuthenticatorTest, FindsProvidersByExactIdAndName)
{
    CQuillmarAuthenticator authenticator;
    auto native = std::make_shared<ScriptedProvider>(L"{ID-1}", L"Quillmar Native", AuthLoginOk);
    authenticator.addProvider(native);
    EXPECT_EQ(authenticator.findProviderByName(L"Quillmar Native"), native);
    EXPECT_FALSE(authenticator.findProviderByName(L"quillmar native"));
    EXPECT_EQ(authenticator.findProviderById(L"{ID-1}"), native);
    EXPECT_FALSE(authenticator.findProviderById(L"{id-1}"));
    EXPECT_FALSE(authenticator.findProviderById(L"{ID-1"));
}

TEST(AuthenticatorTest, TokenLoginIsRefusedWithoutSingleSignOn)
{
    CQuillmarAuthenticator authenticator;
    const auto result = authenticator.loginQuillmarUser(L"token");
    ASSERT_TRUE(result);
    ASSERT_TRUE(result->loginResult);
    EXPECT_EQ(result->loginResult->getCode(), AuthLoginFailed);
    EXPECT_EQ(result->loginResult->getMessage(), L"SSO authentication is not currently enabled");
    EXPECT_FALSE(result->loginResult->getSession());
    EXPECT_FALSE(result->account);
}

} // namespace
