// The server's account operations for the administration tools: copies of
// the stores, users and groups added, deleted and renamed, virtual
// directories added and removed, name lists and single-account look-ups.
// Every operation runs on the caller's thread; the user and group stores
// take their own locks, so a check and the change after it are two steps.

#include "Server/Server.h"

#include "Server/AdminOperationRules.h"
#include "Server/PasswordChange.h"
#include "ServerAPI/EffectiveUserAccount.h"
#include "shared/Authentication/IQuillmarAuthentication.h"
#include "shared/Authentication/ProviderAccount.h"
#include "shared/Common/Loggers.h"
#include "shared/Common/xlogger.h"
#include "shared/File/Directories.h"
#include "shared/File/DirectoryTree.h"
#include "shared/File/FileAttributes.h"
#include "shared/Net/ConnectedUser.h"
#include "shared/Security/PasswordPolicyCheck.h"

#include <string>
#include <vector>

namespace {

// The account as it is stored: a plain-text password hashed afresh in the
// policy's form (never in the clear), its last change and no-expiry flag
// kept.
CUserAccount withHashedPassword(const CUserAccount& user, const CPasswordPolicy& policy,
                                const std::wstring& clearText)
{
    CPassword hashed = user.getPassword();
    const auto [format, iterations] = passwordStorageFor(policy);
    hashed.setPassword(clearText, format, iterations);
    CUserAccount stored = user;
    stored.setPassword(hashed, false, false);
    return stored;
}

// The plain text of a password stored as such.
std::wstring clearTextOf(const CPassword& password)
{
    std::wstring text;
    password.getStoredValue(text);
    return text;
}

} // namespace

bool CServer::getProfiles(CProfiles& users)
{
    if (m_users)
        users = *m_users;
    return true;
}

bool CServer::getGroups(CGroups& groups)
{
    if (m_groups)
        groups = *m_groups;
    return true;
}

bool CServer::addUser(const CUserAccount& user, std::wstring& message, bool replace, bool saveToDisk,
                      bool createNonExistentDirectories)
{
    if (!m_users || !m_groups)
        return false;
    const std::wstring& groupName = user.getGroupName();
    if (!groupName.empty() && !m_groups->groupExists(groupName)) {
        message += adminrules::missingGroupsMessage(user.name, {groupName});
        return false;
    }

    bool inserted = false;
    if (user.getPassword().type != CPassword::plain) {
        inserted = m_users->insertUser(user, message, replace);
    } else {
        const CPasswordPolicy policy = getPasswordPolicy();
        const std::wstring clearText = clearTextOf(user.getPassword());
        if (!isPasswordAllowed(policy, clearText, user.getPasswordHistory(false))) {
            message = policy.getDescription();
            return false;
        }
        inserted = m_users->insertUser(withHashedPassword(user, policy, clearText), message, replace);
    }
    if (!inserted)
        return false;

    if (createNonExistentDirectories)
        createUserFolders(user);
    if (!saveToDisk)
        return true;
    std::wstring ignored;
    return saveUserAccounts(m_usersFile, ignored, false);
}

void CServer::createUserFolders(const CUserAccount& user)
{
    CEffectiveUserAccount effective;
    effective.setAccount(user, m_groups.get(), 0);
    VirtualDirectoryList directories;
    effective.getVirtualDirectories(directories, false);
    for (const CVirtualDirectory& directory : directories) {
        if (directory.isGroupDirectory || directory.path.empty() || fileExists(directory.path))
            continue;
        std::wstring error;
        if (!createDirectoryPath(directory.path, error))
            XLOG_ERROR(loggers::server(), L"Unable to create folder " << directory.path << L" for user account '"
                                                                      << user.name
                                                                      << L"' during add user operation : " << error);
    }
}

bool CServer::addGroup(const CGroupAccount& group, std::wstring& message, bool saveToDisk)
{
    if (!m_groups || !m_groups->addGroup(group, message))
        return false;
    if (!saveToDisk)
        return true;
    std::wstring ignored;
    return saveGroupAccounts(m_groupsFile, ignored, false);
}

