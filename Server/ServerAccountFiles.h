#pragma once
// The server's access to the users and groups files: one read and one write
// of each, so the server object does not depend on how the files are laid
// out. A read fills a fresh map and says whether the file was read, was
// missing, or could not be read (then it was copied aside where possible and
// must not be saved over).

#include "ServerAPI/GroupsService.h"
#include "ServerAPI/UsersService.h"

#include <string>

struct AccountFileRead {
    enum Status {
        Loaded,  // the file was read into the map
        Missing, // there is no file; the map is as it was
        Failed,  // the file exists but could not be read; the map is as it was
    };
    Status status = Failed;
};

namespace accountfiles {

AccountFileRead readUsers(const std::wstring& dataFolder, const std::wstring& path, UserMap& users, int historyLength);
bool writeUsers(const std::wstring& dataFolder, const std::wstring& path, const UserMap& users, bool embedKeyFiles);

AccountFileRead readGroups(const std::wstring& dataFolder, const std::wstring& path, GroupMap& groups);
bool writeGroups(const std::wstring& dataFolder, const std::wstring& path, const GroupMap& groups, bool embedKeyFiles);

} // namespace accountfiles
