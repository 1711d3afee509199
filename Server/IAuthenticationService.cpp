#include "Server/IAuthenticationService.h"

#include "ServerAPI/AuthProviderNames.h"

int authenticationTypeFromProviderName(const std::wstring& providerName)
{
    if (providerName == kNativeProviderName)
        return AuthenticationTypeNative;
    if (providerName == kActiveDirectoryProviderName)
        return AuthenticationTypeActiveDirectory;
    if (providerName == kLdapProviderName)
        return AuthenticationTypeLdap;
    if (providerName == kSamlSsoProviderName)
        return AuthenticationTypeSamlSso;
    return AuthenticationTypeNone;
}
