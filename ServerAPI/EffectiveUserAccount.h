#pragma once
// CEffectiveUserAccount: what applies to one user in one session. It is the
// user record (every field of CUserAccount stays reachable) together with a
// private copy of the user's group as it was when the account was set up,
// the group store it came from and the session's protocol.
//
// Each of the twelve group-inheritable settings answers with the group's
// value when its priority is "group" and the group is loaded, else with the
// user's own; each getter also exists in a form that reports where the
// value came from (1 the group, 0 the user). The directories a session sees
// are the group's, the secondary groups' and the user's own entries merged,
// with "%USER%" replaced by the user's name.
//
// An effective account belongs to one login or session thread at a time.
// It reads the group store through IGroupsService::getGroup, which takes the
// store's own lock; the group copy it keeps does not follow later changes.

#include "ServerAPI/AuthenticationType.h"
#include "ServerAPI/GroupAccount.h"
#include "ServerAPI/GroupsService.h"
#include "ServerAPI/ProtocolType.h"
#include "ServerAPI/UserAccount.h"
#include "ServerAPI/VirtualDirectory.h"

#include <cstdint>
#include <optional>
#include <string>

class CEffectiveUserAccount : public CUserAccount {
public:
    CEffectiveUserAccount() = default;
    // A copy gets its own group copy and no group store.
    CEffectiveUserAccount(const CEffectiveUserAccount& other);
    // The target keeps its own group store.
    CEffectiveUserAccount& operator=(const CEffectiveUserAccount& other);
    CEffectiveUserAccount(CEffectiveUserAccount&& other) noexcept;
    CEffectiveUserAccount& operator=(CEffectiveUserAccount&& other) noexcept;
    ~CEffectiveUserAccount() = default;

    // Takes a copy of the user, the store and the authentication type of the
    // source the login came through (AuthenticationType; 0 when not given),
    // and loads the user's group from the store. True without a group or when the group is
    // found; false (no group loaded) when the user's group does not exist,
    // which fails a login.
    bool setAccount(const CUserAccount& user, IGroupsService* groupsService, int authenticationType);

    // The user record as stored (its own values, not the effective ones).
    const CUserAccount& getUserAccount() const { return *this; }
    // The loaded group, null when there is none.
    const CGroupAccount* getGroup() const { return m_group ? &*m_group : nullptr; }
    IGroupsService* getGroupsService() const { return m_groupsService; }
    int getAuthenticationType() const { return m_authenticationType; }

    // --- Effective settings; source is set to 1 for the group's value, 0 for the user's

    bool isAnonymous() const;
    bool isAnonymous(int& source) const;
    bool isSimpleDirectoryMode() const;
    bool isSimpleDirectoryMode(int& source) const;
    bool isDisabled() const;
    bool isDisabled(int& source) const;
    // Always false for a plain-HTTP session.
    bool isAllowPasswordChange() const;
    bool isAllowPasswordChange(int& source) const;
    std::int32_t maxLoginsAllowed() const;
    std::int32_t maxLoginsAllowed(int& source) const;
    bool requireSecureControl() const;
    bool requireSecureControl(int& source) const;
    bool requireSecureData() const;
    bool requireSecureData(int& source) const;
    std::int64_t disableAfterTime() const;
    std::int64_t disableAfterTime(int& source) const;
    std::uint64_t maxUploadFilesize() const;
    std::uint64_t maxUploadFilesize(int& source) const;
    std::int32_t protocols() const;
    std::int32_t protocols(int& source) const;
    IpAccessList getIpAccessList() const;
    IpAccessList getIpAccessList(int& source) const;
    // The SSH and second-factor settings; "%USER%" in the key path is
    // replaced when the key comes from a file, and a plain-HTTP session sees
    // every second-factor flag off.
    AccountAuthenticationSettings getAuthenticationSettings() const;
    AccountAuthenticationSettings getAuthenticationSettings(int& source) const;
    // The SSH half alone, with the same replacement and no protocol rule.
    CSshAuthenticationSettings getSshAuthentication() const;
    CSshAuthenticationSettings getSshAuthentication(int& source) const;
    // The effective key path with "%USER%" replaced, whatever the key
    // source; empty when the replacement would leave the path's folder.
    std::wstring getSshKeyPath() const;

    // --- Directories

    // The session's directory list: the primary group's entries (unless the
    // account was built from directory data), each secondary group's, then
    // the user's own, merged (same name and real path: masks and group names
    // added up, the first occurrence keeping its place). "%USER%" is
    // replaced in names and paths; an entry whose replaced path would leave
    // the folder it was configured under is left out. With createPaths, a
    // missing folder whose path held "%USER%" is created when the server's
    // policy allows it. Always true.
    bool getVirtualDirectories(VirtualDirectoryList& out, bool createPaths) const;

    // One entry by name, the group's list first, with "%USER%" replaced and
    // nothing created. False (out untouched) when neither list has it.
    bool getVirtualDirectory(const std::wstring& directoryName, CVirtualDirectory& out) const;

    // Replaces every "%USER%" (exact case) of the text by the user's name
    // made one safe path component. Nothing when the text holds none; empty
    // when the result would climb above the folder that precedes the first
    // "%USER%".
    std::optional<std::wstring> replaceUserVariable(const std::wstring& text) const;

    // The server's policy "create %USER% folders that do not exist"; on
    // until the server says otherwise. Read and written atomically.
    static void setCreateVariablePaths(bool create);
    static bool getCreateVariablePaths();

private:
    // The group's value applies to a setting of this priority.
    bool useGroup(UserPropertyPriority priority) const;
    // The group's field when the user's priority says so and a group is
    // loaded, else the user's own value; source says which (1 group, 0 user).
    template <typename T>
    T choose(const UserProperty<T>& own, T CGroupAccount::*groupField, int& source) const {
        source = useGroup(own.priority) ? 1 : 0;
        return source == 1 ? (*m_group).*groupField : own.value;
    }
    AccountAuthenticationSettings effectiveAuthentication(int& source) const;

    std::optional<CGroupAccount> m_group;      // private copy of the user's group; empty without one
    IGroupsService* m_groupsService = nullptr; // not owned; the store the group came from
    int m_authenticationType = AuthenticationTypeNone;
};
