#include "QuillmarGUI/ServerHost.h"

#include "Server/Server.h"

namespace serverhost {

namespace {

// CServer as the service application drives it.
class CServerHost : public IHostedServer {
public:
    void setRunningAsService(bool service) override { m_server.setRunningAsService(service); }
    bool initialize(const std::wstring& applicationFolder, const std::wstring& dataFolder) override {
        return m_server.initialize(applicationFolder, dataFolder, nullptr).first;
    }
    bool startServer() override { return m_server.startServer(); }
    void waitForStopRequest() override { m_server.getStopEvent().wait(); }
    void setShutdownProgressCallback(DWORD timeoutMs, std::function<void()> progress) override {
        m_server.setShutdownProgressCallback(timeoutMs, std::move(progress));
    }
    void requestStop() override {
        m_server.stopTimers();
        m_server.getStopEvent().set();
    }

private:
    CServer m_server;
};

} // namespace

HostedServerFactory serverFactory() {
    return [] { return std::make_unique<CServerHost>(); };
}

} // namespace serverhost
