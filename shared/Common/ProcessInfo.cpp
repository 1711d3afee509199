#include "shared/Common/ProcessInfo.h"

#include "platform/LastError.h"
#include "platform/Process.h"
#include "platform/SystemTime.h"
#include "shared/Common/CharConvert.h"
#include "shared/Common/Loggers.h"
#include "shared/Common/xlogger.h"

namespace {

struct MachineName {
    std::uint16_t machine;
    CProcessType type;
    const wchar_t* logText;
};

constexpr MachineName kMachines[] = {
    {platform::kImageMachineI386, CProcessType::I386, L" is = I386 (x86)"},
    {platform::kImageMachineIA64, CProcessType::IA64, L" is = IA64 (Intel IPF)"},
    {platform::kImageMachineAMD64, CProcessType::AMD64, L" is = AMD64 (x64)"},
};

constexpr wchar_t kUnknownLogText[] = L" is = Unknown";

} // namespace

std::wstring CProcessInfo::getExecutablePath() {
    const std::string path = platform::executablePath();
    if (!path.empty())
        return convert::Utf8ToWide(path);
    XLOG_WARN(loggers::server(), L"Error getting executable path: " << platform::getLastError());
    return convert::Utf8ToWide(platform::startupProgramPath());
}

CProcessType CProcessInfo::getMachineType() { return getMachineTypeOf(getExecutablePath()); }

CProcessType CProcessInfo::getMachineTypeOf(const std::wstring& path) {
    std::uint16_t machine = platform::kImageMachineNone;
    const DWORD status = platform::readImageMachine(convert::WideToUtf8(path), machine);
    if (status != ERROR_SUCCESS && status != platform::kErrorBadExeFormat) {
        XLOG_ERROR(loggers::server(), L"getMachineType Error: couldn't open or map " << path);
        return CProcessType::Unknown;
    }
    if (machine == platform::kImageMachineNone)
        return CProcessType::Unknown;
    CProcessType type = CProcessType::Unknown;
    const wchar_t* logText = kUnknownLogText;
    for (const auto& known : kMachines) {
        if (known.machine == machine) {
            type = known.type;
            logText = known.logText;
        }
    }
    XLOG_TRACE(loggers::server(), L"MachineType of " << path << logText);
    return type;
}

bool fileTimeToTimeT(std::time_t* result, DWORD lowDateTime, DWORD highDateTime) {
    if (result == nullptr)
        return false;
    const auto ticks = static_cast<std::int64_t>((static_cast<std::uint64_t>(highDateTime) << 32) | lowDateTime);
    *result = static_cast<std::time_t>((ticks - static_cast<std::int64_t>(kFileTimeUnixEpoch)) /
                                      static_cast<std::int64_t>(kFileTimeTicksPerSecond));
    return true;
}
