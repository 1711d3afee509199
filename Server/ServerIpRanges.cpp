// The administration tools' changes of single entries of the IP access
// list. Neither operation writes the list's file; the caller saves it.

#include "Server/Server.h"

#include "Server/AdminOperationRules.h"
#include "shared/Common/Loggers.h"
#include "shared/Common/xlogger.h"
#include "shared/Net/IpAccessEntry.h"

bool CServer::addIpRangeToAccessList(const CIpAccessEntry& entry, std::wstring& error)
{
    if (std::optional<std::wstring> refusal = adminrules::checkIpRangeOrder(entry)) {
        error = std::move(*refusal);
        return false;
    }
    const int outcome = m_accessManager.addEntry(entry, true);
    XLOG_INFO(loggers::server(), adminrules::ipRangeAddedLine(entry, outcome));
    return outcome != kIpEntryExists;
}

bool CServer::deleteIpRangeFromAccessList(const CIpAccessEntry& entry, std::wstring& /*error*/)
{
    const bool removed = m_accessManager.removeEntry(entry);
    if (removed)
        XLOG_INFO(loggers::server(), adminrules::ipRangeDeletedLine(entry));
    return removed;
}
