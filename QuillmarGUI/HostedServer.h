#pragma once
// The server as the service application drives it: create, initialise,
// start, wait for the stop request, destroy. The real one wraps CServer
// (QuillmarGUI/ServerHost.h); tests give a fake.

#include "platform/Win32Types.h"

#include <functional>
#include <memory>
#include <string>

class IHostedServer {
public:
    virtual ~IHostedServer() = default;
    // Whether the server runs under the service manager.
    virtual void setRunningAsService(bool service) = 0;
    virtual bool initialize(const std::wstring& applicationFolder, const std::wstring& dataFolder) = 0;
    virtual bool startServer() = 0;
    // Blocks until the stop request (requestStop) has been made.
    virtual void waitForStopRequest() = 0;
    // The time the stop may take and the callback the server calls while
    // it shuts down.
    virtual void setShutdownProgressCallback(DWORD timeoutMs, std::function<void()> progress) = 0;
    // Stops the periodic timers and releases waitForStopRequest. Only
    // signals; the destruction does the work.
    virtual void requestStop() = 0;
};

using HostedServerFactory = std::function<std::unique_ptr<IHostedServer>()>;
