#include "QuillmarGUI/QuillmarAppServer.h"

#include "platform/Com.h"
#include "shared/Common/CoInitializer.h"
#include "shared/Common/GlobalMutex.h"
#include "shared/Common/WindowsEventLog.h"
#include "shared/Common/xlogger.h"

#include <new>

namespace {

constexpr wchar_t kEventMessageFile[] = L"/en.dll";

} // namespace

CQuillmarAppServer::CQuillmarAppServer(std::wstring executablePath, std::wstring applicationFolder,
                                       std::wstring dataFolder, HostedServerFactory serverFactory)
    : m_executablePath(std::move(executablePath)), m_applicationFolder(std::move(applicationFolder)),
      m_dataFolder(std::move(dataFolder)), m_serverFactory(std::move(serverFactory)) {}

CQuillmarAppServer::~CQuillmarAppServer() { takeServer().reset(); }

std::unique_ptr<IHostedServer> CQuillmarAppServer::takeServer() {
    std::lock_guard lock(m_serverLock);
    return std::move(m_server);
}

int CQuillmarAppServer::run() {
    auto logger = log4cxx::XLogger::getLogger(L"server");
    CWindowsEventLog eventLog(kEventSourceName);
    eventLog.initializeEventLogging(m_applicationFolder + kEventMessageFile);
    CCoInitializer com(COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE);

    CGlobalMutex serverMutex(kServerRunningMutexName);
    if (serverMutex.alreadyExists() || !serverMutex.isHeld()) {
        XLOG_WARN(logger, kEventTextAlreadyRunning);
        eventLog.reportEvent(kEventCannotStart, EVENTLOG_WARNING_TYPE, kEventCategoryService, L"%ls",
                             kEventTextAlreadyRunning);
        return kExitAlreadyRunning;
    }

    std::unique_ptr<IHostedServer> created;
    try {
        created = m_serverFactory ? m_serverFactory() : nullptr;
    } catch (const std::bad_alloc&) {
        created.reset();
    }
    if (!created) {
        XLOG_WARN(logger, kEventTextNoMemory);
        eventLog.reportEvent(kEventCannotStart, EVENTLOG_WARNING_TYPE, kEventCategoryService, L"%ls",
                             kEventTextNoMemory);
        return kExitServerNotStarted;
    }
    IHostedServer& server = *created;
    bool stopRequested = false;
    {
        std::lock_guard lock(m_serverLock);
        m_server = std::move(created);
        stopRequested = m_stopRequested;
    }
    eventLog.reportEvent(kEventStarting, EVENTLOG_INFORMATION_TYPE, kEventCategoryService, L"%ls",
                         kEventTextServiceStarting);

    server.setRunningAsService(isServiceMode());
    // A stop requested before the server existed is no failure to start.
    const bool started =
        stopRequested || (server.initialize(m_applicationFolder, m_dataFolder) && server.startServer());
    if (started && !stopRequested)
        server.waitForStopRequest();

    // The server's destructor stops it (listeners, data files, sessions)
    // and ends its threads, on this thread.
    takeServer().reset();
    eventLog.reportEvent(kEventStopped, EVENTLOG_INFORMATION_TYPE, kEventCategoryService, L"%ls",
                         kEventTextServiceStopped);
    return started ? 0 : kExitServerNotStarted;
}

void CQuillmarAppServer::terminateService() {
    std::lock_guard lock(m_serverLock);
    if (!m_server) {
        m_stopRequested = true;
        return;
    }
    m_server->setShutdownProgressCallback(stopTimeout(), [this] { reportStopProgress(); });
    m_server->requestStop();
}
