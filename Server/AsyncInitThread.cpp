#include "Server/AsyncInitThread.h"

#include "shared/Common/LogContextScope.h"
#include "shared/Common/Loggers.h"
#include "shared/Common/Utility.h"
#include "shared/Common/xlogger.h"
#include "shared/Net/AsyncListener.h"
#include "shared/Net/ComMsg.h"
#include "shared/Net/IPAddress.h"

namespace {

constexpr char kAsyncInitThreadName[] = "CAsyncInitThread";
constexpr DWORD kDestructionWaitMs = 60000;

} // namespace

CAsyncInitThread::CAsyncInitThread(IAsyncListener* listener, WanLookupFactory wanLookups,
	std::shared_ptr<IReleaseFeed> releases)
	: m_listener(listener), m_wanLookups(std::move(wanLookups)), m_releases(std::move(releases))
{
}

CAsyncInitThread::~CAsyncInitThread()
{
	// The job reads this object's fields: a running lookup must end first.
	WaitForExit(kDestructionWaitMs);
}

void CAsyncInitThread::setProxy(std::wstring address, std::int32_t port)
{
	m_proxyAddress = std::move(address);
	m_proxyPort = port;
}

int CAsyncInitThread::Run()
{
	m_exitCode = Start();
	return ExitInstance();
}

int CAsyncInitThread::Start()
{
	CUtility::setThreadName(CUtility::getCurrentThreadId(), kAsyncInitThreadName);
	CLogContextScope scope(L"server");
	if (m_detectWan)
		detectWanAddress();
	if (m_checkUpdates)
		checkForUpdates();
	return 0;
}

void CAsyncInitThread::detectWanAddress()
{
	const log4cxx::LoggerPtr logger = loggers::server();
	std::unique_ptr<IWanAddressLookup> lookups = m_wanLookups ? m_wanLookups(m_proxyAddress, m_proxyPort) : nullptr;
	std::wstring address;
	const bool found = lookups
		&& (lookups->getWANAddressQuillmar(address) || lookups->getWANAddressDynDNS(address)
			|| lookups->getWANAddress(address));
	if (!found) {
		XLOG_WARN(logger, L"Unable to detect WAN address. Please try again later.");
		return;
	}
	const CNewWANAddressMsg message(address, false);
	XLOG_SYSTEM(logger, L"WAN IP detected as " << CIPAddress(address).toString());
	if (m_listener != nullptr)
		m_listener->newWANAddress(message);
}

void CAsyncInitThread::checkForUpdates()
{
	const log4cxx::LoggerPtr logger = loggers::server();
	CVersionUpdateInfo latest;
	const CVersionInfo running = m_running;
	const bool success = m_releases && m_releases->getLatestReleaseInfo(running, latest);
	if (m_listener == nullptr) {
		XLOG_WARN(logger, L"Unable to report update check");
		return;
	}
	if (success)
		XLOG_SYSTEM(logger, L"Update check succeeded");
	else
		XLOG_WARN(logger, L"Unable to perform update check");
	m_listener->asyncResult(success, latest);
}
