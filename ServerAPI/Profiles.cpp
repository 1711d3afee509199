#include "ServerAPI/Profiles.h"

#include "ServerAPI/AccountNameRules.h"
#include "ServerAPI/EffectiveUserAccount.h"
#include "ServerAPI/KeyFileMigration.h"
#include "shared/Common/Loggers.h"
#include "shared/Common/TimeValue.h"
#include "shared/Common/xlogger.h"
#include "shared/File/FileAttributes.h"
#include "shared/File/VirtualPath.h"
#include "shared/Net/IPAddress.h"

#include <ctime>
#include <mutex>
#include <utility>

namespace {

constexpr wchar_t kUserNoun[] = L"username";
constexpr wchar_t kUserKeyKind[] = L"users";
constexpr std::int64_t kSecondsPerDay = 86400;

void disableAsUser(CUserAccount& user) {
    user.isDisabled.value = true;
    user.isDisabled.priority = UserPropertyPriority::user;
}

// Days left before the password expires, truncated toward zero.
std::int64_t daysBeforeExpiry(const CUserAccount& user, std::int32_t expiryDays, std::int64_t time) {
    const std::int64_t expires = user.getPassword().lastChange + expiryDays * kSecondsPerDay;
    return (expires - time) / kSecondsPerDay;
}

} // namespace

std::optional<std::wstring> validateUserName(const std::wstring& name) { return validateAccountName(name, kUserNoun); }

std::wstring getUserPublicKeyDirectory(const std::wstring& dataFolder, const std::wstring& userName) {
    return getAccountPublicKeyDirectory(dataFolder, kUserKeyKind, userName);
}

CProfiles::CProfiles(ChangeCallback onChange) : m_onChange(std::move(onChange)) {}

CProfiles& CProfiles::operator=(const CProfiles& other) {
    if (this == &other)
        return *this;
    UserMap copy = other.getUserMap();
    replaceUsers(std::move(copy));
    return *this;
}

bool CProfiles::save(const std::wstring&, std::wstring&) { return false; }

bool CProfiles::load(const std::wstring&, std::wstring&) { return false; }

std::vector<CUserAccount> CProfiles::getUsers() const {
    const std::shared_lock guard(m_lock);
    std::vector<CUserAccount> users;
    users.reserve(m_users.size());
    for (const auto& entry : m_users)
        users.push_back(entry.second);
    return users;
}

std::vector<std::wstring> CProfiles::getUserNames() const {
    const std::shared_lock guard(m_lock);
    std::vector<std::wstring> names;
    names.reserve(m_users.size());
    for (const auto& entry : m_users)
        names.push_back(entry.first);
    return names;
}

std::set<std::wstring> CProfiles::getUserNameSet() const {
    const std::shared_lock guard(m_lock);
    std::set<std::wstring> names;
    for (const auto& entry : m_users)
        names.insert(entry.first);
    return names;
}

UserMap CProfiles::getUserMap() const {
    const std::shared_lock guard(m_lock);
    return m_users;
}

bool CProfiles::addUser(const CUserAccount& user, bool replaceExisting) {
    std::wstring ignored;
    return insertUser(user, ignored, replaceExisting);
}

bool CProfiles::insertUser(const CUserAccount& user, std::wstring& errorText, bool replaceExisting) {
    const std::wstring key = user.name;
    if (key.empty()) {
        errorText = L"The username cannot be empty";
        return false;
    }

    std::optional<CUserAccount> previous;
    {
        const std::unique_lock guard(m_lock);
        const auto found = m_users.find(key);
        if (found == m_users.end()) {
            if (std::optional<std::wstring> message = validateUserName(key)) {
                errorText = std::move(*message);
                return false;
            }
            CUserAccount& stored = m_users.emplace(key, user).first->second;
            if (stored.getCreateDate() == 0)
                stored.setCreateDate(unixTimeNow());
            return true;
        }
        if (!replaceExisting) {
            errorText = L"A user account with that name already exists";
            return false;
        }

        CUserAccount& stored = found->second;
        previous = stored;
        const std::int64_t oldCreateDate = stored.getCreateDate();
        const std::int64_t oldLastLogin = stored.lastLogin;
        const std::wstring oldAddress = stored.getLastLoginIpText();
        stored = user;
        // A replacing value without dates keeps the stored ones.
        if (stored.getCreateDate() <= 0 && oldCreateDate > 0)
            stored.setCreateDate(oldCreateDate);
        if (stored.lastLogin <= 0 && oldLastLogin > 0) {
            stored.lastLogin = oldLastLogin;
            stored.setLastLoginIP(oldAddress);
        }
    }
    if (m_onChange)
        m_onChange(*previous, user);
    return true;
}

