#include "QuillmarGUI/ServiceApplication.h"

#include "shared/Common/LogContextScope.h"
#include "shared/Common/ServiceHelper.h"

CServiceApplication::CServiceApplication()
    : m_reporter([](const platform::ServiceStatusReport& report) { platform::reportServiceStatus(report); }) {
    m_status.waitHintMs = kWaitHintMs;
}

void CServiceApplication::setServiceParameters(const std::wstring& serviceName, bool interactive) {
    setServiceName(serviceName);
    std::lock_guard lock(m_statusLock);
    m_status = platform::ServiceStatusReport{};
    m_status.currentState = platform::SERVICE_STOPPED;
    m_status.waitHintMs = kWaitHintMs;
    m_counter = 0;
    (void)interactive; // kept by the service record at install time; no desktop here
}

void CServiceApplication::setStatusReporter(StatusReporter reporter) {
    std::lock_guard lock(m_statusLock);
    m_reporter = std::move(reporter);
}

void CServiceApplication::unsafe_report() {
    if (m_reporter)
        m_reporter(m_status);
}

void CServiceApplication::setStatus(DWORD state) {
    std::lock_guard lock(m_statusLock);
    m_status.currentState = state;
    if (state == platform::SERVICE_RUNNING || state == platform::SERVICE_STOPPED) {
        m_counter = 0;
        m_status.checkPoint = 0;
    } else {
        m_status.checkPoint = ++m_counter;
    }
    unsafe_report();
}

void CServiceApplication::reportStopProgress() { setStatus(platform::SERVICE_STOP_PENDING); }

DWORD CServiceApplication::exitCode() const {
    std::lock_guard lock(m_statusLock);
    return m_status.win32ExitCode;
}

platform::ServiceStatusReport CServiceApplication::status() const {
    std::lock_guard lock(m_statusLock);
    return m_status;
}

void CServiceApplication::Run() {
    if (isServiceMode()) {
        const bool dispatched = platform::runServiceDispatcher([this] { serviceMain(); },
                                                               [this](DWORD control) { return handleControl(control); });
        if (!dispatched)
            m_serviceMode.store(false);
    }
    if (!isServiceMode()) {
        const int result = run();
        std::lock_guard lock(m_statusLock);
        m_status.win32ExitCode = static_cast<DWORD>(result);
    }
}

void CServiceApplication::serviceMain() {
    CLogContextScope context(L"server");
    {
        std::lock_guard lock(m_statusLock);
        m_status.currentState = platform::SERVICE_START_PENDING;
        m_status.checkPoint = m_counter + 1;
        unsafe_report();
        m_status.win32ExitCode = 0;
    }
    setStatus(platform::SERVICE_RUNNING);
    if (const auto configured = CServiceHelper::queryPreshutdownTimeout(serviceHelper().serviceName()))
        m_preshutdownTimeout.store(*configured);
    const int result = run();
    {
        // The service manager learns that a run that failed did not stop
        // normally; it is also the process's exit code.
        std::lock_guard lock(m_statusLock);
        m_status.win32ExitCode = static_cast<DWORD>(result);
    }
    setStatus(platform::SERVICE_STOPPED);
}

DWORD CServiceApplication::handleControl(DWORD control) {
    switch (control) {
    case platform::SERVICE_CONTROL_STOP:
        m_stopTimeout.store(kStopRequestTimeoutMs);
        setStatus(platform::SERVICE_STOP_PENDING);
        terminateService();
        return 0;
    case platform::SERVICE_CONTROL_PAUSE:
        pause();
        return 0;
    case platform::SERVICE_CONTROL_CONTINUE:
        resume();
        return 0;
    case platform::SERVICE_CONTROL_INTERROGATE:
        setStatus(status().currentState);
        return 0;
    case platform::SERVICE_CONTROL_PRESHUTDOWN:
        m_stopTimeout.store(m_preshutdownTimeout.load());
        [[fallthrough]];
    case platform::SERVICE_CONTROL_SHUTDOWN:
        setStatus(platform::SERVICE_STOP_PENDING);
        terminateService();
        return 0;
    default:
        return platform::ERROR_CALL_NOT_IMPLEMENTED;
    }
}
