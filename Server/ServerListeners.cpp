// The server's side of its listener manager: what the manager asks of the
// server (settings, paths, the console queue, the reactor), the listeners
// file it reads and writes, and the listener operations of the server,
// which hand each call to the manager.

#include "Server/Server.h"

#include "Server/ComQueue.h"
#include "Server/ListenerManager.h"
#include "XmlSerializers/Listeners/XMLInterfaceSerializer2.h"
#include "shared/Net/ComMsg.h"

#include <set>

// What the listener manager needs of the server.
class CServerListenerHost : public IListenerHost {
public:
    explicit CServerListenerHost(CServer& server) : m_server(server) {}

    CQuillmarConfig getConfigurationCopy() override
    {
        CQuillmarConfig copy(false);
        m_server.m_configuration.getAllValues(copy);
        return copy;
    }
    void storeConfiguration(const CConfig& configuration) override
    {
        m_server.m_configuration.setConfiguration(configuration);
    }
    std::wstring getLocalWebAccessKey() override { return m_server.m_configuration.getAdminListenerKey(); }
    CSshSettings getSshSettings() override
    {
        CSshSettings settings;
        m_server.getSshSettings(settings);
        return settings;
    }
    std::wstring getDataPath() override { return m_server.getDataPath(); }
    std::wstring getInstallPath() override { return m_server.getInstallPath(); }
    void sendConsoleMessage(const CComMsg& message) override { CComQueue::getInstance().SendMessageW(message); }
    void shutdownConnectionsOnInterface(std::int32_t listenerId) override
    {
        m_server.shutdownConnectionsOnInterface(listenerId);
    }
    bool isGeolocationEnabled() override { return m_server.m_connectionGeolocation.load(); }
    bool queueWanGeolocation(const CIPAddress& address) override
    {
        return Concurrency::send(m_server.m_geoWorkQueue, GeoAgentWork{GeoAgentLocateServer, address});
    }
    IServerNetServices& getNetServices() override { return m_server; }
    IClientServices* getClientServices() override { return &m_server.m_accountPolicy; }
    CReactor* getReactor() override
    {
        return m_server.m_listenerThread.StillActive() ? &m_server.m_listenerThread.getReactor() : nullptr;
    }

private:
    CServer& m_server;
};

namespace {

// The listeners file, read and written through its serializer.
class CServerListenerFile : public IListenerFile {
public:
    CServerListenerFile(std::wstring path, std::wstring dataFolder)
        : m_path(std::move(path)), m_dataFolder(std::move(dataFolder))
    {
    }

    LoadResult load(const std::vector<std::wstring>& newAddresses, const std::wstring& wanAddress,
                    const ListenerDefaults& defaults) override
    {
        LoadResult result;
        std::set<CIPAddress> addresses;
        for (const std::wstring& text : newAddresses)
            addresses.insert(CIPAddress(text));
        CXMLInterfaceSerializer2::TypeDefaults typeDefaults(defaults.begin(), defaults.end());
        CXMLInterfaceSerializer2 serializer(result.listeners, std::move(addresses), wanAddress,
                                            std::move(typeDefaults), m_dataFolder);
        result.loaded = serializer.load(m_path, result.error);
        return result;
    }

    std::pair<bool, std::wstring> save(const CInterfaces::List& listeners, const CInterfaces::List& removed) override
    {
        CInterfaces::List copy = listeners;
        CXMLInterfaceSerializer2 serializer(copy);
        serializer.setRemoved(removed);
        std::wstring error;
        const bool saved = serializer.save(m_path, error);
        return {saved, error};
    }

private:
    const std::wstring m_path;
    const std::wstring m_dataFolder;
};

} // namespace

void CServer::initializeListenerManager()
{
    m_listenerHost = std::make_shared<CServerListenerHost>(*this);
    m_listenerFile = std::make_shared<CServerListenerFile>(m_listenersFile, m_dataFolder);
    m_listenerManager = std::make_shared<CListenerManager>(*m_listenerHost, m_interfaces, m_runtimeData, *m_listenerFile);
}

bool CServer::loadInterfaces(const std::wstring& /*path*/)
{
    // The manager's file is the server's listeners file.
    return m_listenerManager && m_listenerManager->loadInterfaces();
}

bool CServer::addInterface(const CInterface& listener, bool rejectTypeConflict, std::int32_t& listenerId,
                           std::wstring& error)
{
    if (!m_listenerManager) {
        error = L"The server is not initialized";
        return false;
    }
    return m_listenerManager->addInterface(listener, rejectTypeConflict, listenerId, error);
}

bool CServer::removeInterface(const CInterface& listener)
{
    return m_listenerManager && m_listenerManager->removeInterface(listener);
}

bool CServer::startListening(std::int32_t listenerId, std::wstring& error)
{
    if (!m_listenerManager) {
        error = L"The server is not initialized";
        return false;
    }
    return m_listenerManager->startListening(listenerId, error);
}

bool CServer::stopListening(std::int32_t listenerId, bool shutdownConnections, std::wstring& error)
{
    if (!m_listenerManager) {
        error = L"The server is not initialized";
        return false;
    }
    return m_listenerManager->stopListening(listenerId, shutdownConnections, error);
}

bool CServer::deleteInterface(std::int32_t listenerId)
{
    return m_listenerManager && m_listenerManager->deleteInterface(listenerId);
}

void CServer::removeAllInterfaces()
{
    if (m_listenerManager)
        m_listenerManager->removeAllInterfaces();
}

std::pair<bool, std::wstring> CServer::saveInterfaces()
{
    if (!m_listenerManager)
        return {false, L"The server is not initialized"};
    return m_listenerManager->saveInterfaces();
}

bool CServer::updateInterfacesWithNewWANIP(const CIPAddress& address, bool force)
{
    return !m_listenerManager || m_listenerManager->updateInterfacesWithNewWANIP(address, force);
}

void CServer::setWANIP(const CIPAddress& address, bool force)
{
    updateInterfacesWithNewWANIP(address, force);
}
