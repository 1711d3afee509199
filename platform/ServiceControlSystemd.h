#pragma once
// The service manager when systemd runs the machine.
//
// A service is the unit "<name>.service" (the name escaped the way
// systemd-escape does it) in the unit folder: /etc/systemd/system, or
// $QUILLMAR_PROGRAMDATA/systemd/system when QUILLMAR_PROGRAMDATA is set.
// The unit runs the recorded command (Type=simple, Restart=on-failure,
// After=network.target); User= names an account other than the system's
// (root); an automatic start is WantedBy=multi-user.target and enabled.
// Dependencies map to units: the group "+NetworkProvider" to network.target
// (After=); "RpcSs", the remote-procedure-call service that every Windows
// service may rely on, has no counterpart and adds nothing; any other
// service name to its unit (Requires= and After=).
//
// systemctl is started with an argument vector (posix_spawn), never through
// a shell: daemon-reload after each change of a unit file, enable or disable,
// start, stop, is-active, show. Its exit status 4 (no permission) becomes
// ERROR_ACCESS_DENIED, 5 (no such unit) ERROR_SERVICE_DOES_NOT_EXIST, any
// other failure ERROR_INTERNAL_ERROR.

#include "platform/ServiceControl.h"

#include <optional>
#include <string>

namespace platform {

class SystemdServiceManager : public ServiceManager {
public:
    // unitDirectory and systemctl (a path) default to the machine's.
    explicit SystemdServiceManager(std::string unitDirectory = defaultUnitDirectory(),
                                   std::string systemctl = defaultSystemctl());

    DWORD create(std::wstring_view name, const ServiceConfig& config) override;
    DWORD remove(std::wstring_view name) override;
    DWORD start(std::wstring_view name) override;
    DWORD stop(std::wstring_view name) override;
    DWORD queryConfig(std::wstring_view name, ServiceConfig& config) override;
    DWORD queryState(std::wstring_view name, ServiceState& state) override;
    DWORD changeAccount(std::wstring_view name, std::wstring_view account, std::wstring_view password) override;
    DWORD queryStopTimeout(std::wstring_view name, DWORD& milliseconds) override;

    // The unit's file name for a service name ("Quillmar FTP Server" gives
    // "Quillmar\x20FTP\x20Server.service").
    static std::string unitName(std::wstring_view name);

    // The unit file's text for a service; nothing when a text of the
    // configuration cannot be written into a unit (a line break or another
    // control character).
    static std::optional<std::string> unitText(const ServiceConfig& config);

    // A systemd time span ("1min 30s", "500ms", "infinity") in milliseconds.
    static std::optional<unsigned long long> parseTimeSpan(std::string_view text);

    static std::string defaultUnitDirectory();
    static std::string defaultSystemctl();

    std::string unitPath(std::wstring_view name) const;

private:
    DWORD systemctl(const std::vector<std::string>& arguments, std::string* output = nullptr) const;
    DWORD writeUnit(std::wstring_view name, const ServiceConfig& config) const;
    DWORD readUnit(std::wstring_view name, ServiceConfig& config) const;

    std::string m_unitDirectory;
    std::string m_systemctl;
};

} // namespace platform
