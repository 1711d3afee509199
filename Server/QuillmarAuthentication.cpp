#include "Server/QuillmarAuthentication.h"

#include "Server/NativeLoginResult.h"
#include "Server/QuillmarSession.h"
#include "Server/UserDisabledCheck.h"
#include "ServerAPI/AuthProviderNames.h"
#include "ServerAPI/EffectiveUserAccount.h"
#include "ServerAPI/GroupsService.h"
#include "ServerAPI/UsersService.h"
#include "ServerAPI/UserAccount.h"
#include "shared/Authentication/ProviderAccount.h"
#include "shared/Authentication/QuillmarLoginResult.h"
#include "shared/Common/CharConvert.h"
#include "shared/Common/xlogger.h"
#include "shared/Net/EventNotificationListener.h"

namespace {

log4cxx::LoggerPtr authLogger()
{
    return log4cxx::XLogger::getLogger(L"server.user.authentication");
}

} // namespace

CQuillmarAuthentication::CQuillmarAuthentication(std::wstring id, IEventNotificationListener* notifier,
                                                 IUsersService* users, IGroupsService* groups)
    : m_notifier(notifier), m_users(users), m_groups(groups), m_id(std::move(id))
{
}

std::wstring CQuillmarAuthentication::getName() const
{
    return kNativeProviderName;
}

void CQuillmarAuthentication::setStorageFormat(std::int32_t format, std::int32_t iterations)
{
    m_storageFormat = format;
    m_storageIterations = iterations;
}

bool CQuillmarAuthentication::userExists(const std::wstring& userName)
{
    return m_users->userExists(userName);
}

bool CQuillmarAuthentication::isGroupInUse(const std::wstring& groupName)
{
    return m_users->isGroupInUse(groupName);
}

void CQuillmarAuthentication::countFailure(const std::wstring& userName, std::wostringstream& message)
{
    const unsigned count = m_users->incrementFailedLogins(userName);
    const int limit = m_failedAttemptLimit.load();
    if (limit <= 0 || count <= static_cast<unsigned>(limit))
        return;
    m_users->disableAfterFailedLogins(userName);
    if (m_notifier)
        m_notifier->onUserAccountDisabled(userName);
    message << L" - Account disabled due to password failure policy";
}

void CQuillmarAuthentication::upgradeStoredDigest(CUserAccount& account, const std::wstring& password)
{
    const CPassword& stored = account.getPassword();
    if (stored.type == m_storageFormat && stored.iterations >= m_storageIterations)
        return;
    // setPassword keeps the change time and the never-expires flag.
    CPassword upgraded = stored;
    upgraded.setPassword(password, m_storageFormat, m_storageIterations);
    account.setPassword(upgraded, false, false);
    m_users->addUser(account, true);
}

AuthLoginResultCode CQuillmarAuthentication::checkPassword(const std::wstring& userName, const std::wstring& password,
                                                           CUserAccount& account, std::wostringstream& message)
{
    if (userName.empty()) {
        message << L"No user specified";
        return AuthLoginUnknownUser;
    }
    if (convert::WideToUtf16(password).size() > kMaxPasswordLength) {
        message << L"Incorrect password that's too long for processing for user '" << userName << L"'";
        countFailure(userName, message);
        return AuthLoginBadPassword;
    }
    if (!m_users->getUser(userName, account)) {
        message << L"Unable to find user '" << userName << L"'";
        return AuthLoginUnknownUser;
    }
    CEffectiveUserAccount effective;
    // {}: the native provider names no login source.
    if (!effective.setAccount(account, m_groups, {})) {
        message << L"User '" << userName << L"' is a member of group '" << account.getGroupName()
                << L"', but that group does not exist";
        return AuthLoginUnknownUser;
    }
    if (effective.isAnonymous())
        return AuthLoginOk;
    if (!account.checkPassword(password.c_str())) {
        message << L"Incorrect password for user '" << userName << L"'";
        countFailure(userName, message);
        return AuthLoginBadPassword;
    }
    upgradeStoredDigest(account, password);
    return AuthLoginOk;
}

bool CQuillmarAuthentication::validatePassword(const std::wstring& userName, const std::wstring& password,
                                               std::wstring& message)
{
    CUserAccount account;
    std::wostringstream text;
    const AuthLoginResultCode code = checkPassword(userName, password, account, text);
    message = text.str();
    return code == AuthLoginOk;
}

std::shared_ptr<ILoginResult> CQuillmarAuthentication::loginUser(const std::wstring& userName,
                                                                 const std::wstring& password)
{
    return quillmarLoginUser(userName, password)->loginResult;
}

std::shared_ptr<CQuillmarLoginResult> CQuillmarAuthentication::quillmarLoginUser(const std::wstring& userName,
                                                                                 const std::wstring& password)
{
    auto account = std::make_unique<CUserAccount>();
    std::wostringstream message;
    AuthLoginResultCode code = checkPassword(userName, password, *account, message);
    std::shared_ptr<CAuthenticatedSession> session;
    if (code == AuthLoginOk) {
        CEffectiveUserAccount effective;
        if (!effective.setAccount(*account, m_groups, {})) {
            message << L"Unable to retrieve user account";
            code = AuthLoginFailed;
        } else if (auto [disabledText, disabledCode] = checkUserDisabled(effective); disabledCode != AuthLoginOk) {
            message << disabledText;
            code = disabledCode;
        } else {
            // The session carries the name as the client sent it.
            session = std::make_shared<CQuillmarSession>(userName);
            message << L"Native user '" << userName << L"' authenticated";
        }
    }
    auto result = std::make_shared<CNativeLoginResult>(code, message.str(), session, m_id);
    if (!result->succeeded()) {
        const auto logger = authLogger();
        if (log4cxx::XLogger::isConnectEnabled(logger))
            XLOG_CONNECT(logger, L"Could not authenticate Native user '" << userName << L"' : " << result->getMessage());
    }
    auto answer = std::make_shared<CQuillmarLoginResult>(std::move(result), m_groups);
    answer->setUserAccount(std::move(account));
    return answer;
}

std::unique_ptr<CProviderAccount> CQuillmarAuthentication::getUserAccount(const std::wstring& userName)
{
    auto account = std::make_unique<CUserAccount>();
    if (!m_users->getUser(userName, *account))
        account.reset();
    return std::make_unique<CProviderAccount>(std::move(account), m_groups, m_id);
}

IQuillmarAuthentication::UserNames CQuillmarAuthentication::getUserNames()
{
    return {m_users->getUserNames(), std::nullopt};
}

IQuillmarAuthentication::UserAccounts CQuillmarAuthentication::getUserAccounts()
{
    return {m_users->getUsers(), std::nullopt};
}

IQuillmarAuthentication::UserAccounts CQuillmarAuthentication::getUserAccountsWithEmail(const std::wstring& email)
{
    std::vector<CUserAccount> matching;
    for (auto& account : m_users->getUsers()) {
        if (account.email == email)
            matching.push_back(std::move(account));
    }
    return {std::move(matching), std::nullopt};
}
