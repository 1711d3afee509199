#include "shared/Common/ServiceHelper.h"

#include "platform/LastError.h"
#include "platform/ServiceControl.h"
#include "shared/Common/CharConvert.h"
#include "shared/Common/Loggers.h"
#include "shared/Common/ProcessInfo.h"
#include "shared/Common/Utility.h"
#include "shared/Common/xlogger.h"

namespace {

constexpr wchar_t kServiceArgument[] = L"-Service";
// The service needs the remote-procedure-call service and the network
// providers (see platform/ServiceControlSystemd.h for what they become).
constexpr const wchar_t* kDependencies[] = {L"RpcSs", L"+NetworkProvider"};

constexpr wchar_t kCouldNotCreate[] = L"Couldn't create service";
constexpr wchar_t kCouldNotDelete[] = L"Service could not be deleted";

std::wstring failureText(DWORD code) {
    platform::setLastError(code);
    return getErrorText(code);
}

void logStartFailure(const std::wstring& serviceName, DWORD code) {
    XLOG_ERROR(loggers::server(), L"Unable to start service '" << serviceName << L"' : " << failureText(code));
}

} // namespace

bool CServiceHelper::startService(const std::wstring& serviceName, const std::vector<std::wstring>& arguments) {
    static_cast<void>(arguments);
    const auto manager = platform::openServiceManager();
    const DWORD code = manager->start(serviceName);
    if (code == ERROR_SERVICE_DOES_NOT_EXIST || code == ERROR_INVALID_NAME)
        return false;
    if (code != ERROR_SUCCESS)
        logStartFailure(serviceName, code);
    return code == ERROR_SUCCESS;
}

bool CServiceHelper::startService(const std::wstring& serviceName) {
    return startService(serviceName, {kServiceArgument});
}

bool CServiceHelper::stopService(const std::wstring& serviceName) {
    const auto manager = platform::openServiceManager();
    const DWORD code = manager->stop(serviceName);
    if (code == ERROR_SERVICE_DOES_NOT_EXIST || code == ERROR_INVALID_NAME)
        return true;
    if (code != ERROR_SUCCESS)
        XLOG_ERROR(loggers::server(), L"Unable to stop service '" << serviceName << L"' : " << failureText(code));
    return code == ERROR_SUCCESS;
}

std::tuple<bool, std::wstring> CServiceHelper::queryServiceStartName(const std::wstring& serviceName) {
    const auto manager = platform::openServiceManager();
    platform::ServiceConfig config;
    const DWORD code = manager->queryConfig(serviceName, config);
    if (code == ERROR_SUCCESS)
        return {true, config.account};
    if (code != ERROR_SERVICE_DOES_NOT_EXIST && code != ERROR_INVALID_NAME && code != ERROR_ACCESS_DENIED)
        logStartFailure(serviceName, code);
    return {false, std::wstring()};
}

std::tuple<bool, bool> CServiceHelper::serviceExists(const std::wstring& serviceName) {
    const auto manager = platform::openServiceManager();
    platform::ServiceConfig config;
    switch (manager->queryConfig(serviceName, config)) {
    case ERROR_SUCCESS:
        return {true, true};
    case ERROR_SERVICE_DOES_NOT_EXIST:
        return {true, false};
    default:
        return {false, false};
    }
}

std::optional<DWORD> CServiceHelper::queryPreshutdownTimeout(const std::wstring& serviceName) {
    const auto manager = platform::openServiceManager();
    DWORD milliseconds = 0;
    if (manager->queryStopTimeout(serviceName, milliseconds) != ERROR_SUCCESS || milliseconds == 0)
        return std::nullopt;
    return milliseconds;
}

bool CServiceHelper::setLocalSystemAccount(const std::wstring& serviceName, const std::wstring& account,
                                           const std::wstring& password) {
    const std::wstring sent = account == platform::kSystemAccount ? std::wstring() : password;
    const auto manager = platform::openServiceManager();
    return manager->changeAccount(serviceName, account, sent) == ERROR_SUCCESS;
}

bool CServiceHelper::installService() {
    if (const auto [answered, exists] = serviceExists(m_serviceName); answered && exists)
        return true;

    platform::ServiceConfig config;
    config.displayName = m_serviceName;
    config.command = {convert::WideToUtf8(CProcessInfo::getExecutablePath()), convert::WideToUtf8(kServiceArgument)};
    config.autoStart = true;
    config.interactive = m_interactive;
    config.dependencies.assign(std::begin(kDependencies), std::end(kDependencies));
    config.account = platform::kSystemAccount;

    const auto manager = platform::openServiceManager();
    if (manager->create(m_serviceName, config) != ERROR_SUCCESS) {
        XLOG_ERROR(loggers::server(), kCouldNotCreate);
        return false;
    }
    return true;
}

bool CServiceHelper::uninstallService() {
    const auto [answered, exists] = serviceExists(m_serviceName);
    if (!answered)
        return false;
    if (!exists)
        return true;
    const auto manager = platform::openServiceManager();
    const DWORD code = manager->remove(m_serviceName);
    if (code != ERROR_SUCCESS && code != ERROR_SERVICE_DOES_NOT_EXIST) {
        XLOG_ERROR(loggers::server(), kCouldNotDelete);
        return false;
    }
    return true;
}
