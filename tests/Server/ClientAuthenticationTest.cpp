#include "tests/Server/ClientAuthenticationTestSupport.h"

#include "Server/IQuillmarAuthenticator.h"
#include "Server/NativeLoginResult.h"
#include "Server/QuillmarSession.h"
#include "shared/Authentication/AuthenticatedSession.h"
#include "shared/Authentication/ProviderAccount.h"
#include "shared/Authentication/QuillmarLoginResult.h"
#include "shared/Net/IpAccessEntry.h"
#include "shared/Security/CertSubject.h"
#include "tests/shared/Common/LogTestAppender.h"

#include <functional>

using authtest::kDay;

namespace {

constexpr int kWarn = log4cxx::Level::WARN_INT;

std::string narrow(const std::wstring& text)
{
    return std::string(text.begin(), text.end());
}

// One login of the table: how the account differs from a plain one, where
// the client comes from and over what, and what must come back.
struct ClientLoginCase {
    const char* label;
    std::function<void(CUserAccount&)> adjust;
    const wchar_t* address;
    ProtocolType protocol;
    AuthLoginResultCode code;
    int level;            // level of the rule's line; 0 for none
    const wchar_t* text;  // the rule's line
};

} // namespace

class ClientAuthenticationTest : public authtest::LoginPipelineTest {
protected:
    // Runs each case against a fresh "alice" and checks code, session, log
    // line and login record.
    void runCases(const std::vector<ClientLoginCase>& cases)
    {
        for (const ClientLoginCase& c : cases) {
            SCOPED_TRACE(c.label);
            CUserAccount alice = makeUser(L"alice", L"Secret-1");
            if (c.adjust)
                c.adjust(alice);
            addUser(alice);

            logtest::LogCapture capture(L"server.user", log4cxx::Level::getAll());
            CUserAuthenticationResult result =
                authentication.authenticateUser(L"alice", L"Secret-1", CIPAddress(c.address), c.protocol);
            EXPECT_EQ(result.code, c.code);

            const bool accepted = isPasswordAccepted(c.code);
            EXPECT_EQ(result.session != nullptr, accepted);
            EXPECT_EQ(result.loginId.size(), accepted ? 36u : 0u);
            EXPECT_EQ(result.pathTranslator.directories.empty(), !accepted);
            EXPECT_EQ(tracker.getSessionCount(L"alice"), accepted ? 1 : 0);
            // Only a login that went through leaves a login record.
            const CUserAccount after = stored(L"alice");
            EXPECT_EQ(after.lastLogin != 0, accepted);
            EXPECT_EQ(after.getLastLoginIP(), accepted ? std::wstring(c.address) : std::wstring());
            if (c.level != 0) {
                EXPECT_EQ(capture.texts(c.level), std::vector<std::wstring>{c.text});
            } else {
                EXPECT_TRUE(capture.texts(log4cxx::Level::ERROR_INT).empty() && capture.texts(kWarn).empty());
            }

            result.session.reset(); // closes the session: the count goes down again
            EXPECT_EQ(tracker.getSessionCount(L"alice"), 0);
        }
    }
};

TEST_F(ClientAuthenticationTest, PasswordLoginsThroughTheService)
{
    addUser(makeUser(L"alice", L"Secret-1"));
    CUserAccount off = makeUser(L"bob", L"Secret-2");
    off.isDisabled.value = true;
    addUser(off);

    struct Case {
        const wchar_t* user;
        const wchar_t* password;
        AuthLoginResultCode code;
    };
    const Case cases[] = {
        {L"alice", L"Secret-1", AuthLoginOk},
        {L"ALICE", L"Secret-1", AuthLoginOk},
        {L"  alice\r\n", L"Secret-1", AuthLoginOk},
        {L"alice", L"secret-1", AuthLoginBadPassword},
        {L"carol", L"Secret-1", AuthLoginUnknownUser},
        {L"", L"Secret-1", AuthLoginUnknownUser},
        {L"bob", L"Secret-2", AuthLoginAccountDisabled},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(narrow(c.user) + "/" + narrow(c.password));
        CUserAuthenticationResult result =
            authentication.authenticateUser(c.user, c.password, CIPAddress(L"10.0.0.1"), PROTOCOL_FTP);
        EXPECT_EQ(result.code, c.code);
        EXPECT_EQ(result.session != nullptr, c.code == AuthLoginOk);
        if (c.code == AuthLoginOk) {
            EXPECT_EQ(result.authenticatorId, service.getNativeProviderId());
            EXPECT_EQ(result.account.name, L"alice");
            ASSERT_EQ(result.pathTranslator.directories.size(), 1u);
            EXPECT_EQ(result.pathTranslator.directories[0].path, stateDir() + L"/home");
            EXPECT_EQ(result.pathTranslator.currentDirectory, L"/");
        } else {
            EXPECT_TRUE(result.loginId.empty());
            EXPECT_TRUE(result.pathTranslator.directories.empty());
        }
    }
}

