#pragma once
// An Active Directory (or Windows domain) source for ordinary users: the
// required security group, how a user's root directory is chosen, the
// default group of this server and the user and group mappings.

#include "ServerAPI/ADConnectionConfig.h"

#include <cstdint>

class CActiveDirectoryConfig : public CADConnectionConfig, public IStandardUsers, public IAuthnPassword {
public:
    CActiveDirectoryConfig();

    // false, changing nothing, when "nt.enableNTAuthentication" is absent.
    bool loadFromConfig(const CConfig& config) override;
    // Mapping values and the default group that name the old group follow.
    void onGroupRenamed(const std::wstring& oldName, const std::wstring& newName) override;
    // The default group, then the user mappings, then the group mappings.
    GroupUseDescription describeGroupUse(const std::wstring& groupName) const override;

    bool getRequireSecurityGroup() const { return m_requireSecurityGroup; }
    void setRequireSecurityGroup(bool value) { m_requireSecurityGroup = value; }
    const std::wstring& getSecurityGroup() const { return m_securityGroup; }
    void setSecurityGroup(std::wstring value) { m_securityGroup = std::move(value); }
    std::int32_t getUserDirectoryMappingMode() const { return m_userDirectoryMappingMode; }
    void setUserDirectoryMappingMode(std::int32_t value) { m_userDirectoryMappingMode = value; }
    const std::wstring& getQuillmarGroup() const { return m_quillmarGroup; }
    void setQuillmarGroup(std::wstring value) { m_quillmarGroup = std::move(value); }
    const std::wstring& getAdUserDirAttribute() const { return m_adUserDirAttribute; }
    void setAdUserDirAttribute(std::wstring value) { m_adUserDirAttribute = std::move(value); }
    std::uint32_t getRootDirectoryPermissions() const { return m_rootDirectoryPermissions; }
    void setRootDirectoryPermissions(std::uint32_t value) { m_rootDirectoryPermissions = value; }
    const AuthMappingTablePtr& getUserMappings() const { return m_userMappings; }
    void setUserMappings(AuthMappingTablePtr value) { m_userMappings = std::move(value); }
    const AuthMappingTablePtr& getGroupMappings() const { return m_groupMappings; }
    void setGroupMappings(AuthMappingTablePtr value) { m_groupMappings = std::move(value); }

private:
    bool m_requireSecurityGroup = false;
    std::wstring m_securityGroup;
    std::int32_t m_userDirectoryMappingMode = 0;
    std::wstring m_quillmarGroup;
    std::wstring m_adUserDirAttribute;
    std::uint32_t m_rootDirectoryPermissions = 0xFFF3;
    AuthMappingTablePtr m_userMappings = std::make_shared<AuthMappingTable>();
    AuthMappingTablePtr m_groupMappings = std::make_shared<AuthMappingTable>();
};
