#pragma once
// The service shell: base of the program's application objects. It owns the
// CServiceHelper of the program's service, named right after construction.

#include "shared/Common/ServiceHelper.h"

#include <string>

class CServiceApp {
public:
    CServiceApp() = default;
    virtual ~CServiceApp() = default;
    CServiceApp(const CServiceApp&) = delete;
    CServiceApp& operator=(const CServiceApp&) = delete;

    // Names the service (not interactive).
    void setServiceName(const std::wstring& serviceName);

    // Removes the service and, only when that succeeded, installs it again.
    // False when either step fails.
    bool reinstallService();

    // Removes the service.
    bool uninstallService();

    const CServiceHelper& serviceHelper() const { return m_serviceHelper; }

private:
    CServiceHelper m_serviceHelper;
};
