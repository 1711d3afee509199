#pragma once
// Makes the provider of one authentication source record. The server
// registers one factory per kind of source with the authentication service.

#include <memory>

class CAuthConfig;
class IConfigurationService;
class IQuillmarAuthentication;

class IAuthenticationFactory {
public:
    virtual ~IAuthenticationFactory() = default;
    // The configured provider; empty when the record is not of this
    // factory's kind.
    virtual std::shared_ptr<IQuillmarAuthentication> create(IConfigurationService* configuration,
                                                            const std::shared_ptr<CAuthConfig>& record) = 0;
};
