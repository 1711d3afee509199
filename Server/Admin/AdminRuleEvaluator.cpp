#include "Server/Admin/AdminRuleEvaluator.h"

#include "ServerAPI/AdminCustomSettings.h"
#include "shared/Common/xlogger.h"

#include <utility>

CAdminRuleEvaluator::CAdminRuleEvaluator(std::shared_ptr<IDirectoryAccessor> accessor,
                                         std::vector<CAdminAccount> directoryAdmins,
                                         IAdminCustomSettings& customSettings)
    : m_accessor(std::move(accessor)), m_directoryAdmins(std::move(directoryAdmins)), m_customSettings(customSettings)
{
}

std::optional<DirectoryUserAttributes> CAdminRuleEvaluator::authenticatedUserAttributes(
    const std::wstring& name, const std::wstring& /*password*/) const
{
    const log4cxx::LoggerPtr logger = log4cxx::XLogger::getLogger(L"directory");
    if (m_accessor)
        XLOG_WARN(logger, L"Directory administrator logins are not available yet: the directory of domain '"
                              << m_accessor->getDomain() << L"' is not asked");
    XLOG_INFO(logger, L"User failed authentication: '" << name << L"'");
    return std::nullopt;
}

std::optional<CAdminAccount> CAdminRuleEvaluator::authorizeAsAdmin(const DirectoryUserAttributes& /*attributes*/) const
{
    // No directory confirms a user yet, so there are no attributes to match.
    return std::nullopt;
}
