#include "Server/ClientAuthentication.h"

#include "Server/IAuthenticationService.h"
#include "Server/IConfigurationService.h"
#include "Server/IQuillmarAuthenticator.h"
#include "Server/UserDisabledCheck.h"
#include "ServerAPI/AuthProviderNames.h"
#include "ServerAPI/UsersService.h"
#include "shared/Authentication/AuthenticatedSession.h"
#include "shared/Authentication/IQuillmarAuthentication.h"
#include "shared/Authentication/ISessionListener.h"
#include "shared/Authentication/ProviderAccount.h"
#include "shared/Authentication/QuillmarLoginResult.h"
#include "shared/Common/Loggers.h"
#include "shared/Common/StringUtil.h"
#include "shared/Common/Utility.h"
#include "shared/Common/xlogger.h"
#include "shared/Net/IPAddress.h"
#include "shared/Net/ListenerTypes.h"
#include "shared/Security/CertSubject.h"

#include <ctime>
#include <sstream>

namespace {

constexpr std::int64_t kSecondsPerDay = 86400;

const wchar_t kKeyChangeDaysEnable[] = L"policy.passwords.requireChangeDays.enable";
const wchar_t kKeyChangeDaysValue[] = L"policy.passwords.requireChangeDays.value";
const wchar_t kKeyChangeDaysFtp[] = L"policy.passwords.requireChangeDays.ftp.enable";
const wchar_t kKeyChangeDaysSftp[] = L"policy.passwords.requireChangeDays.sftp.enable";
const wchar_t kKeyChangeDaysHttp[] = L"policy.passwords.requireChangeDays.http.enable";

const log4cxx::LoggerPtr& tokenLogger()
{
    static const log4cxx::LoggerPtr logger = log4cxx::XLogger::getLogger(L"server.tokenauth");
    return logger;
}

// Whether the address is on the account's allowed list; an empty list
// admits every address.
bool isAddressAllowed(const IpAccessList& allowed, const CIPAddress& address)
{
    if (allowed.empty())
        return true;
    for (const CIpAccessEntry& entry : allowed) {
        if (entry.matches(address))
            return true;
    }
    return false;
}

// Whether the account needs a second factor for this protocol.
bool isSecondFactorRequired(const CEffectiveUserAccount& account, ProtocolType protocol)
{
    const CMultiFactorAuthenticationSettings mfa = account.getAuthenticationSettings().mfa;
    switch (protocol) {
    case PROTOCOL_FTP:
    case PROTOCOL_FTPS:
        return mfa.requiredFTP;
    case PROTOCOL_SFTP:
        return mfa.MFAPolicySSH == kMfaPolicyRequired;
    default:
        return mfa.required;
    }
}

} // namespace

void CClientAuthentication::setServices(IConfigurationService* configuration, IQuillmarAuthenticator* authenticator,
                                        IAuthenticationService* authenticationService,
                                        ISessionListener* loginTracker, IUsersService* users)
{
    m_configuration = configuration;
    m_authenticator = authenticator;
    m_authenticationService = authenticationService;
    m_loginTracker = loginTracker;
    m_users = users;
}

void CClientAuthentication::applyTlsOptionFlags(std::uint32_t optionFlags)
{
    const std::uint32_t both = kTlsVerifyClientCertificate | kTlsMatchCommonNameToUser;
    m_verifyCertificateName.store((optionFlags & both) == both);
}

int CClientAuthentication::getAuthenticationType(const std::wstring& providerId)
{
    if (m_authenticator == nullptr)
        return AuthenticationTypeNone;
    const auto provider = providerId.empty() ? m_authenticator->findProviderByName(kNativeProviderName)
                                             : m_authenticator->findProviderById(providerId);
    if (!provider)
        return AuthenticationTypeNone;
    const std::wstring name = provider->getName();
    if (name == kNativeProviderName)
        return AuthenticationTypeNative;
    if (name == kActiveDirectoryProviderName)
        return AuthenticationTypeActiveDirectory;
    if (name == kLdapProviderName)
        return AuthenticationTypeLdap;
    return AuthenticationTypeNone;
}

