#pragma once
// The server's handle on its configured authentication sources: which kind
// of source a provider id stands for, the provider of an id, and the source
// list itself, loaded, saved, handed out and replaced. Every operation may be
// called from any thread; the implementation serialises them.

#include "ServerAPI/AuthenticationType.h"

#include <memory>
#include <string>

class CAuthenticationConfig;
class IQuillmarAuthentication;


class IAuthenticationService {
public:
    virtual ~IAuthenticationService() = default;
    // 1, 2, 4, 8 or 0 for the provider that findProvider gives for the id.
    virtual int getAuthenticationType(const std::wstring& providerId) = 0;
    // The id of the native provider; empty when there is none.
    virtual std::wstring getNativeProviderId() = 0;
    // The provider with that id; an empty id means the native provider.
    // Empty when none.
    virtual std::shared_ptr<IQuillmarAuthentication> findProvider(const std::wstring& providerId) = 0;
    // Whether the source list was written to the file.
    virtual bool saveAuthenticators(const std::wstring& path) = 0;
    // Whether the file was read; the providers are rebuilt either way.
    virtual bool loadAuthenticators(const std::wstring& path) = 0;
    // A copy of the sources.
    virtual CAuthenticationConfig getAuthenticationList() = 0;
    // Puts the sources in force and writes them to the authentication file;
    // the result says whether the write succeeded.
    virtual bool setAuthenticationList(const CAuthenticationConfig& sources) = 0;
};

// The type of a provider name, compared exactly.
int authenticationTypeFromProviderName(const std::wstring& providerName);
