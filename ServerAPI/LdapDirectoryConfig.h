#pragma once
// An LDAP directory source for ordinary users: where and how to connect and
// search, the bind account (its password kept protected, never in clear),
// the default group and home directory, and the user mapping.

#include "ServerAPI/AuthConfig.h"

#include <cstdint>

class CLdapDirectoryConfig : public CAuthConfig, public IStandardUsers, public IAuthnPassword {
public:
    CLdapDirectoryConfig();

    // The label, with the server in parentheses when both are set.
    std::wstring getSummary() const override;
    // false, changing nothing, when "ldap.enabled" is absent.
    bool loadFromConfig(const CConfig& config) override;
    void onGroupRenamed(const std::wstring& oldName, const std::wstring& newName) override;
    // The mapping entries, then the default group.
    GroupUseDescription describeGroupUse(const std::wstring& groupName) const override;

    // Stores the protected form of the clear password (empty stays empty).
    void setBindPassword(const std::wstring& clearPassword);
    // The clear password; empty when none is stored or it does not decipher.
    std::wstring getBindPassword() const;
    // The stored protected form, unchanged (for the file reader and writer).
    void setStoredBindPassword(std::wstring value) { m_userDNPassword = std::move(value); }
    const std::wstring& getStoredBindPassword() const { return m_userDNPassword; }

    const std::wstring& getLabel() const { return m_label; }
    void setLabel(std::wstring value) { m_label = std::move(value); }
    bool getEnableSSL() const { return m_enableSSL; }
    void setEnableSSL(bool value) { m_enableSSL = value; }
    const std::wstring& getServer() const { return m_server; }
    void setServer(std::wstring value) { m_server = std::move(value); }
    std::int32_t getPort() const { return m_port; }
    void setPort(std::int32_t value) { m_port = value; }
    const std::wstring& getBaseDN() const { return m_baseDN; }
    void setBaseDN(std::wstring value) { m_baseDN = std::move(value); }
    const std::wstring& getUserDN() const { return m_userDN; }
    void setUserDN(std::wstring value) { m_userDN = std::move(value); }
    const std::wstring& getUserAttributeName() const { return m_userAttributeName; }
    void setUserAttributeName(std::wstring value) { m_userAttributeName = std::move(value); }
    const std::wstring& getSelectedGroup() const { return m_selectedGroup; }
    void setSelectedGroup(std::wstring value) { m_selectedGroup = std::move(value); }
    const std::wstring& getSearchFilter() const { return m_searchFilter; }
    void setSearchFilter(std::wstring value) { m_searchFilter = std::move(value); }
    std::int32_t getSearchScope() const { return m_searchScope; }
    void setSearchScope(std::int32_t value) { m_searchScope = value; }
    std::int32_t getSearchPaging() const { return m_searchPaging; }
    void setSearchPaging(std::int32_t value) { m_searchPaging = value; }
    const std::wstring& getGlobalHomeDir() const { return m_globalHomeDir; }
    void setGlobalHomeDir(std::wstring value) { m_globalHomeDir = std::move(value); }
    std::uint32_t getHomeDirectoryPermissions() const { return m_homeDirectoryPermissions; }
    void setHomeDirectoryPermissions(std::uint32_t value) { m_homeDirectoryPermissions = value; }
    std::int32_t getUserDirectoryMappingMode() const { return m_userDirectoryMappingMode; }
    void setUserDirectoryMappingMode(std::int32_t value) { m_userDirectoryMappingMode = value; }
    const std::wstring& getLdapUserDirAttribute() const { return m_ldapUserDirAttribute; }
    void setLdapUserDirAttribute(std::wstring value) { m_ldapUserDirAttribute = std::move(value); }
    const AuthMappingTablePtr& getMapping() const { return m_mapping; }
    void setMapping(AuthMappingTablePtr value) { m_mapping = std::move(value); }

private:
    std::wstring m_label;
    bool m_enableSSL = false;
    std::wstring m_server;
    std::int32_t m_port = 389;
    std::wstring m_baseDN;
    std::wstring m_userDN;
    std::wstring m_userDNPassword; // protected form only
    std::wstring m_userAttributeName;
    std::wstring m_selectedGroup;
    std::wstring m_searchFilter;
    std::int32_t m_searchScope = 1;
    std::int32_t m_searchPaging = 0;
    std::wstring m_globalHomeDir;
    std::uint32_t m_homeDirectoryPermissions = 0xFFF3;
    std::int32_t m_userDirectoryMappingMode = 0;
    std::wstring m_ldapUserDirAttribute;
    AuthMappingTablePtr m_mapping = std::make_shared<AuthMappingTable>();
};
