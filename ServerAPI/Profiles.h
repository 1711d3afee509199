#pragma once
// CProfiles: the server's one store of native users, a map of user values
// under a reader/writer lock. Readers share the lock; writers hold it alone.
// The lock is not re-entrant and no operation calls out while holding it:
// the change callback runs after it is released, on the calling thread, and
// may call back into the store; password checks run outside it.
//
// The users file is read by the configuration serializers into a map that
// replaceUsers installs, and written from a copy (getUserMap); save and load
// of IFileSerialize do nothing here.

#include "ServerAPI/FileSerialize.h"
#include "ServerAPI/UsersService.h"

#include <atomic>
#include <functional>
#include <optional>
#include <shared_mutex>
#include <string>
#include <vector>

class CProfiles : public IFileSerialize, public IUsersService {
public:
    // Called with the user's previous value and its new value (absent for a
    // removal) after a stored user was replaced, deleted or disabled for
    // failed logins.
    using ChangeCallback = std::function<void(const CUserAccount&, const std::optional<CUserAccount>&)>;

    // Passwords remembered per user until the server sets its configured number.
    static constexpr std::int32_t kDefaultPasswordHistoryCount = 20;

    explicit CProfiles(ChangeCallback onChange = {});
    CProfiles(const CProfiles&) = delete;
    // Takes a copy of the other store's users; the callback and the history
    // count stay.
    CProfiles& operator=(const CProfiles& other);
    ~CProfiles() override = default;

    // IFileSerialize: do nothing, false.
    bool save(const std::wstring& path, std::wstring& errorText) override;
    bool load(const std::wstring& path, std::wstring& errorText) override;

    // IUsersService
    std::vector<CUserAccount> getUsers() const override;
    std::vector<std::wstring> getUserNames() const override;
    std::set<std::wstring> getUserNameSet() const override;
    UserMap getUserMap() const override;
    bool addUser(const CUserAccount& user, bool replaceExisting) override;
    bool getUser(const std::wstring& name, CUserAccount& out) const override;
    bool userExists(const std::wstring& name) const override;
    bool checkUserPassword(const wchar_t* name, const wchar_t* password, CUserAccount& out) const override;
    bool isGroupInUse(const std::wstring& groupName) const override;
    bool disableAfterFailedLogins(const std::wstring& name) override;
    std::uint32_t incrementFailedLogins(const std::wstring& name) override;
    void recordLogin(const std::wstring& name, const CIPAddress& address) override;
    std::int32_t getFailedLoginCount(const std::wstring& name) const override;
    std::int64_t getLastFailedLoginTime(const std::wstring& name) const override;
    std::vector<DisabledCheckResult> checkForDisabledTimeout(std::int64_t now, std::int32_t inactivityDays,
                                                             std::int32_t expiryDays, std::int32_t warningDays,
                                                             IGroupsService* groups) override;
    PublicKeyMigrationList migratePublicKeyFiles(const std::wstring& dataFolder) override;

    // Adds or (with replaceExisting) replaces a user; errorText says why not.
    // A replaced user keeps its creation date and last login when the new
    // value has none.
    bool insertUser(const CUserAccount& user, std::wstring& errorText, bool replaceExisting);
    bool deleteUser(const std::wstring& name);
    bool renameUser(const std::wstring& oldName, const std::wstring& newName, std::wstring& errorText);
    // Moves every user's primary and secondary membership of the old group
    // to the new name; true when any user changed.
    bool renameGroupInUsers(const std::wstring& oldGroupName, const std::wstring& newGroupName);
    // Users whose primary or secondary group it is, in name order.
    std::vector<std::wstring> getUsersInGroup(const std::wstring& groupName) const;
    bool getUserGroupName(const std::wstring& name, std::wstring& groupName) const;
    // Users whose e-mail address is exactly the text, in name order.
    std::vector<std::wstring> getUserNamesByEmail(const std::wstring& email) const;

    // Replaces every user by the given ones (the users file's load); no callback.
    void replaceUsers(UserMap users);
    // Drops every user; no callback.
    void clearUsers();

    // How many old passwords the users-file reader keeps per user.
    void setPasswordHistoryCount(std::int32_t count) { m_passwordHistoryCount.exchange(count); }
    std::int32_t getPasswordHistoryCount() const { return m_passwordHistoryCount.load(); }

private:
    // Guards m_users. Shared for reads, exclusive for writes; never held
    // while the callback runs or a password is checked.
    mutable std::shared_mutex m_lock;
    ChangeCallback m_onChange; // set once at construction
    UserMap m_users;
    std::atomic<std::int32_t> m_passwordHistoryCount{kDefaultPasswordHistoryCount};
};

// The message of the first name rule the user name breaks, or nothing.
std::optional<std::wstring> validateUserName(const std::wstring& name);

// dataFolder/publickeys/users/<the name made safe as a folder name>.
std::wstring getUserPublicKeyDirectory(const std::wstring& dataFolder, const std::wstring& userName);