bool CProfiles::getUser(const std::wstring& name, CUserAccount& out) const {
    const std::shared_lock guard(m_lock);
    const auto found = m_users.find(name);
    if (found == m_users.end())
        return false;
    out = found->second;
    return true;
}

bool CProfiles::userExists(const std::wstring& name) const {
    const std::shared_lock guard(m_lock);
    return m_users.find(name) != m_users.end();
}

bool CProfiles::checkUserPassword(const wchar_t* name, const wchar_t* password, CUserAccount& out) const {
    if (name == nullptr || !getUser(name, out))
        return false;
    // The slow check runs on the copy, outside the lock.
    return out.checkPassword(password);
}

bool CProfiles::isGroupInUse(const std::wstring& groupName) const {
    const std::shared_lock guard(m_lock);
    for (const auto& entry : m_users)
        if (equalsIgnoreCase(entry.second.getGroupName(), groupName))
            return true;
    return false;
}

bool CProfiles::disableAfterFailedLogins(const std::wstring& name) {
    std::optional<CUserAccount> before;
    std::optional<CUserAccount> after;
    {
        const std::unique_lock guard(m_lock);
        const auto found = m_users.find(name);
        if (found == m_users.end())
            return false;
        CUserAccount& stored = found->second;
        before = stored;
        disableAsUser(stored);
        stored.resetFailedLogins();
        after = stored;
    }
    if (m_onChange)
        m_onChange(*before, after);
    return true;
}

std::uint32_t CProfiles::incrementFailedLogins(const std::wstring& name) {
    const std::unique_lock guard(m_lock);
    const auto found = m_users.find(name);
    if (found == m_users.end())
        return 0;
    return static_cast<std::uint32_t>(found->second.incrementFailedLogins());
}

void CProfiles::recordLogin(const std::wstring& name, const CIPAddress& address) {
    const std::wstring addressText = address.toString();
    const std::unique_lock guard(m_lock);
    const auto found = m_users.find(name);
    if (found == m_users.end())
        return;
    CUserAccount& stored = found->second;
    stored.resetFailedLogins();
    stored.lastLogin = unixTimeNow();
    stored.setLastLoginIP(addressText);
}

std::int32_t CProfiles::getFailedLoginCount(const std::wstring& name) const {
    const std::shared_lock guard(m_lock);
    const auto found = m_users.find(name);
    return found == m_users.end() ? 0 : found->second.getFailedLoginCount();
}

std::int64_t CProfiles::getLastFailedLoginTime(const std::wstring& name) const {
    const std::shared_lock guard(m_lock);
    const auto found = m_users.find(name);
    return found == m_users.end() ? 0 : found->second.getLastFailedLoginTime();
}

std::vector<DisabledCheckResult> CProfiles::checkForDisabledTimeout(std::int64_t time, std::int32_t inactivityDays,
                                                                    std::int32_t expiryDays, std::int32_t warningDays,
                                                                    IGroupsService* groups) {
    std::vector<DisabledCheckResult> changed;
    // Lock order: this store's lock, then (inside getGroup) the group
    // store's; the group store never calls this one while it holds its own.
    const std::unique_lock guard(m_lock);
    for (auto& [key, stored] : m_users) {
        CEffectiveUserAccount effective;
        if (!effective.setAccount(stored, groups, AuthenticationTypeNone))
            continue; // the user's group is missing
        const bool disabled = effective.isDisabled();

        int source = 0;
        const std::int64_t disableAfter = effective.disableAfterTime(source);
        if (source == 0 && disableAfter > 0 && disableAfter < time && !disabled) {
            disableAsUser(stored);
            XLOG_SYSTEM(loggers::server(), L"Disable after time reached for user '" << stored.name << L"'");
            changed.emplace_back(DisabledCheckStatus::DisabledAfterTime, stored);
        }

        if (inactivityDays > 0) {
            const std::int64_t since = stored.lastLogin > 0 ? stored.lastLogin : stored.getCreateDate();
            if (since > 0 && since + inactivityDays * kSecondsPerDay < time && !disabled) {
                disableAsUser(stored);
                XLOG_SYSTEM(loggers::server(), L"Disabling user '" << stored.name << L"' because they exceeded "
                                                                << inactivityDays << L" day last login threshold");
                changed.emplace_back(DisabledCheckStatus::DisabledForInactivity, stored);
            }
        }

        // An expiry of 0 days is no expiry policy: nobody is warned.
        if (expiryDays <= 0 || stored.getPassword().noExpire || stored.getNotifiedExpiringPassword() || disabled ||
            effective.isAnonymous())
            continue;
        const bool keyOnlySftp = effective.getSshAuthentication().method == SshAuthMethod::publicKey &&
                                 effective.protocols() == AccountProtocol::SFTP;
        if (keyOnlySftp)
            continue;
        if (daysBeforeExpiry(stored, expiryDays, time) <= warningDays) {
            stored.setNotifiedExpiringPassword(true);
            changed.emplace_back(DisabledCheckStatus::PasswordExpiring, stored);
        }
    }
    return changed;
}