TEST_F(ClientAuthenticationTest, NullCredentialsNeverReachAProvider)
{
    addUser(makeUser(L"alice", L"Secret-1"));
    logtest::LogCapture capture(L"server.user", log4cxx::Level::getAll());
    EXPECT_EQ(authentication.authenticateUser(L"alice", nullptr, CIPAddress(L"10.0.0.1"), PROTOCOL_FTP).code,
              AuthLoginFailed);
    EXPECT_EQ(authentication.authenticateUser(nullptr, L"x", CIPAddress(L"10.0.0.1"), PROTOCOL_FTP).code,
              AuthLoginFailed);
    EXPECT_EQ(capture.texts(log4cxx::Level::ERROR_INT),
              (std::vector<std::wstring>{L"The username or password was NULL", L"The username or password was NULL"}));
    EXPECT_EQ(stored(L"alice").getFailedLoginCount(), 0);
}

TEST_F(ClientAuthenticationTest, WrongPasswordsUpToTheLockOut)
{
    setConfig(L"policy.passwords.failedAttemptLimit.enable", L"true");
    setConfig(L"policy.passwords.failedAttemptLimit.value", L"3");
    service.loadAuthenticators(stateDir() + L"/missing-authentication.xml");
    addUser(makeUser(L"alice", L"Secret-1"));

    for (int attempt = 1; attempt <= 4; ++attempt) {
        SCOPED_TRACE(attempt);
        const auto result = authentication.authenticateUser(L"alice", L"wrong", CIPAddress(L"10.0.0.1"), PROTOCOL_SFTP);
        EXPECT_EQ(result.code, AuthLoginBadPassword);
        EXPECT_EQ(notifier.disabled.size(), attempt < 4 ? 0u : 1u);
    }
    EXPECT_EQ(notifier.disabled, std::vector<std::wstring>{L"alice"});
    EXPECT_TRUE(stored(L"alice").isDisabled.value);
    // The right password no longer helps.
    EXPECT_EQ(authentication.authenticateUser(L"alice", L"Secret-1", CIPAddress(L"10.0.0.1"), PROTOCOL_SFTP).code,
              AuthLoginAccountDisabled);
    EXPECT_EQ(stored(L"alice").lastLogin, 0);
}

