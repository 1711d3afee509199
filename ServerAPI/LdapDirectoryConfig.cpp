#include "ServerAPI/LdapDirectoryConfig.h"

#include "ServerAPI/LegacyAuthSettings.h"
#include "shared/Common/Config.h"
#include "shared/Common/EncryptData.h"

#include <openssl/evp.h>

namespace {

constexpr int kEncipher = 1;
constexpr int kDecipher = 0;

std::wstring protectBindPassword(const std::wstring& text, int mode)
{
    const CEncryptData protector(EVP_aes_128_cbc());
    return protector.processString(text, mode);
}

} // namespace

CLdapDirectoryConfig::CLdapDirectoryConfig() : CAuthConfig(L"LDAP") {}

std::wstring CLdapDirectoryConfig::getSummary() const
{
    return summaryOf(m_label, m_server);
}

bool CLdapDirectoryConfig::loadFromConfig(const CConfig& config)
{
    using namespace legacykeys;
    if (!config.hasValue(kLdapEnabled))
        return false;
    setEnabled(config.getBool(kLdapEnabled) ? 1 : 0);
    m_enableSSL = config.getBool(kLdapSslEnabled);
    m_server = config.getString(kLdapServer);
    m_port = config.getInt(kLdapPort);
    m_baseDN = config.getString(kLdapBaseDn);
    m_userDN = config.getString(kLdapUserDn);
    m_userDNPassword = config.getString(kLdapUserDnPasswordEnc);
    m_userAttributeName = config.getString(kLdapUserAttributeName);
    m_selectedGroup = config.getString(kLdapSelectedGroup);
    m_searchFilter = config.getString(kLdapSearchFilter);
    m_searchScope = static_cast<std::int32_t>(config.getUInt(kLdapSearchScope));
    m_globalHomeDir = config.getString(kLdapGlobalHomeDir);
    m_userDirectoryMappingMode = static_cast<std::int32_t>(config.getUInt(kLdapUserDirectoryMappingMode));
    return true;
}

void CLdapDirectoryConfig::onGroupRenamed(const std::wstring& oldName, const std::wstring& newName)
{
    renameMappedGroup(*m_mapping, oldName, newName);
    if (equalsIgnoreCase(m_selectedGroup, oldName))
        m_selectedGroup = newName;
}

GroupUseDescription CLdapDirectoryConfig::describeGroupUse(const std::wstring& groupName) const
{
    GroupUseDescription out;
    const std::wstring prefix = groupUsePrefix();
    for (const auto& [key, value] : *m_mapping) {
        if (equalsIgnoreCase(value, groupName))
            out.uses.push_back(prefix + L"' with LDAP user to Quillmar group [" + key + L":" + value + L"]");
    }
    if (equalsIgnoreCase(m_selectedGroup, groupName))
        out.uses.push_back(prefix + L"' with Quillmar default group [" + m_selectedGroup + L"]");
    out.used = !out.uses.empty();
    return out;
}

void CLdapDirectoryConfig::setBindPassword(const std::wstring& clearPassword)
{
    m_userDNPassword = clearPassword.empty() ? std::wstring() : protectBindPassword(clearPassword, kEncipher);
}

std::wstring CLdapDirectoryConfig::getBindPassword() const
{
    if (m_userDNPassword.empty())
        return {};
    return protectBindPassword(m_userDNPassword, kDecipher);
}
