// The server's table of running transfers, kept from the notifications the
// sessions post (begun, progressed, ended, session gone), the server's own
// download and upload meters fed from it, and the status the console polls.

#include "Server/Server.h"

#include "Server/ServerSettingsRules.h"
#include "shared/Common/Loggers.h"
#include "shared/Common/xlogger.h"
#include "shared/Net/ComMsg.h"

#include <memory>
#include <new>

static_assert(CServerStatus::kCounterCount == IServer::kStatisticsCount,
              "the status carries every statistics counter");

void CServer::beginTransfer(const CNewTransferMsg& started)
{
	const std::int32_t type = started.getTransferType() ? CFileTransfer::Upload : CFileTransfer::Download;
	try {
		auto record = std::make_unique<CServerFileTransfer>(started.getId(), type, started.getUserName(),
		                                                    started.getLocalFile(), started.getRemoteFile(),
		                                                    started.getStartPosition(), started.getTotalSize(),
		                                                    started.getSecure() != 0);
		Concurrency::critical_section::scoped_lock guard(m_transfersLock);
		// A second start for a session keeps the first record.
		m_transfers.try_emplace(started.getId(), std::move(record));
	} catch (const std::bad_alloc&) {
		// The transfer runs on unlisted; the notification thread goes on.
		XLOG_ERROR(loggers::server(), L"Unable to record the transfer of session " << started.getId()
		                                  << L": out of memory");
	}
}

void CServer::updateTransferProgress(const CUpdateProgressMsg& progress)
{
	Concurrency::critical_section::scoped_lock guard(m_transfersLock);
	const auto found = m_transfers.find(progress.getId());
	if (found == m_transfers.end())
		return;
	CServerFileTransfer& record = *found->second;
	addToServerMeter(record.type, record.updateProgress(progress.getPosition()));
}

void CServer::endTransfer(const CEndTransferMsg& ended)
{
	ModifyStat(ended.getStatisticKind(), ended.getBytes());
	removeTransfer(ended.getId());
}

void CServer::removeTransfer(std::int32_t connectionId)
{
	Concurrency::critical_section::scoped_lock guard(m_transfersLock);
	m_transfers.erase(connectionId);
}

void CServer::addToServerMeter(std::int32_t transferType, std::uint64_t bytes)
{
	Concurrency::critical_section::scoped_lock guard(m_metersLock);
	if (transferType == CFileTransfer::Upload) {
		m_uploadMeter.addBytes(bytes);
		m_uploadRate.store(m_uploadMeter.getLastRate());
	} else {
		m_downloadMeter.addBytes(bytes);
		m_downloadRate.store(m_downloadMeter.getLastRate());
	}
}

bool CServer::getFileTransfers(std::vector<CFileTransfer>& transfers)
{
	Concurrency::critical_section::scoped_lock guard(m_transfersLock);
	for (const auto& [id, record] : m_transfers)
		transfers.push_back(static_cast<const CFileTransfer&>(*record));
	return true;
}

bool CServer::getCurrentStatus(CServerStatus& status, std::int32_t listenerId)
{
	status.startedOn = m_startTicks.load() / serverrules::kTicksPerSecond;
	status.totalConnections = getAllCurrentConnectionCount();
	status.upBandwidth = m_uploadRate.load();
	status.downBandwidth = m_downloadRate.load();
	status.isStarted = m_started.load();
	m_statistics.copyTo(status.stats);
	status.activeListenerConnections = getCurrentConnectionCount(listenerId);
	status.isSummaryChanged = m_statusChanged.load();
	return true;
}

bool CServer::CurrentStatus(CServerStatus& status, std::int32_t listenerId)
{
	return getCurrentStatus(status, listenerId);
}

bool CServer::GetFileTransfers(std::vector<CFileTransfer>& transfers)
{
	return getFileTransfers(transfers);
}
