#include "platform/ServiceControl.h"

#include "platform/ServiceControlBuiltin.h"
#include "platform/ServiceControlSystemd.h"

#include <cstdlib>
#include <cstring>
#include <sys/stat.h>

namespace platform {

namespace {

// The longest key name the registry holds.
constexpr std::size_t kMaxServiceName = 255;
constexpr char kSystemdRunDirectory[] = "/run/systemd/system";
constexpr char kManagerOverride[] = "QUILLMAR_SERVICE_MANAGER";

} // namespace

DWORD validateServiceName(std::wstring_view name) {
    if (name.empty() || name.size() > kMaxServiceName)
        return ERROR_INVALID_NAME;
    for (wchar_t ch : name)
        if (ch == L'/' || ch == L'\\' || ch < 0x20 || ch == 0x7F)
            return ERROR_INVALID_NAME;
    return ERROR_SUCCESS;
}

bool systemdIsRunning() {
    struct stat st {};
    return ::lstat(kSystemdRunDirectory, &st) == 0 && S_ISDIR(st.st_mode);
}

std::unique_ptr<ServiceManager> openServiceManager() {
    const char* choice = std::getenv(kManagerOverride);
    const bool systemd = choice && *choice ? std::strcmp(choice, "systemd") == 0 : systemdIsRunning();
    if (systemd)
        return std::make_unique<SystemdServiceManager>();
    return std::make_unique<BuiltinServiceManager>();
}

} // namespace platform