PublicKeyMigrationList CProfiles::migratePublicKeyFiles(const std::wstring& dataFolder) {
    PublicKeyMigrationList migrated;
    const std::unique_lock guard(m_lock);
    for (auto& [key, stored] : m_users) {
        UserProperty<AccountAuthenticationSettings> settings = stored.authenticationSettings;
        std::wstring& keyPath = settings.value.ssh.keyPath;
        if (keyPath.empty() || settings.value.ssh.keySource != SshKeySource::FilePath || !fileExists(keyPath))
            continue;
        std::wstring folder;
        const std::wstring fileName = splitFileNameFromPath(keyPath, folder);
        if (fileName.empty())
            continue;

        const std::wstring target =
            copyKeyFileIntoFolder(keyPath, getUserPublicKeyDirectory(dataFolder, stored.name), fileName);
        stored.setAuthenticationSettings(settings);
        migrated.push_back(PublicKeyMigration{stored.name, fileName, target});
    }
    return migrated;
}

bool CProfiles::deleteUser(const std::wstring& name) {
    std::optional<CUserAccount> removed;
    {
        const std::unique_lock guard(m_lock);
        auto node = m_users.extract(name);
        if (node.empty())
            return false;
        removed = std::move(node.mapped());
    }
    if (m_onChange)
        m_onChange(*removed, std::nullopt);
    return true;
}

bool CProfiles::renameUser(const std::wstring& oldName, const std::wstring& newName, std::wstring& errorText) {
    const std::unique_lock guard(m_lock);
    const auto found = m_users.find(oldName);
    if (found == m_users.end()) {
        errorText = L"Unable to find user '" + oldName + L"'";
        return false;
    }
    // An account under the empty name could never log in or be named again.
    if (newName.empty()) {
        errorText = L"The username cannot be empty";
        return false;
    }
    if (std::optional<std::wstring> message = validateUserName(newName)) {
        errorText = std::move(*message);
        return false;
    }
    if (m_users.find(newName) != m_users.end()) {
        errorText = L"A user named '" + newName + L"' already exists";
        return false;
    }
    CUserAccount renamed = found->second;
    renamed.name = newName;
    if (!m_users.emplace(newName, std::move(renamed)).second) {
        errorText = L"User insert for '" + newName + L"' failed";
        return false;
    }
    m_users.erase(found);
    return true;
}

bool CProfiles::renameGroupInUsers(const std::wstring& oldGroupName, const std::wstring& newGroupName) {
    bool changed = false;
    const std::unique_lock guard(m_lock);
    for (auto& [key, user] : m_users) {
        if (equalsIgnoreCase(user.getGroupName(), oldGroupName)) {
            user.setGroup(newGroupName, true, std::nullopt);
            changed = true;
        }
        std::vector<std::optional<std::wstring>> sources;
        for (const auto& [groupName, source] : user.getSecondaryGroups())
            if (equalsIgnoreCase(groupName, oldGroupName))
                sources.push_back(source);
        if (sources.empty())
            continue;
        user.removeSecondaryGroup(oldGroupName);
        for (std::optional<std::wstring>& source : sources)
            user.addSecondaryGroup(newGroupName, std::move(source));
        changed = true;
    }
    return changed;
}

std::vector<std::wstring> CProfiles::getUsersInGroup(const std::wstring& groupName) const {
    const std::shared_lock guard(m_lock);
    std::vector<std::wstring> names;
    for (const auto& [key, user] : m_users)
        if (user.isMemberOfGroup(groupName, true))
            names.push_back(key);
    return names;
}

bool CProfiles::getUserGroupName(const std::wstring& name, std::wstring& groupName) const {
    const std::shared_lock guard(m_lock);
    const auto found = m_users.find(name);
    if (found == m_users.end())
        return false;
    groupName = found->second.getGroupName();
    return true;
}

std::vector<std::wstring> CProfiles::getUserNamesByEmail(const std::wstring& email) const {
    const std::shared_lock guard(m_lock);
    std::vector<std::wstring> names;
    for (const auto& [key, user] : m_users)
        if (user.email == email)
            names.push_back(key);
    return names;
}

void CProfiles::replaceUsers(UserMap users) {
    const std::unique_lock guard(m_lock);
    m_users = std::move(users);
}

void CProfiles::clearUsers() {
    const std::unique_lock guard(m_lock);
    m_users.clear();
}