std::unique_ptr<CProviderAccount> CClientAuthentication::findUserAccount(const std::wstring& userName)
{
    return m_authenticator->findUserAccount(userName);
}

bool CClientAuthentication::getSshAuthenticationMethod(const std::wstring& userName, int& method)
{
    if (userName.empty())
        return false;
    const std::unique_ptr<CProviderAccount> found = m_authenticator->findUserAccount(userName);
    if (!found || !found->account)
        return false;
    CEffectiveUserAccount account;
    if (!account.setAccount(*found->account, found->groups, AuthenticationTypeNone))
        return false;
    method = static_cast<int>(account.getSshAuthentication().method);
    return true;
}

CUserAuthenticationResult CClientAuthentication::authenticateUser(const wchar_t* userName, const wchar_t* password,
                                                                  const CIPAddress& address, ProtocolType protocol)
{
    const log4cxx::LoggerPtr& logger = loggers::user();
    CUserAuthenticationResult result;
    if (userName == nullptr || password == nullptr) {
        XLOG_ERROR(logger, L"The username or password was NULL");
        return result;
    }
    const std::wstring user(userName);

    const std::shared_ptr<CQuillmarLoginResult> login = m_authenticator->loginUserPassword(user, password);
    if (!login) {
        XLOG_ERROR(logger, L"Authenticator returned a NULL result");
        return result;
    }
    if (!login->loginResult) {
        XLOG_ERROR(logger, L"The authenticator login result was NULL");
        return result;
    }
    const ILoginResult& loginResult = *login->loginResult;
    AuthLoginResultCode code = loginResult.getCode();
    result.authenticatorId = loginResult.getAuthenticatorId();

    // A provider may accept the password while demanding a change; that
    // login goes on through the account rules.
    if (!loginResult.succeeded() && code != AuthLoginPasswordChangeRequired) {
        XLOG_DEBUG(logger, L"User password authentication for " << user << L" was not successful");
        result.code = code;
        return result;
    }
    if (!login->account) {
        XLOG_ERROR(logger, L"Unable to get account for user '" << user << L"'");
        return result;
    }

    const int type = m_authenticationService->getAuthenticationType(result.authenticatorId);
    CEffectiveUserAccount account;
    if (!account.setAccount(*login->account, login->groups, type)) {
        XLOG_ERROR(logger, L"Unable to retrieve permissions for user '" << user << L"'");
        return result;
    }

    std::wstring message;
    std::tie(message, code) = checkLoginRestrictions(code, account, address, protocol);
    result.account = account;
    if (!isPasswordAccepted(code)) {
        XLOG_ERROR(logger, message);
        result.code = code;
        return result;
    }

    // From here on the rules have counted a session; a failure gives it back.
    const std::shared_ptr<CAuthenticatedSession> session = openAccountSession(logger, loginResult, account.name);
    if (!session)
        return result;
    if (!message.empty())
        XLOG_WARN(logger, message);

    result.loginId = CUtility::createGuidStringNoBraces();
    fillPathTranslator(account, result.pathTranslator);
    XLOG_CONNECT(logger, loginResult.getMessage());
    // Passwords are never logged, whatever "policy.passwords.logAnonymousPasswords" says.

    result.code = code;
    result.session = session;
    return result;
}

