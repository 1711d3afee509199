#include "ServerAPI/Groups.h"

#include "ServerAPI/AccountNameRules.h"
#include "ServerAPI/AccountXmlMapping.h"
#include "ServerAPI/KeyFileMigration.h"
#include "shared/Common/Loggers.h"
#include "shared/Common/xlogger.h"
#include "shared/File/FileAttributes.h"
#include "shared/File/PathParts.h"

#include <mutex>
#include <utility>

namespace {

constexpr wchar_t kGroupNoun[] = L"group name";

bool isExistingFile(const std::wstring& path) { return fileExists(path) && !isDirectory(path); }

} // namespace

std::optional<std::wstring> validateGroupName(const std::wstring& name) { return validateAccountName(name, kGroupNoun); }

std::wstring getGroupPublicKeyDirectory(const std::wstring& dataFolder, const std::wstring& groupName) {
    return getAccountPublicKeyDirectory(dataFolder, accountXml::kGroupKeyKind, groupName);
}

CGroups::CGroups(ChangeCallback onChange) : m_onChange(std::move(onChange)) {}

CGroups& CGroups::operator=(const CGroups& other) {
    if (this == &other)
        return *this;
    GroupMap copy = other.getGroupMap();
    replaceGroups(std::move(copy));
    return *this;
}

bool CGroups::save(const std::wstring&, std::wstring&) { return false; }

bool CGroups::load(const std::wstring&, std::wstring&) { return false; }

std::vector<CGroupAccount> CGroups::getGroups() const {
    const std::shared_lock guard(m_lock);
    std::vector<CGroupAccount> groups;
    groups.reserve(m_groups.size());
    for (const auto& [key, group] : m_groups)
        groups.push_back(group);
    return groups;
}

std::vector<std::wstring> CGroups::getGroupNames() const {
    const std::shared_lock guard(m_lock);
    std::vector<std::wstring> names;
    names.reserve(m_groups.size());
    for (const auto& entry : m_groups)
        names.push_back(entry.first);
    return names;
}

GroupMap CGroups::getGroupMap() const {
    const std::shared_lock guard(m_lock);
    return m_groups;
}

bool CGroups::addGroup(const CGroupAccount& group, std::wstring& errorText) {
    if (group.name.empty()) {
        errorText = L"Empty group name";
        return false;
    }
    std::optional<CGroupAccount> previous;
    {
        const std::unique_lock guard(m_lock);
        const auto found = m_groups.find(group.name);
        if (found == m_groups.end()) {
            // A group stored under a name the rules now refuse can still be
            // updated; a new one must pass them.
            if (auto message = validateGroupName(group.name)) {
                errorText = std::move(*message);
                return false;
            }
            m_groups.emplace(group.name, group);
        } else {
            previous = found->second;
            found->second = group;
        }
    }
    if (previous && m_onChange)
        m_onChange(*previous, std::optional<CGroupAccount>(group));
    return true;
}

bool CGroups::deleteGroup(const std::wstring& name) {
    const std::unique_lock guard(m_lock);
    return m_groups.erase(name) > 0;
}

bool CGroups::renameGroup(const std::wstring& oldName, const std::wstring& newName, std::wstring& errorText) {
    const std::unique_lock guard(m_lock);
    const auto found = m_groups.find(oldName);
    if (found == m_groups.end()) {
        errorText = L"Unable to find group '" + oldName + L"'";
        return false;
    }
    // A group cannot be renamed to nothing: the empty name means "no group"
    // in a user record and could never be looked up again.
    if (newName.empty()) {
        errorText = L"Empty group name";
        return false;
    }
    if (auto message = validateGroupName(newName)) {
        errorText = std::move(*message);
        return false;
    }
    if (m_groups.count(newName) != 0) {
        errorText = L"A group named '" + newName + L"' already exists";
        return false;
    }
    CGroupAccount renamed = found->second;
    renamed.name = newName;
    if (!m_groups.emplace(newName, std::move(renamed)).second) {
        errorText = L"Group insert for '" + newName + L"' failed";
        return false;
    }
    m_groups.erase(found);
    return true;
}

bool CGroups::getGroup(const std::wstring& name, CGroupAccount& out) const {
    const std::shared_lock guard(m_lock);
    const auto found = m_groups.find(name);
    if (found == m_groups.end())
        return false;
    out = found->second;
    return true;
}

bool CGroups::groupExists(const std::wstring& name) const {
    const std::shared_lock guard(m_lock);
    return m_groups.count(name) != 0;
}

std::vector<std::wstring> CGroups::checkForDisabledTimeout(std::int64_t now) {
    std::vector<std::wstring> disabled;
    const std::unique_lock guard(m_lock);
    for (auto& [key, group] : m_groups) {
        if (group.disableAfterTime <= 0 || group.disableAfterTime >= now || group.isDisabled)
            continue;
        group.isDisabled = true;
        disabled.push_back(group.name);
        XLOG_SYSTEM(loggers::server(), L"Disable after time reached for group '" << group.name << L"'");
    }
    return disabled;
}

PublicKeyMigrationList CGroups::migratePublicKeyFiles(const std::wstring& dataFolder) {
    PublicKeyMigrationList migrated;
    const std::unique_lock guard(m_lock);
    for (auto& [key, group] : m_groups) {
        std::wstring& keyPath = group.sshAuthentication.keyPath;
        std::wstring fileName;
        if (keyPath.empty() || !isExistingFile(keyPath) || !getFileNameFromPath(keyPath, fileName))
            continue;
        const std::wstring folder = getGroupPublicKeyDirectory(dataFolder, group.name);
        std::wstring target = copyKeyFileIntoFolder(keyPath, folder, fileName);
        migrated.push_back(PublicKeyMigration{group.name, std::move(fileName), std::move(target)});
    }
    return migrated;
}

void CGroups::replaceGroups(GroupMap groups) {
    GroupMap old;
    {
        const std::unique_lock guard(m_lock);
        old.swap(m_groups);
        m_groups.swap(groups);
    }
    // The old groups are freed here, outside the lock.
}

void CGroups::clear() { replaceGroups(GroupMap()); }
