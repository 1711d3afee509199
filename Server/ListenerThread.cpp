#include "Server/ListenerThread.h"

#include "shared/Common/CoInitializer.h"
#include "shared/Common/LogContextScope.h"
#include "shared/Common/Utility.h"
#include "shared/Common/xlogger.h"

namespace {

constexpr char kThreadName[] = "Listener Thread";

} // namespace

CListenerThread::CListenerThread()
{
	if (CReactor::waitListCapacity() < kReservedWaitHandles)
		CReactor::reserveWaitList(kReservedWaitHandles);
}

CListenerThread::~CListenerThread()
{
	if (m_stop)
		m_stop->set();
	// A resumed loop sees the stop at once; a thread never resumed ends
	// when the base lets it go, after this bounded wait.
	WaitForExit(kDestructionWaitMs);
}

int CListenerThread::InitInstance(int priority)
{
	m_started.reset();
	auto stop = std::make_shared<CReactorEvent>();
	if (!stop->valid())
		return 0;
	m_stop = std::move(stop);
	return CThreadBase::InitInstance(priority);
}

int CListenerThread::Run()
{
	CUtility::setThreadName(CUtility::getCurrentThreadId(), kThreadName);
	CCoInitializer com(COINIT_MULTITHREADED | COINIT_DISABLE_OLE1DDE);
	const log4cxx::LoggerPtr logger = log4cxx::XLogger::getLogger(L"server");
	CLogContextScope scope(L"server");
	m_started.set();
	// The thread keeps its own reference: a later start replaces m_stop.
	const std::shared_ptr<CReactorEvent> stop = m_stop;
	if (!m_reactor.eventLoop(*stop)) {
		XLOG_FATAL(logger, L"Unexpected error: Exiting Listener Thread");
		m_exitCode = -1;
	}
	return ExitInstance();
}

int CListenerThread::ExitInstance()
{
	return CThreadBase::ExitInstance();
}

bool CListenerThread::waitForStart(unsigned timeoutMs)
{
	return m_started.wait(timeoutMs) == 0;
}

void CListenerThread::stop()
{
	if (m_stop)
		m_stop->set();
}
