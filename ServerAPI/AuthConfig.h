#pragma once
// One entry of the server's ordered list of authentication sources (the
// server's own accounts, a Windows or Active Directory domain, an LDAP
// directory, a single-sign-on configuration). The records are plain values:
// no locking of their own; the list's owner synchronises changes.

#include "shared/Common/StringUtil.h"

#include <map>
#include <memory>
#include <string>
#include <vector>

class CConfig;

// Capability tags, asked for by a checked dynamic conversion: sources for
// ordinary users, sources for administrator logins, sources that check a
// password, sources that log in by token.
class IStandardUsers {
public:
    virtual ~IStandardUsers() = default;
};
class IAdminUsers {
public:
    virtual ~IAdminUsers() = default;
};
class IAuthnPassword {
public:
    virtual ~IAuthnPassword() = default;
};
class IAuthnToken {
public:
    virtual ~IAuthnToken() = default;
};

// A source's mapping of directory users or groups to groups of this server,
// keys ordered without regard to case; shared between copies of a record.
using AuthMappingTable = std::map<std::wstring, std::wstring, CaseInsensitiveLess>;
using AuthMappingTablePtr = std::shared_ptr<AuthMappingTable>;

// Where a source still refers to a group of this server.
struct GroupUseDescription {
    std::vector<std::wstring> uses;
    bool used = false;
};

class CAuthConfig {
public:
    virtual ~CAuthConfig() = default;

    virtual std::wstring getId() const { return m_id; }
    virtual void setId(std::wstring id) { m_id = std::move(id); }
    virtual std::wstring getName() const { return m_name; }
    virtual void setName(std::wstring name) { m_name = std::move(name); }
    virtual void setEnabled(int enabled) { m_enabled = enabled; }
    virtual int isEnabled() const { return m_enabled; }
    // One line that identifies the record to an administrator.
    virtual std::wstring getSummary() const = 0;
    // Fills the record from the legacy settings keys; false when the source
    // has none.
    virtual bool loadFromConfig(const CConfig& config) = 0;
    // A group of this server was renamed; references follow it.
    virtual void onGroupRenamed(const std::wstring& oldName, const std::wstring& newName);
    // Where the record refers to the group.
    virtual GroupUseDescription describeGroupUse(const std::wstring& groupName) const;

protected:
    // A fresh braced GUID as id, disabled, the given display name.
    explicit CAuthConfig(std::wstring name);
    CAuthConfig(const CAuthConfig&) = default;
    CAuthConfig& operator=(const CAuthConfig&) = default;

    // "<display name> Config: '<summary>" - the start of each group-use text.
    std::wstring groupUsePrefix() const;
    // The label, then " (place)" when the place is set; the place alone
    // without a label.
    static std::wstring summaryOf(const std::wstring& label, const std::wstring& place);
    // Every value of the table equal to oldName (any case) becomes newName.
    static void renameMappedGroup(AuthMappingTable& table, const std::wstring& oldName, const std::wstring& newName);

private:
    std::wstring m_id;
    std::wstring m_name;
    int m_enabled = 0;
};
