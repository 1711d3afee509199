#include "Server/Admin/DirectoryAccessorFactory.h"

#include "Server/IAuthenticationService.h"
#include "ServerAPI/ADAdminConfig.h"
#include "ServerAPI/AuthenticationConfig.h"
#include "shared/Common/xlogger.h"

namespace {

log4cxx::LoggerPtr directoryLogger()
{
    return log4cxx::XLogger::getLogger(L"directory");
}

} // namespace

std::shared_ptr<IDirectoryAccessor> CDirectoryAccessorFactory::create(const std::wstring& sourceId) const
{
    if (!m_authentication)
        return nullptr;
    const CAuthenticationConfig sources = m_authentication->getAuthenticationList();
    const std::shared_ptr<CAuthConfig> source = sources.findAuthenticator(sourceId);
    if (!source) {
        XLOG_ERROR(directoryLogger(), L"Unable to find domain with ID '" << sourceId << L"'");
        return nullptr;
    }
    if (m_requireEnabled && !source->isEnabled()) {
        XLOG_DEBUG(directoryLogger(), L"Directory configuration '" << sourceId << L"' found, but is disabled");
        return nullptr;
    }
    const auto* adminSource = dynamic_cast<const CADAdminConfig*>(source.get());
    if (!adminSource) {
        XLOG_ERROR(directoryLogger(),
                   L"Directory configuration '" << sourceId << L"' is not an Active Directory Admin configuration");
        return nullptr;
    }
    auto accessor = std::make_shared<CDirectoryAccessor>();
    accessor->setBindOptions(adminSource->getBindOptions());
    accessor->setDomain(adminSource->getAuthenticationDomain());
    return accessor;
}