bool CServer::deleteUser(const std::wstring& userName)
{
    if (!m_users || !m_users->deleteUser(userName))
        return false;
    m_customSettings.deleteUserSettings(m_authenticationService.getNativeProviderId(), userName);
    std::wstring ignored;
    return saveUserAccounts(m_usersFile, ignored, false);
}

bool CServer::deleteGroup(const std::wstring& groupName, std::wstring& message)
{
    if (!m_users || !m_groups)
        return false;
    const std::vector<std::wstring> members = m_users->getUsersInGroup(groupName);
    if (!members.empty()) {
        message = adminrules::groupMembersMessage(members);
        return false;
    }
    const auto [unused, mappings] = m_authenticationService.describeGroupUse(groupName);
    if (!unused) {
        message = adminrules::groupMappingsMessage(mappings);
        return false;
    }
    if (!m_groups->deleteGroup(groupName))
        return false;
    std::wstring ignored;
    return saveGroupAccounts(m_groupsFile, ignored, false);
}

bool CServer::addDirectoryToUser(const std::wstring& userName, const CRootDir& directory, bool createDirectory,
                                 std::wstring& message, bool refuseExisting)
{
    if (userName.empty() || !m_users)
        return false;
    if (std::optional<std::wstring> refusal = adminrules::checkNewVirtualDirectory(directory.name, directory.path)) {
        message = std::move(*refusal);
        return false;
    }
    CUserAccount user;
    if (!m_users->getUser(userName, user)) {
        message = L"Unable to find account '" + userName + L"'";
        return false;
    }
    if (!addDirectoryTo(user, directory, refuseExisting, message))
        return false;
    std::wstring ignored;
    if (!m_users->insertUser(user, ignored, true)) {
        message = L"Unable to update profile with new virtual directory";
        return false;
    }
    if (createDirectory)
        createDirectoryPath(directory.path, message);
    saveUserAccounts(m_usersFile, ignored, false);
    return true;
}

bool CServer::addDirectoryToGroup(const std::wstring& groupName, const CRootDir& directory, bool createDirectory,
                                  std::wstring& message, bool refuseExisting)
{
    if (groupName.empty() || !m_groups)
        return false;
    if (std::optional<std::wstring> refusal = adminrules::checkNewVirtualDirectory(directory.name, directory.path)) {
        message = std::move(*refusal);
        return false;
    }
    CGroupAccount group;
    if (!m_groups->getGroup(groupName, group)) {
        message = L"Unable to find group '" + groupName + L"'";
        return false;
    }
    if (!addDirectoryTo(group, directory, refuseExisting, message))
        return false;
    std::wstring ignored;
    if (!m_groups->addGroup(group, ignored)) {
        message = L"Unable to update group with new virtual directory";
        return false;
    }
    if (createDirectory)
        createDirectoryPath(directory.path, message);
    saveGroupAccounts(m_groupsFile, ignored, false);
    return true;
}

template <typename Account>
bool CServer::addDirectoryTo(Account& account, const CRootDir& directory, bool refuseExisting, std::wstring& message)
{
    const DirectoryAddMode mode = refuseExisting ? DirectoryAddMode::keepExisting : DirectoryAddMode::replaceExisting;
    if (account.addVirtualDirectory(directory, mode))
        return true;
    message = L"A virtual directory with the same name already exists";
    return false;
}

template <typename Account, typename Store>
bool CServer::removeDirectoryFrom(Account& account, const std::wstring& directoryName, bool deleteDirectoryOnDisk,
                                  std::wstring& message, Store store)
{
    CRootDir found;
    if (!account.getVirtualDirectory(directoryName, found)) {
        message = L"Unable to find a virtual directory with that name";
        return false;
    }
    if (!account.removeVirtualDirectory(directoryName)) {
        message = L"Unable to delete a virtual directory with that name";
        return false;
    }
    bool result = store(account, message);
    // The tree removal never follows a symbolic link below the folder.
    if (result && deleteDirectoryOnDisk && !found.path.empty())
        result = deleteDirectoryTree(found.path, message);
    return result;
}

