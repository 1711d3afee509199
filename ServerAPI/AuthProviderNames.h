#pragma once
// The names of the kinds of authentication provider. They name the
// providers, the source records they are built from and the factories that
// build them, and they decide the authentication type; compared exactly.

inline constexpr wchar_t kNativeProviderName[] = L"Quillmar Native";
inline constexpr wchar_t kActiveDirectoryProviderName[] = L"Active Directory";
inline constexpr wchar_t kLdapProviderName[] = L"LDAP";
inline constexpr wchar_t kSamlSsoProviderName[] = L"SAML SSO";