TEST_F(ClientAuthenticationTest, AccountRulesInTheirOrder)
{
    const auto ftpOnly = [](CUserAccount& u) { u.protocols.value = AccountProtocol::FTP; };
    const auto range = [](CUserAccount& u) {
        u.ipAllowedList.value = {
            CIpAccessEntry(IpAccessType::Range, CIPAddress(L"10.0.0.1"), CIPAddress(L"10.0.0.9"))};
    };
    const auto single = [](CUserAccount& u) { u.ipAllowedList.value = {CIpAccessEntry(CIPAddress(L"192.0.2.5"))}; };
    const auto mustChange = [](CUserAccount& u) { u.requirePasswordChange = true; };
    const auto mustChangeNoRight = [](CUserAccount& u) {
        u.requirePasswordChange = true;
        u.isAllowPasswordChange.value = false;
    };
    const auto keyOnly = [](CUserAccount& u) {
        u.requirePasswordChange = true;
        u.authenticationSettings.value.ssh.method = SshAuthMethod::publicKey;
    };
    const auto anonymous = [](CUserAccount& u) {
        u.requirePasswordChange = true;
        u.isAnonymous.value = true;
    };
    const auto secondFactorFtp = [](CUserAccount& u) { u.authenticationSettings.value.mfa.requiredFTP = true; };
    const auto secondFactorWeb = [](CUserAccount& u) { u.authenticationSettings.value.mfa.required = true; };
    const auto secondFactorSsh = [](CUserAccount& u) {
        u.authenticationSettings.value.mfa.MFAPolicySSH = kMfaPolicyRequired;
    };
    const auto changeAndSecondFactor = [](CUserAccount& u) {
        u.requirePasswordChange = true;
        u.authenticationSettings.value.mfa.requiredFTP = true;
    };

    runCases({
        {"plain", nullptr, L"10.0.0.1", PROTOCOL_FTP, AuthLoginOk, 0, nullptr},
        {"protocol refused", ftpOnly, L"10.0.0.1", PROTOCOL_SFTP, AuthLoginProtocolNotAllowed, log4cxx::Level::ERROR_INT,
         L"User alice is not authorized to login using SFTP"},
        {"protocol hides address", [&](CUserAccount& u) { ftpOnly(u); range(u); }, L"10.0.0.10", PROTOCOL_SFTP,
         AuthLoginProtocolNotAllowed, log4cxx::Level::ERROR_INT, L"User alice is not authorized to login using SFTP"},
        {"protocol allowed", ftpOnly, L"10.0.0.1", PROTOCOL_FTP, AuthLoginOk, 0, nullptr},
        {"range end", range, L"10.0.0.9", PROTOCOL_FTP, AuthLoginOk, 0, nullptr},
        {"past range", range, L"10.0.0.10", PROTOCOL_FTP, AuthLoginAddressNotAllowed, log4cxx::Level::ERROR_INT,
         L"User alice is not authorized to login from IP 10.0.0.10"},
        {"single address", single, L"192.0.2.5", PROTOCOL_HTTPS, AuthLoginOk, 0, nullptr},
        {"other address", single, L"192.0.2.6", PROTOCOL_HTTPS, AuthLoginAddressNotAllowed, log4cxx::Level::ERROR_INT,
         L"User alice is not authorized to login from IP 192.0.2.6"},
        {"forced change", mustChange, L"10.0.0.1", PROTOCOL_FTP, AuthLoginPasswordChangeRequired, kWarn,
         L"Password must be changed for user 'alice'"},
        {"forced change not permitted", mustChangeNoRight, L"10.0.0.1", PROTOCOL_FTP,
         AuthLoginPasswordChangeNotPermitted, log4cxx::Level::ERROR_INT,
         L"The administrator indicated the password must be changed for user 'alice', but the user has not been "
         L"granted permission for password changes"},
        {"key-only account over SFTP", keyOnly, L"10.0.0.1", PROTOCOL_SFTP, AuthLoginOk, 0, nullptr},
        {"key-only account over FTP", keyOnly, L"10.0.0.1", PROTOCOL_FTP, AuthLoginPasswordChangeRequired, kWarn,
         L"Password must be changed for user 'alice'"},
        {"anonymous", anonymous, L"10.0.0.1", PROTOCOL_FTP, AuthLoginOk, 0, nullptr},
        {"second factor over FTP", secondFactorFtp, L"10.0.0.1", PROTOCOL_FTP, AuthLoginOkSecondFactorRequired, 0,
         nullptr},
        {"FTP flag over HTTP", secondFactorFtp, L"10.0.0.1", PROTOCOL_HTTP, AuthLoginOk, 0, nullptr},
        {"web flag over HTTPS", secondFactorWeb, L"10.0.0.1", PROTOCOL_HTTPS, AuthLoginOkSecondFactorRequired, 0,
         nullptr},
        {"SSH policy over SFTP", secondFactorSsh, L"10.0.0.1", PROTOCOL_SFTP, AuthLoginOkSecondFactorRequired, 0,
         nullptr},
        {"change and second factor", changeAndSecondFactor, L"10.0.0.1", PROTOCOL_FTPS,
         AuthLoginPasswordChangeAndSecondFactorRequired, kWarn, L"Password must be changed for user 'alice'"},
    });
}

