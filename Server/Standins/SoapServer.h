#pragma once
// Stand-in of the administration API's host until the API exists: it takes
// the parameters the server builds for it, opens no socket and reports that
// it could not start, so the server runs without the administration API.

#include "Server/Standins/StandinLog.h"
#include "shared/Security/AccountCredentials.h"
#include "shared/Security/SslSettings.h"

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

class IServer;

// What the administration API's host needs to start or reconfigure.
class CSoapServerParameters {
public:
    CSslSettings tlsSettings;
    std::int32_t port = 0;
    std::uint32_t temporaryPort = 0;
    bool allowRemoteConnections = false;
    bool allowCompression = false;
    std::vector<CAccountCredentials> credentials;
};

class CSoapServer {
public:
    // (success, error text); the stand-in never starts.
    std::pair<bool, std::wstring> initialize(const CSoapServerParameters& /*parameters*/, IServer* /*server*/)
    {
        standin::logCall(L"CSoapServer", L"initialize");
        return {false, L"The administration API is not available"};
    }
    void reconfigure(const CSoapServerParameters& /*parameters*/) { standin::logCall(L"CSoapServer", L"reconfigure"); }
    // The port the host bound; 0 while it has none.
    std::int32_t getBoundPort() const { return 0; }
};
