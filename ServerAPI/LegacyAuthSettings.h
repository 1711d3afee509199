#pragma once
// The settings keys under which older installations kept their Active
// Directory ("nt.") and LDAP ("ldap.") source, and their removal once the
// upgrade has moved them into source records.

class CQuillmarConfig;

namespace legacykeys {
inline constexpr wchar_t kNtEnable[] = L"nt.enableNTAuthentication";
inline constexpr wchar_t kNtAuthenticationDomain[] = L"nt.authenticationDomain";
inline constexpr wchar_t kNtAuthenticationServer[] = L"nt.authenticationServer";
inline constexpr wchar_t kNtRootDirectory[] = L"nt.rootDirectory";
inline constexpr wchar_t kNtRequireSecurityGroup[] = L"nt.requireSecurityGroup";
inline constexpr wchar_t kNtSecurityGroup[] = L"nt.securityGroup";
inline constexpr wchar_t kNtUserDirectoryMappingMode[] = L"nt.userDirectoryMappingMode";
inline constexpr wchar_t kNtQuillmarGroup[] = L"nt.quillmarGroup";

inline constexpr wchar_t kLdapEnabled[] = L"ldap.enabled";
inline constexpr wchar_t kLdapSslEnabled[] = L"ldap.ssl.enabled";
inline constexpr wchar_t kLdapServer[] = L"ldap.server";
inline constexpr wchar_t kLdapPort[] = L"ldap.port";
inline constexpr wchar_t kLdapBaseDn[] = L"ldap.baseDN";
inline constexpr wchar_t kLdapUserDn[] = L"ldap.userDN";
inline constexpr wchar_t kLdapUserDnPasswordEnc[] = L"ldap.userDNPasswordEnc";
inline constexpr wchar_t kLdapUserAttributeName[] = L"ldap.userAttributeName";
inline constexpr wchar_t kLdapSelectedGroup[] = L"ldap.selectedGroup";
inline constexpr wchar_t kLdapSearchFilter[] = L"ldap.searchFilter";
inline constexpr wchar_t kLdapSearchScope[] = L"ldap.searchScope";
inline constexpr wchar_t kLdapGlobalHomeDir[] = L"ldap.globalHomeDir";
inline constexpr wchar_t kLdapUserDirectoryMappingMode[] = L"ldap.userDirectoryMappingMode";
} // namespace legacykeys

// Remove the "nt." keys, respectively the "ldap." keys, listed above; a
// missing key is no error.
void eraseLegacyAdSettings(CQuillmarConfig& config);
void eraseLegacyLdapSettings(CQuillmarConfig& config);