TEST_F(ClientAuthenticationTest, PasswordAge)
{
    setConfig(L"policy.passwords.requireChangeDays.enable", L"true");
    setConfig(L"policy.passwords.requireChangeDays.value", L"30");
    setConfig(L"policy.passwords.requireChangeDays.ftp.enable", L"true");
    setConfig(L"policy.passwords.requireChangeDays.sftp.enable", L"true");
    setConfig(L"policy.passwords.requireChangeDays.http.enable", L"false");

    const auto changedAgo = [](std::int64_t seconds) {
        return [seconds](CUserAccount& u) {
            CPassword password = u.getPassword();
            password.lastChange = static_cast<std::int64_t>(std::time(nullptr)) - seconds;
            u.setPassword(password, false, false);
        };
    };
    const auto expired = changedAgo(31 * kDay);
    const std::wstring expiredText = L"Password expired for user 'alice'";

    runCases({
        {"30 days 23 hours", changedAgo(30 * kDay + 23 * 3600), L"10.0.0.1", PROTOCOL_FTP, AuthLoginOk, 0, nullptr},
        {"31 days", expired, L"10.0.0.1", PROTOCOL_FTP, AuthLoginPasswordChangeRequired, kWarn, expiredText.c_str()},
        {"31 days, no right to change",
         [&](CUserAccount& u) {
             expired(u);
             u.isAllowPasswordChange.value = false;
         },
         L"10.0.0.1", PROTOCOL_SFTP, AuthLoginPasswordChangeNotPermitted, log4cxx::Level::ERROR_INT, expiredText.c_str()},
        {"never expires",
         [&](CUserAccount& u) {
             expired(u);
             CPassword password = u.getPassword();
             password.noExpire = true;
             u.setPassword(password, false, false);
         },
         L"10.0.0.1", PROTOCOL_FTP, AuthLoginOk, 0, nullptr},
        {"key-only over SFTP",
         [&](CUserAccount& u) {
             expired(u);
             u.authenticationSettings.value.ssh.method = SshAuthMethod::publicKey;
         },
         L"10.0.0.1", PROTOCOL_SFTP, AuthLoginOk, 0, nullptr},
        {"HTTP not enforced", expired, L"10.0.0.1", PROTOCOL_HTTP, AuthLoginOk, 0, nullptr},
        {"anonymous",
         [&](CUserAccount& u) {
             expired(u);
             u.isAnonymous.value = true;
         },
         L"10.0.0.1", PROTOCOL_FTP, AuthLoginOk, 0, nullptr},
    });

    // An age of 0 days means no expiry at all.
    setConfig(L"policy.passwords.requireChangeDays.value", L"0");
    runCases({{"0 days", changedAgo(3650 * kDay), L"10.0.0.1", PROTOCOL_FTP, AuthLoginOk, 0, nullptr}});
}

TEST_F(ClientAuthenticationTest, SessionLimitRefusalKeepsTheLoginRecord)
{
    CUserAccount alice = makeUser(L"alice", L"Secret-1");
    alice.maxLoginsAllowed.value = 1;
    addUser(alice);

    CUserAuthenticationResult first =
        authentication.authenticateUser(L"alice", L"Secret-1", CIPAddress(L"10.0.0.1"), PROTOCOL_FTP);
    ASSERT_EQ(first.code, AuthLoginOk);
    const CUserAccount afterFirst = stored(L"alice");
    EXPECT_EQ(afterFirst.getLastLoginIP(), L"10.0.0.1");

    logtest::LogCapture capture(L"server.user", log4cxx::Level::getAll());
    CUserAuthenticationResult second =
        authentication.authenticateUser(L"Alice", L"Secret-1", CIPAddress(L"10.0.0.2"), PROTOCOL_SFTP);
    EXPECT_EQ(second.code, AuthLoginTooManySessions);
    EXPECT_EQ(second.session, nullptr);
    EXPECT_EQ(capture.texts(log4cxx::Level::ERROR_INT), std::vector<std::wstring>{L"Simultaneous login count exceeded for user 'alice'"});
    EXPECT_EQ(tracker.getSessionCount(L"alice"), 1);
    const CUserAccount afterSecond = stored(L"alice");
    EXPECT_EQ(afterSecond.getLastLoginIP(), L"10.0.0.1");
    EXPECT_EQ(afterSecond.lastLogin, afterFirst.lastLogin);

    first.session->close();
    EXPECT_EQ(tracker.getSessionCount(L"alice"), 0);
    CUserAuthenticationResult third =
        authentication.authenticateUser(L"alice", L"Secret-1", CIPAddress(L"10.0.0.3"), PROTOCOL_FTP);
    EXPECT_EQ(third.code, AuthLoginOk);
    EXPECT_EQ(stored(L"alice").getLastLoginIP(), L"10.0.0.3");
}

