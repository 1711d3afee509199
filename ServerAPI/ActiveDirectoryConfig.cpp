#include "ServerAPI/ActiveDirectoryConfig.h"

#include "ServerAPI/LegacyAuthSettings.h"
#include "shared/Common/Config.h"

namespace {

void describeMappings(const AuthMappingTable& table, const std::wstring& prefix, const wchar_t* kind,
                      const std::wstring& groupName, GroupUseDescription& out)
{
    for (const auto& [key, value] : table) {
        if (equalsIgnoreCase(value, groupName))
            out.uses.push_back(prefix + L"' with " + kind + L" to Quillmar group [" + key + L":" + value + L"]");
    }
}

} // namespace

CActiveDirectoryConfig::CActiveDirectoryConfig() : CADConnectionConfig(L"Active Directory") {}

bool CActiveDirectoryConfig::loadFromConfig(const CConfig& config)
{
    if (!config.hasValue(legacykeys::kNtEnable))
        return false;
    CADConnectionConfig::loadFromConfig(config);
    setEnabled(config.getBool(legacykeys::kNtEnable) ? 1 : 0);
    m_requireSecurityGroup = config.getBool(legacykeys::kNtRequireSecurityGroup);
    m_securityGroup = config.getString(legacykeys::kNtSecurityGroup);
    m_userDirectoryMappingMode = static_cast<std::int32_t>(config.getUInt(legacykeys::kNtUserDirectoryMappingMode));
    m_quillmarGroup = config.getString(legacykeys::kNtQuillmarGroup);
    return true;
}

void CActiveDirectoryConfig::onGroupRenamed(const std::wstring& oldName, const std::wstring& newName)
{
    renameMappedGroup(*m_userMappings, oldName, newName);
    renameMappedGroup(*m_groupMappings, oldName, newName);
    if (equalsIgnoreCase(m_quillmarGroup, oldName))
        m_quillmarGroup = newName;
}

GroupUseDescription CActiveDirectoryConfig::describeGroupUse(const std::wstring& groupName) const
{
    GroupUseDescription out;
    const std::wstring prefix = groupUsePrefix();
    if (equalsIgnoreCase(m_quillmarGroup, groupName))
        out.uses.push_back(prefix + L"' with Quillmar default group [" + m_quillmarGroup + L"]");
    describeMappings(*m_userMappings, prefix, L"AD user", groupName, out);
    describeMappings(*m_groupMappings, prefix, L"AD group", groupName, out);
    out.used = !out.uses.empty();
    return out;
}
