#pragma once
// Control of the program's background service: install, remove, start,
// stop and query it. Two service managers stand behind one interface:
//
// - systemd, when it runs the machine (/run/systemd/system exists): the
//   service is a unit file written by SystemdServiceManager and driven with
//   systemctl (platform/ServiceControlSystemd.h);
// - elsewhere a small manager of our own: the service's record is kept in the
//   registry and the service runs as a background process watched through a
//   pid file (platform/ServiceControlBuiltin.h).
//
// QUILLMAR_SERVICE_MANAGER ("systemd" or "builtin") overrides the choice.
//
// Service names are non-empty, at most 255 characters, without control
// characters, '/' or '\' (ERROR_INVALID_NAME otherwise). Every operation
// returns a Windows error code: ERROR_SUCCESS; ERROR_SERVICE_DOES_NOT_EXIST
// for a name that is not installed; ERROR_SERVICE_EXISTS when creating a name
// that is; ERROR_SERVICE_ALREADY_RUNNING when starting a running service;
// ERROR_SERVICE_NOT_ACTIVE when stopping one that does not run; or the code
// of the failure (ERROR_ACCESS_DENIED...).

#include "platform/Win32Types.h"

#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

// The account name that stands for the system's own account (root).
inline constexpr wchar_t kSystemAccount[] = L"LocalSystem";

// What a service is: how it is started and under which account it runs.
struct ServiceConfig {
    std::wstring displayName;
    // The program (an absolute path) and its arguments.
    std::vector<std::string> command;
    // Started when the machine starts.
    bool autoStart = true;
    // Asked to interact with the desktop (kept in the record; no effect here).
    bool interactive = false;
    // Services it needs, and groups of services marked by a leading '+'.
    std::vector<std::wstring> dependencies;
    // The account it runs under; kSystemAccount when empty.
    std::wstring account;
};

enum class ServiceState {
    Stopped,
    Running,
};

class ServiceManager {
public:
    virtual ~ServiceManager() = default;

    virtual DWORD create(std::wstring_view name, const ServiceConfig& config) = 0;
    // Stops the service when it runs, then removes it.
    virtual DWORD remove(std::wstring_view name) = 0;
    // Starts the service with its recorded command.
    virtual DWORD start(std::wstring_view name) = 0;
    virtual DWORD stop(std::wstring_view name) = 0;
    virtual DWORD queryConfig(std::wstring_view name, ServiceConfig& config) = 0;
    virtual DWORD queryState(std::wstring_view name, ServiceState& state) = 0;
    // Changes the account the service runs under (the password is used only
    // by managers that need one; neither here does).
    virtual DWORD changeAccount(std::wstring_view name, std::wstring_view account, std::wstring_view password) = 0;
    // How long the manager lets the service take to stop, in milliseconds.
    virtual DWORD queryStopTimeout(std::wstring_view name, DWORD& milliseconds) = 0;
};

// The service manager of this machine (see above).
std::unique_ptr<ServiceManager> openServiceManager();

// ERROR_SUCCESS for a usable service name, else ERROR_INVALID_NAME.
DWORD validateServiceName(std::wstring_view name);

// True when systemd runs the machine.
bool systemdIsRunning();

} // namespace platform
