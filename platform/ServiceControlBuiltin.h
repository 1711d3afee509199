#pragma once
// The service manager of our own, for machines that systemd does not run.
//
// Record: the registry key
// "HKEY_LOCAL_MACHINE\SYSTEM\CurrentControlSet\Services\<name>" with the
// values "DisplayName" (REG_SZ), "ImagePath" (REG_SZ, the program),
// "Arguments" (REG_MULTI_SZ), "Start" (REG_DWORD: 2 automatic, 3 on demand),
// "Type" (REG_DWORD: 0x10, 0x110 when interactive), "ErrorControl" (REG_DWORD
// 1), "DependOnService" and "DependOnGroup" (REG_MULTI_SZ) and "ObjectName"
// (REG_SZ, the account).
//
// Running: start spawns the recorded command in a session of its own
// (setsid) and writes "<pid> <start time>" to runtimeStateDir()/services/
// <name>.pid, the start time being the kernel's (field 22 of /proc/<pid>/
// stat). The service runs while that process lives and still has that start
// time, so a pid reused by another process is never taken for the service.
// Stop sends SIGTERM to the service's process group, waits up to the stop
// time-out and then sends SIGKILL. Start, stop and remove of one name are
// serialised across processes by flock on "<name>.lock" beside the pid file.
//
// The service runs under the account of whoever starts it: the recorded
// account is kept and reported, not switched to.

#include "platform/ServiceControl.h"

#include <chrono>

namespace platform {

class BuiltinServiceManager : public ServiceManager {
public:
    static constexpr std::chrono::milliseconds kDefaultStopTimeout{20000};

    explicit BuiltinServiceManager(std::chrono::milliseconds stopTimeout = kDefaultStopTimeout);

    DWORD create(std::wstring_view name, const ServiceConfig& config) override;
    DWORD remove(std::wstring_view name) override;
    DWORD start(std::wstring_view name) override;
    DWORD stop(std::wstring_view name) override;
    DWORD queryConfig(std::wstring_view name, ServiceConfig& config) override;
    DWORD queryState(std::wstring_view name, ServiceState& state) override;
    DWORD changeAccount(std::wstring_view name, std::wstring_view account, std::wstring_view password) override;
    DWORD queryStopTimeout(std::wstring_view name, DWORD& milliseconds) override;

    // The registry path of a service's record (below HKEY_LOCAL_MACHINE).
    static std::wstring recordPath(std::wstring_view name);
    // The pid file of a service.
    static std::string pidFilePath(std::wstring_view name);

private:
    DWORD stopLocked(std::wstring_view name);

    std::chrono::milliseconds m_stopTimeout;
};

} // namespace platform
