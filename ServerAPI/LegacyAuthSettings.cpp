#include "ServerAPI/LegacyAuthSettings.h"

#include "shared/Common/QuillmarConfig.h"

namespace {

constexpr const wchar_t* kLegacyAdKeys[] = {
    legacykeys::kNtEnable,          legacykeys::kNtAuthenticationDomain, legacykeys::kNtAuthenticationServer,
    legacykeys::kNtRootDirectory,   legacykeys::kNtRequireSecurityGroup, legacykeys::kNtSecurityGroup,
    legacykeys::kNtUserDirectoryMappingMode, legacykeys::kNtQuillmarGroup,
};

constexpr const wchar_t* kLegacyLdapKeys[] = {
    legacykeys::kLdapEnabled,       legacykeys::kLdapSslEnabled,        legacykeys::kLdapServer,
    legacykeys::kLdapPort,          legacykeys::kLdapBaseDn,            legacykeys::kLdapUserDn,
    legacykeys::kLdapUserDnPasswordEnc, legacykeys::kLdapUserAttributeName, legacykeys::kLdapSelectedGroup,
    legacykeys::kLdapSearchFilter,  legacykeys::kLdapSearchScope,       legacykeys::kLdapGlobalHomeDir,
    legacykeys::kLdapUserDirectoryMappingMode,
};

template <std::size_t N>
void eraseKeys(CQuillmarConfig& config, const wchar_t* const (&keys)[N])
{
    for (const wchar_t* key : keys)
        config.removeValue(key);
}

} // namespace

void eraseLegacyAdSettings(CQuillmarConfig& config)
{
    eraseKeys(config, kLegacyAdKeys);
}

void eraseLegacyLdapSettings(CQuillmarConfig& config)
{
    eraseKeys(config, kLegacyLdapKeys);
}
