#include "ServerAPI/ADConnectionConfig.h"

#include "ServerAPI/LegacyAuthSettings.h"
#include "shared/Common/Config.h"

CADConnectionConfig::CADConnectionConfig() : CADConnectionConfig(L"Active Directory Connection Config") {}

CADConnectionConfig::CADConnectionConfig(std::wstring name) : CAuthConfig(std::move(name)) {}

std::wstring CADConnectionConfig::getSummary() const
{
    return summaryOf(m_label, m_authenticationDomain);
}

bool CADConnectionConfig::loadFromConfig(const CConfig& config)
{
    m_authenticationDomain = config.getString(legacykeys::kNtAuthenticationDomain);
    m_authenticationServer = config.getString(legacykeys::kNtAuthenticationServer);
    m_rootDirectory = config.getString(legacykeys::kNtRootDirectory);
    return true;
}
