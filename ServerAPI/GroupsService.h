#pragma once
// The group store as the rest of the server sees it. Every read returns
// copies and every write takes a value; names are compared with the letters
// A to Z folded.

#include "ServerAPI/GroupAccount.h"
#include "ServerAPI/PublicKeyMigration.h"
#include "shared/Common/StringUtil.h"

#include <cstdint>
#include <map>
#include <string>
#include <vector>

// Groups by name; a key keeps the spelling of its first insertion.
using GroupMap = std::map<std::wstring, CGroupAccount, CaseInsensitiveLess>;

class IGroupsService {
public:
    virtual ~IGroupsService() = default;

    virtual std::vector<CGroupAccount> getGroups() const = 0;
    virtual std::vector<std::wstring> getGroupNames() const = 0;
    virtual GroupMap getGroupMap() const = 0;
    // Adds the group, or replaces the stored group of that name.
    virtual bool addGroup(const CGroupAccount& group, std::wstring& errorText) = 0;
    virtual bool deleteGroup(const std::wstring& name) = 0;
    virtual bool renameGroup(const std::wstring& oldName, const std::wstring& newName, std::wstring& errorText) = 0;
    // Overwrites out only when the group is found.
    virtual bool getGroup(const std::wstring& name, CGroupAccount& out) const = 0;
    virtual bool groupExists(const std::wstring& name) const = 0;
    // Disables the groups whose disable-after time has passed; their names.
    virtual std::vector<std::wstring> checkForDisabledTimeout(std::int64_t now) = 0;
    // Copies the groups' SSH key files into their key folders under the data folder.
    virtual PublicKeyMigrationList migratePublicKeyFiles(const std::wstring& dataFolder) = 0;
};
