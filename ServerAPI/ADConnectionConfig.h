#pragma once
// What every Active Directory source holds: a label, the bind options, the
// domain and optional controller, and the root directory of its users.

#include "ServerAPI/AdBindOptions.h"
#include "ServerAPI/AuthConfig.h"

class CADConnectionConfig : public CAuthConfig {
public:
    CADConnectionConfig();

    // The label, with the domain in parentheses when both are set; the
    // domain alone without a label.
    std::wstring getSummary() const override;
    // The domain, controller and root directory from the "nt." keys.
    bool loadFromConfig(const CConfig& config) override;

    const std::wstring& getLabel() const { return m_label; }
    void setLabel(std::wstring value) { m_label = std::move(value); }
    CAdBindOptions getBindOptions() const { return m_bindOptions; }
    void setBindOptions(CAdBindOptions value) { m_bindOptions = std::move(value); }
    const std::wstring& getAuthenticationDomain() const { return m_authenticationDomain; }
    void setAuthenticationDomain(std::wstring value) { m_authenticationDomain = std::move(value); }
    const std::wstring& getAuthenticationServer() const { return m_authenticationServer; }
    void setAuthenticationServer(std::wstring value) { m_authenticationServer = std::move(value); }
    const std::wstring& getRootDirectory() const { return m_rootDirectory; }
    void setRootDirectory(std::wstring value) { m_rootDirectory = std::move(value); }

protected:
    explicit CADConnectionConfig(std::wstring name);

private:
    std::wstring m_label;
    CAdBindOptions m_bindOptions;
    std::wstring m_authenticationDomain;
    std::wstring m_authenticationServer;
    std::wstring m_rootDirectory;
};
