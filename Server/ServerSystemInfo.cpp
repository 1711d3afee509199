// The facts about the machine and the program that every log starts with,
// the firewall exception, and the statistics reader handed to reports.

#include "Server/Server.h"

#include "Server/ServerSettingsRules.h"
#include "ServerAPI/IStatsReader.h"
#include "shared/Common/Loggers.h"
#include "shared/Common/OsInfo.h"
#include "shared/Common/ProcessInfo.h"
#include "shared/Common/ServiceHelper.h"
#include "shared/Common/xlogger.h"
#include "shared/Security/SSLUtils.h"

namespace {


} // namespace

void CServer::getSystemInformation(const CServiceResult& service)
{
    const COsInfo& os = COsInfo::shared();
    const std::wstring processor =
        serverrules::formatProcessorLine(os.processorModel, os.processorPackages, os.processorCores,
                                         os.logicalProcessors);

    XLOG_SYSTEM(loggers::server(), processor);
    XLOG_SYSTEM(loggers::server(), os.systemName);
    XLOG_SYSTEM(loggers::server(), CSSLUtils::getOpenSSLVersion());
    XLOG_SYSTEM(loggers::server(), L"");
    const bool x64 = CProcessInfo::getMachineType() == CProcessType::AMD64;
    XLOG_SYSTEM(loggers::server(), L"Quillmar FTP Server " << m_version.toString() << (x64 ? L" (x64)" : L"") << L" started on '"
                                                  << m_hostName << L"'");

    if (m_runningAsService.load()) {
        XLOG_SYSTEM(loggers::server(), L"Installed and started as a Windows Service");
        const auto [found, account] = CServiceHelper::queryServiceStartName(kServiceName);
        if (found && !account.empty())
            XLOG_SYSTEM(loggers::server(), L"Service Log On credentials: " << account);
        else
            XLOG_SYSTEM(loggers::server(), L"Unable to retrieve service Log On credentials");
        XLOG_SYSTEM(loggers::server(), L"");
    } else if (service.installed) {
        XLOG_SYSTEM(loggers::server(), L"Installed as a Windows Service but started in application mode");
        XLOG_SYSTEM(loggers::server(), L"");
    } else if (!service.querySucceeded) {
        XLOG_SYSTEM(loggers::server(), L"Unable to determine if server is installed as a Windows Service");
    }

    // The machine belongs to no Windows domain or workgroup here.
    XLOG_DEBUG(loggers::server(), L"Unable to determine domain membership");
}

void CServer::detectFirewall()
{
    // The program does not change the machine's packet filter: the
    // administrator opens the listeners' ports there.
    XLOG_SYSTEM(loggers::server(), L"Firewall exceptions are not managed by the server on this system: allow the listener ports "
                          L"in the system's packet filter");
}

std::unique_ptr<IStatsReader> CServer::getStatisticsReader()
{
    StatsAgentItem flush;
    flush.kind = StatsAgentItem::kFlush;
    if (!Concurrency::send(m_statsQueue, flush))
        XLOG_WARN(loggers::server(), L"Unable to schedule reporting stats flush to disk operation");
    // No statistics database reader exists yet.
    XLOG_DEBUG(loggers::server(), L"No statistics reader is available");
    return nullptr;
}
