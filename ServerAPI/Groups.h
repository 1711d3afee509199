#pragma once
// CGroups: the server's one store of groups, a map of group values under a
// reader/writer lock. Readers share the lock; writers hold it alone. The lock
// is not re-entrant and no operation calls out while holding it: the change
// callback runs after it is released, on the calling thread, and may call
// back into the store.
//
// The groups file is read by the configuration serializers into a map that
// replaceGroups installs, and written from a copy (getGroupMap); save and
// load of IFileSerialize do nothing here.

#include "ServerAPI/FileSerialize.h"
#include "ServerAPI/GroupsService.h"

#include <functional>
#include <optional>
#include <shared_mutex>
#include <string>
#include <vector>

class CGroups : public IFileSerialize, public IGroupsService {
public:
    // Called with the group's previous value and its new value (absent for
    // a removal) after a stored group was replaced.
    using ChangeCallback = std::function<void(const CGroupAccount&, const std::optional<CGroupAccount>&)>;

    explicit CGroups(ChangeCallback onChange = {});
    CGroups(const CGroups&) = delete;
    // Takes a copy of the other store's groups; the callback stays.
    CGroups& operator=(const CGroups& other);
    ~CGroups() override = default;

    // IFileSerialize: do nothing, false.
    bool save(const std::wstring& path, std::wstring& errorText) override;
    bool load(const std::wstring& path, std::wstring& errorText) override;

    // IGroupsService
    std::vector<CGroupAccount> getGroups() const override;
    std::vector<std::wstring> getGroupNames() const override;
    GroupMap getGroupMap() const override;
    bool addGroup(const CGroupAccount& group, std::wstring& errorText) override;
    bool deleteGroup(const std::wstring& name) override;
    bool renameGroup(const std::wstring& oldName, const std::wstring& newName, std::wstring& errorText) override;
    bool getGroup(const std::wstring& name, CGroupAccount& out) const override;
    bool groupExists(const std::wstring& name) const override;
    std::vector<std::wstring> checkForDisabledTimeout(std::int64_t now) override;
    PublicKeyMigrationList migratePublicKeyFiles(const std::wstring& dataFolder) override;

    // Replaces every group by the given ones (the groups file's load);
    // no callback.
    void replaceGroups(GroupMap groups);
    // Drops every group; no callback.
    void clear();

private:
    // Guards m_groups. Shared for reads, exclusive for writes; never held
    // while the callback runs.
    mutable std::shared_mutex m_lock;
    ChangeCallback m_onChange; // set once at construction
    GroupMap m_groups;
};

// The message of the first name rule the group name breaks, or nothing.
std::optional<std::wstring> validateGroupName(const std::wstring& name);

// dataFolder/publickeys/groups/<the name made safe as a folder name>.
std::wstring getGroupPublicKeyDirectory(const std::wstring& dataFolder, const std::wstring& groupName);