CUserAuthenticationResult CClientAuthentication::authenticateUserToken(const std::wstring& token,
                                                                       const CIPAddress& address,
                                                                       ProtocolType protocol)
{
    const log4cxx::LoggerPtr& logger = tokenLogger();
    CUserAuthenticationResult result;

    const std::shared_ptr<CQuillmarLoginResult> login = m_authenticator->loginQuillmarUser(token);
    if (!login || !login->loginResult) {
        XLOG_ERROR(logger, L"Authenticator returned a NULL result");
        return result;
    }
    const ILoginResult& loginResult = *login->loginResult;
    result.authenticatorId = loginResult.getAuthenticatorId();
    if (!loginResult.succeeded()) {
        XLOG_DEBUG(logger, L"Token authentication failed");
        result.code = loginResult.getCode();
        return result;
    }
    if (!login->account) {
        XLOG_ERROR(logger, L"Token authentication did not resolve to a user account");
        return result;
    }

    const std::wstring name = login->account->name;
    const int type = m_authenticationService->getAuthenticationType(result.authenticatorId);
    CEffectiveUserAccount account;
    if (!account.setAccount(*login->account, login->groups, type)) {
        XLOG_ERROR(logger, L"Unable to retrieve permissions for user '" << name << L"'");
        return result;
    }
    result.account = account;

    const auto [disabledText, disabledCode] = checkUserDisabled(account);
    if (disabledCode != AuthLoginOk) {
        XLOG_ERROR(logger, L"User '" << name << L"' failed validation for token authentication: " << disabledText);
        result.code = disabledCode;
        return result;
    }

    // Only a plain acceptance lets a token login through.
    const auto [message, code] = checkLoginRestrictions(AuthLoginOk, account, address, protocol, false);
    if (code != AuthLoginOk) {
        XLOG_ERROR(logger, message);
        result.code = code;
        return result;
    }

    const std::shared_ptr<CAuthenticatedSession> session = openAccountSession(logger, loginResult, account.name);
    if (!session)
        return result;
    result.loginId = CUtility::createGuidStringNoBraces();
    fillPathTranslator(account, result.pathTranslator);
    XLOG_CONNECT(logger, loginResult.getMessage());

    result.code = AuthLoginOk;
    result.session = session;
    return result;
}

bool CClientAuthentication::authenticateCertificate(const wchar_t* userName, const CCertSubject* subject)
{
    if (!m_verifyCertificateName.load())
        return true;
    const log4cxx::LoggerPtr& logger = loggers::user();
    if (subject == nullptr) {
        XLOG_ERROR(logger, L"Certificate verification failed: No client certificate for common name check");
        return false;
    }
    if (userName == nullptr) {
        XLOG_ERROR(logger, L"Certificate verification failed: No username specified");
        return false;
    }
    if (!subject->commonName.empty() && equalsIgnoreCase(subject->commonName, userName))
        return true;
    XLOG_ERROR(logger, L"Certificate verification failed: Common name and user name do not match");
    return false;
}