TEST_F(ClientAuthenticationTest, PasswordsAreNeverLogged)
{
    setConfig(L"policy.passwords.logAnonymousPasswords", L"true");
    CUserAccount guest = makeUser(L"guest", L"unused");
    guest.isAnonymous.value = true;
    addUser(guest);

    logtest::LogCapture capture(L"server.user", log4cxx::Level::getAll());
    const auto result =
        authentication.authenticateUser(L"guest", L"me@example.com", CIPAddress(L"10.0.0.1"), PROTOCOL_FTP);
    EXPECT_EQ(result.code, AuthLoginOk);
    EXPECT_FALSE(capture.contains(L"me@example.com"));
}

TEST_F(ClientAuthenticationTest, CertificateNameCheck)
{
    CCertSubject subject;
    subject.commonName = L"Alice";
    CCertSubject unnamed;

    // Not asked for: always true, even without a certificate.
    EXPECT_TRUE(authentication.authenticateCertificate(L"bob", nullptr));
    authentication.applyTlsOptionFlags(CClientAuthentication::kTlsMatchCommonNameToUser);
    EXPECT_FALSE(authentication.getVerifyCertificateName());
    EXPECT_TRUE(authentication.authenticateCertificate(L"bob", &subject));

    authentication.applyTlsOptionFlags(CClientAuthentication::kTlsVerifyClientCertificate |
                                       CClientAuthentication::kTlsMatchCommonNameToUser | 1);
    ASSERT_TRUE(authentication.getVerifyCertificateName());
    logtest::LogCapture capture(L"server.user", log4cxx::Level::getAll());
    EXPECT_TRUE(authentication.authenticateCertificate(L"alice", &subject));
    EXPECT_FALSE(authentication.authenticateCertificate(L"bob", &subject));
    EXPECT_FALSE(authentication.authenticateCertificate(L"", &unnamed));
    EXPECT_FALSE(authentication.authenticateCertificate(L"alice", nullptr));
    EXPECT_FALSE(authentication.authenticateCertificate(nullptr, &subject));
    EXPECT_EQ(capture.texts(log4cxx::Level::ERROR_INT),
              (std::vector<std::wstring>{
                  L"Certificate verification failed: Common name and user name do not match",
                  L"Certificate verification failed: Common name and user name do not match",
                  L"Certificate verification failed: No client certificate for common name check",
                  L"Certificate verification failed: No username specified"}));
}

TEST_F(ClientAuthenticationTest, AuthenticationTypeAndSshMethod)
{
    EXPECT_EQ(authentication.getAuthenticationType(L""), AuthenticationTypeNative);
    EXPECT_EQ(authentication.getAuthenticationType(service.getNativeProviderId()), AuthenticationTypeNative);
    EXPECT_EQ(authentication.getAuthenticationType(L"{no-such-provider}"), AuthenticationTypeNone);

    CUserAccount alice = makeUser(L"alice", L"Secret-1");
    alice.authenticationSettings.value.ssh.method = SshAuthMethod::passwordOrPublicKey;
    addUser(alice);
    int method = -1;
    EXPECT_TRUE(authentication.getSshAuthenticationMethod(L"alice", method));
    EXPECT_EQ(method, 3);
    EXPECT_FALSE(authentication.getSshAuthenticationMethod(L"", method));
    EXPECT_FALSE(authentication.getSshAuthenticationMethod(L"nobody", method));

    CUserAccount orphan = makeUser(L"orphan", L"Secret-1");
    orphan.setGroup(L"no-such-group", false);
    addUser(orphan);
    EXPECT_FALSE(authentication.getSshAuthenticationMethod(L"orphan", method));
}