bool CServer::deleteDirectoryFromUser(const std::wstring& userName, const std::wstring& directoryName,
                                      bool deleteDirectoryOnDisk, std::wstring& message)
{
    if (std::optional<std::wstring> refusal =
            adminrules::checkDirectoryRemoval(userName, directoryName, L"No user name specified")) {
        message = std::move(*refusal);
        return false;
    }
    CUserAccount user;
    if (!m_users || !m_users->getUser(userName, user)) {
        message = L"Unable to find user account";
        return false;
    }
    const bool result = removeDirectoryFrom(user, directoryName, deleteDirectoryOnDisk, message,
                                            [this](const CUserAccount& changed, std::wstring& text) {
                                                return m_users->insertUser(changed, text, true);
                                            });
    std::wstring ignored;
    saveUserAccounts(m_usersFile, ignored, false);
    return result;
}

bool CServer::deleteDirectoryFromGroup(const std::wstring& groupName, const std::wstring& directoryName,
                                       bool deleteDirectoryOnDisk, std::wstring& message)
{
    if (std::optional<std::wstring> refusal =
            adminrules::checkDirectoryRemoval(groupName, directoryName, L"No group name specified")) {
        message = std::move(*refusal);
        return false;
    }
    CGroupAccount group;
    if (!m_groups || !m_groups->getGroup(groupName, group)) {
        message = L"Unable to find group account";
        return false;
    }
    const bool result = removeDirectoryFrom(group, directoryName, deleteDirectoryOnDisk, message,
                                            [this](const CGroupAccount& changed, std::wstring& text) {
                                                return m_groups->addGroup(changed, text);
                                            });
    std::wstring ignored;
    saveGroupAccounts(m_groupsFile, ignored, false);
    return result;
}

bool CServer::getUserList(std::vector<std::wstring>& names)
{
    names = m_users ? m_users->getUserNames() : std::vector<std::wstring>{};
    return true;
}

bool CServer::getGroupList(std::vector<std::wstring>& names)
{
    names = m_groups ? m_groups->getGroupNames() : std::vector<std::wstring>{};
    return true;
}

bool CServer::getConnectedUserList(std::vector<CConnectedUser>& sessions)
{
    sessions.clear();
    return m_connectionManager.getConnectionList(sessions);
}

IServer::UserInformation CServer::getUserInformation(const std::wstring& userName,
                                                     const std::wstring& authenticationSourceId)
{
    const std::shared_ptr<IQuillmarAuthentication> source = m_authenticationService.findProvider(authenticationSourceId);
    if (!source)
        return {false, CUserAccount(), L"An unexpected error occurred trying to retrieve user information"};
    const std::unique_ptr<CProviderAccount> answer = source->getUserAccount(userName);
    if (!answer)
        return {false, CUserAccount(), L"Unable to find user"};
    if (!answer->account)
        return {false, CUserAccount(), L"Unable to retrieve user"};
    return {true, *answer->account, std::wstring()};
}

bool CServer::getGroupInformation(const std::wstring& groupName, CGroupAccount& group)
{
    return m_groups && m_groups->getGroup(groupName, group);
}

bool CServer::renameUser(const std::wstring& oldName, const std::wstring& newName, std::wstring& message)
{
    return m_users && m_users->renameUser(oldName, newName, message);
}

bool CServer::renameGroup(const std::wstring& oldName, const std::wstring& newName, std::wstring& message)
{
    if (!m_users || !m_groups || !m_groups->renameGroup(oldName, newName, message))
        return false;
    m_users->renameGroupInUsers(oldName, newName);
    m_authenticationService.onGroupRenamed(oldName, newName);
    m_ssoManager.onGroupRenamed(oldName, newName);
    return true;
}