CClientAuthentication::Verdict CClientAuthentication::checkLoginRestrictions(AuthLoginResultCode code,
                                                                             const CEffectiveUserAccount& account,
                                                                             const CIPAddress& address,
                                                                             ProtocolType protocol,
                                                                             bool acceptPending)
{
    std::wostringstream message;
    const std::wstring& user = account.name;
    const int sshMethod = static_cast<int>(account.getSshAuthentication().method);
    const bool publicKeyOnlyOverSftp =
        sshMethod == static_cast<int>(SshAuthMethod::publicKey) && protocol == PROTOCOL_SFTP;
    const std::uint32_t protocolBits = static_cast<std::uint32_t>(protocol);

    if ((static_cast<std::uint32_t>(account.protocols()) & protocolBits) != protocolBits) {
        message << L"User " << user << L" is not authorized to login using " << getListenerTypeName(protocolBits);
        return {message.str(), AuthLoginProtocolNotAllowed};
    }
    if (!isAddressAllowed(account.getIpAccessList(), address)) {
        message << L"User " << user << L" is not authorized to login from IP " << address.toString();
        return {message.str(), AuthLoginAddressNotAllowed};
    }

    const bool anonymous = account.isAnonymous();
    const bool mayChange = account.isAllowPasswordChange();
    if (!anonymous && account.requirePasswordChange && !publicKeyOnlyOverSftp) {
        if (mayChange) {
            message << L"Password must be changed for user '" << user << L"'";
            code = AuthLoginPasswordChangeRequired;
        } else {
            message << L"The administrator indicated the password must be changed for user '" << user
                    << L"', but the user has not been granted permission for password changes";
            code = AuthLoginPasswordChangeNotPermitted;
        }
    } else {
        const int days = getPasswordChangeDays();
        if (days > 0 && isPasswordAgeEnforced(protocol, sshMethod) && !anonymous && !account.getPassword().noExpire) {
            const std::int64_t elapsed =
                (static_cast<std::int64_t>(std::time(nullptr)) - account.getPassword().lastChange) / kSecondsPerDay;
            if (elapsed > days) {
                message << L"Password expired for user '" << user << L"'";
                code = mayChange ? AuthLoginPasswordChangeRequired : AuthLoginPasswordChangeNotPermitted;
            }
        }
    }

    if (code != AuthLoginOk && code != AuthLoginPasswordChangeRequired)
        return {message.str(), code};

    if (m_loginTracker != nullptr && !m_loginTracker->onSessionOpen(user, account.maxLoginsAllowed())) {
        message << L"Simultaneous login count exceeded for user '" << user << L"'";
        return {message.str(), AuthLoginTooManySessions};
    }
    if (isSecondFactorRequired(account, protocol))
        code = code == AuthLoginOk ? AuthLoginOkSecondFactorRequired : AuthLoginPasswordChangeAndSecondFactorRequired;

    // A caller that lets only a plain acceptance through refuses this login:
    // the session counted above is given back and the login record stays.
    if (!acceptPending && code != AuthLoginOk) {
        releaseCountedSession(user);
        return {message.str(), code};
    }
    if (m_users != nullptr)
        m_users->recordLogin(user, address);
    return {message.str(), code};
}

int CClientAuthentication::getPasswordChangeDays()
{
    if (m_configuration == nullptr || !m_configuration->getBool(kKeyChangeDaysEnable))
        return 0;
    return m_configuration->getInt(kKeyChangeDaysValue);
}

bool CClientAuthentication::isPasswordAgeEnforced(ProtocolType protocol, int sshMethod)
{
    if (m_configuration == nullptr)
        return false;
    switch (protocol) {
    case PROTOCOL_FTP:
    case PROTOCOL_FTPS:
        return m_configuration->getBool(kKeyChangeDaysFtp);
    case PROTOCOL_SFTP:
        return m_configuration->getBool(kKeyChangeDaysSftp) && sshMethod != static_cast<int>(SshAuthMethod::publicKey);
    case PROTOCOL_HTTP:
    case PROTOCOL_HTTPS:
        return m_configuration->getBool(kKeyChangeDaysHttp);
    default:
        return false;
    }
}

std::shared_ptr<CAuthenticatedSession> CClientAuthentication::openAccountSession(
    const log4cxx::LoggerPtr& logger, const ILoginResult& loginResult, const std::wstring& userName)
{
    const std::shared_ptr<CAuthenticatedSession> session = loginResult.getSession();
    if (!session) {
        XLOG_ERROR(logger, L"Unable to retrieve account session");
        releaseCountedSession(userName);
        return nullptr;
    }
    if (!session->open(m_loginTracker)) {
        XLOG_ERROR(logger, L"Unable to open account session");
        releaseCountedSession(userName);
        return nullptr;
    }
    return session;
}

void CClientAuthentication::releaseCountedSession(const std::wstring& userName)
{
    if (m_loginTracker != nullptr)
        m_loginTracker->onSessionClose(userName);
}

void CClientAuthentication::fillPathTranslator(const CEffectiveUserAccount& account, CPathTranslator& translator)
{
    VirtualDirectoryList directories;
    account.getVirtualDirectories(directories, true);
    translator.directories = std::move(directories);
    translator.isSimpleDirectoryMode = account.isSimpleDirectoryMode();
}
