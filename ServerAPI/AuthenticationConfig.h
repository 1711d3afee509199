#pragma once
// The ordered list of authentication sources: the provider ids in the order
// the authentication file keeps, and the source records in the order the
// providers are asked. Copies share the records themselves.

#include <list>
#include <memory>
#include <string>

class CAuthConfig;

class CAuthenticationConfig {
public:
    using AuthConfigList = std::list<std::shared_ptr<CAuthConfig>>;

    // Appends the record; the id list is not touched.
    void addAuthenticator(std::shared_ptr<CAuthConfig> config);
    // The first record with exactly that id; empty when none.
    std::shared_ptr<CAuthConfig> findAuthenticator(const std::wstring& id) const;

    std::list<std::wstring>& getAuthenticationOrder() { return m_authenticationOrder; }
    const std::list<std::wstring>& getAuthenticationOrder() const { return m_authenticationOrder; }
    AuthConfigList& getAuthenticators() { return m_authenticators; }
    const AuthConfigList& getAuthenticators() const { return m_authenticators; }

    // What the value carries after its lists; set to 1 by the authentication
    // service on the copies it hands out.
    int listVersion = 0;

private:
    std::list<std::wstring> m_authenticationOrder;
    AuthConfigList m_authenticators;
};
