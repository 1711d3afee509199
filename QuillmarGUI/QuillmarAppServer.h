#pragma once
// The application object of the service role: announces itself in the
// event log, makes sure no other server runs on the machine (the server
// mutex), creates the one server, initialises and starts it, waits for the
// stop request and then destroys the server, which stops it in order.

#include "QuillmarGUI/HostedServer.h"
#include "QuillmarGUI/ServiceApplication.h"

#include <memory>
#include <mutex>
#include <string>

class CQuillmarAppServer : public CServiceApplication {
public:
    CQuillmarAppServer(std::wstring executablePath, std::wstring applicationFolder, std::wstring dataFolder,
                       HostedServerFactory serverFactory);
    ~CQuillmarAppServer() override;

    // The exit codes of run(): 0 after a server ran and stopped.
    static constexpr int kExitServerNotStarted = 1; // it could not be made, initialised or started
    static constexpr int kExitAlreadyRunning = 2;   // another server holds the server mutex

    int run() override;
    void terminateService() override;

private:
    std::unique_ptr<IHostedServer> takeServer();

    std::wstring m_executablePath;
    std::wstring m_applicationFolder;
    std::wstring m_dataFolder;
    HostedServerFactory m_serverFactory;

    std::mutex m_serverLock; // guards m_server and m_stopRequested
    std::unique_ptr<IHostedServer> m_server;
    // A stop request that came before the server existed: the server is
    // then not started at all.
    bool m_stopRequested = false;
};
