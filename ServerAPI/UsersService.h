#pragma once
// The user store as the rest of the server sees it (the login pipeline, the
// sessions, the administration API and pages). Every read returns copies and
// every write takes a value; names are compared with the letters A to Z
// folded.

#include "ServerAPI/PublicKeyMigration.h"
#include "ServerAPI/UserAccount.h"
#include "shared/Common/StringUtil.h"

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

class CIPAddress;
class IGroupsService;

// Users by name; a key keeps the spelling of its first insertion.
using UserMap = std::map<std::wstring, CUserAccount, CaseInsensitiveLess>;

// An account the timed check changed, and why.
using DisabledCheckResult = std::pair<DisabledCheckStatus, CUserAccount>;

class IUsersService {
public:
    virtual ~IUsersService() = default;

    // Copies of every user, in name order.
    virtual std::vector<CUserAccount> getUsers() const = 0;
    virtual std::vector<std::wstring> getUserNames() const = 0;
    // The names ordered by character code (case counts).
    virtual std::set<std::wstring> getUserNameSet() const = 0;
    virtual UserMap getUserMap() const = 0;
    // Adds a new user; an existing one is replaced only with replaceExisting.
    virtual bool addUser(const CUserAccount& user, bool replaceExisting) = 0;
    // Overwrites out only when the user is found.
    virtual bool getUser(const std::wstring& name, CUserAccount& out) const = 0;
    virtual bool userExists(const std::wstring& name) const = 0;
    // Whether the clear-text password (null counts as empty) is the user's.
    // out receives the account whenever the user is known. The password is
    // checked outside the store's lock.
    virtual bool checkUserPassword(const wchar_t* name, const wchar_t* password, CUserAccount& out) const = 0;
    // Whether any user has the group as its (primary) group.
    virtual bool isGroupInUse(const std::wstring& groupName) const = 0;
    // Disables the account after too many failed logins and clears its
    // failure count; false for an unknown user.
    virtual bool disableAfterFailedLogins(const std::wstring& name) = 0;
    // Counts one more failed login; the new count, 0 for an unknown user.
    virtual std::uint32_t incrementFailedLogins(const std::wstring& name) = 0;
    // Records a successful login from the address; unknown names are ignored.
    virtual void recordLogin(const std::wstring& name, const CIPAddress& address) = 0;
    virtual std::int32_t getFailedLoginCount(const std::wstring& name) const = 0;
    virtual std::int64_t getLastFailedLoginTime(const std::wstring& name) const = 0;
    // The periodic check: disables time-limited and inactive accounts and
    // marks passwords that come within warningDays of expiring (an expiry
    // of 0 days means passwords never expire). The changed accounts.
    virtual std::vector<DisabledCheckResult> checkForDisabledTimeout(std::int64_t now, std::int32_t inactivityDays,
                                                                     std::int32_t expiryDays,
                                                                     std::int32_t warningDays,
                                                                     IGroupsService* groups) = 0;
    // Copies the users' SSH key files into their key folders under the data folder.
    virtual PublicKeyMigrationList migratePublicKeyFiles(const std::wstring& dataFolder) = 0;
};
