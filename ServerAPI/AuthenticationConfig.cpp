#include "ServerAPI/AuthenticationConfig.h"

#include "ServerAPI/AuthConfig.h"

void CAuthenticationConfig::addAuthenticator(std::shared_ptr<CAuthConfig> config)
{
    m_authenticators.push_back(std::move(config));
}

std::shared_ptr<CAuthConfig> CAuthenticationConfig::findAuthenticator(const std::wstring& id) const
{
    for (const auto& config : m_authenticators) {
        if (config && config->getId() == id)
            return config;
    }
    return {};
}