namespace {

// The server's authenticator, except that a token login answers with the
// stored account "alice" as a single-sign-on provider would.
class TokenAuthenticator : public IQuillmarAuthenticator {
public:
    TokenAuthenticator(IQuillmarAuthenticator& real, IUsersService& users, IGroupsService& groups,
                       std::wstring providerId)
        : m_real(real), m_users(users), m_groups(groups), m_providerId(std::move(providerId))
    {
    }
    std::shared_ptr<IQuillmarAuthentication> findProviderById(const std::wstring& id) override
    {
        return m_real.findProviderById(id);
    }
    std::shared_ptr<IQuillmarAuthentication> findProviderByName(const std::wstring& name) override
    {
        return m_real.findProviderByName(name);
    }
    std::shared_ptr<CQuillmarLoginResult> loginQuillmarUser(const std::wstring& token) override
    {
        if (token != L"good-token")
            return m_real.loginQuillmarUser(token);
        auto answer = std::make_shared<CNativeLoginResult>(AuthLoginOk, L"Token user 'alice' authenticated",
                                                           std::make_shared<CQuillmarSession>(L"alice"), m_providerId);
        auto result = std::make_shared<CQuillmarLoginResult>(std::move(answer), &m_groups);
        auto account = std::make_unique<CUserAccount>();
        m_users.getUser(L"alice", *account);
        result->setUserAccount(std::move(account));
        return result;
    }
    std::shared_ptr<CQuillmarLoginResult> loginUserPassword(const std::wstring& user, const std::wstring& password) override
    {
        return m_real.loginUserPassword(user, password);
    }
    std::unique_ptr<CProviderAccount> findUserAccount(const std::wstring& user) override
    {
        return m_real.findUserAccount(user);
    }

private:
    IQuillmarAuthenticator& m_real;
    IUsersService& m_users;
    IGroupsService& m_groups;
    std::wstring m_providerId;
};

} // namespace

TEST_F(ClientAuthenticationTest, TokenLoginsAcceptOnlyAPlainAcceptance)
{
    TokenAuthenticator tokens(service.getAuthenticator(), users, groups, service.getNativeProviderId());
    authentication.setServices(&configuration, &tokens, &service, &tracker, &users);

    struct Case {
        const char* label;
        std::function<void(CUserAccount&)> adjust;
        const wchar_t* token;
        AuthLoginResultCode code;
        const wchar_t* error; // null: no ERROR line
    };
    const Case cases[] = {
        {"accepted", nullptr, L"good-token", AuthLoginOk, nullptr},
        {"second factor needed", [](CUserAccount& u) { u.authenticationSettings.value.mfa.required = true; },
         L"good-token", AuthLoginOkSecondFactorRequired, L""},
        {"password change needed", [](CUserAccount& u) { u.requirePasswordChange = true; }, L"good-token",
         AuthLoginPasswordChangeRequired, L"Password must be changed for user 'alice'"},
        {"disabled", [](CUserAccount& u) { u.isDisabled.value = true; }, L"good-token", AuthLoginAccountDisabled,
         L"User 'alice' failed validation for token authentication: User 'alice' is disabled"},
        {"refused by the provider", nullptr, L"bad-token", AuthLoginFailed, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        CUserAccount alice = makeUser(L"alice", L"Secret-1");
        if (c.adjust)
            c.adjust(alice);
        addUser(alice);
        logtest::LogCapture capture(L"server.tokenauth", log4cxx::Level::getAll());
        CUserAuthenticationResult result =
            authentication.authenticateUserToken(c.token, CIPAddress(L"10.0.0.1"), PROTOCOL_HTTPS);
        EXPECT_EQ(result.code, c.code);
        EXPECT_EQ(result.session != nullptr, c.code == AuthLoginOk);
        EXPECT_EQ(tracker.getSessionCount(L"alice"), c.code == AuthLoginOk ? 1 : 0);
        EXPECT_EQ(stored(L"alice").lastLogin != 0, c.code == AuthLoginOk);
        if (c.error != nullptr) {
            EXPECT_EQ(capture.texts(log4cxx::Level::ERROR_INT), std::vector<std::wstring>{c.error});
        } else {
            EXPECT_TRUE(capture.texts(log4cxx::Level::ERROR_INT).empty());
        }
    }
}
