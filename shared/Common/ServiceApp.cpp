#include "shared/Common/ServiceApp.h"

void CServiceApp::setServiceName(const std::wstring& serviceName) { m_serviceHelper = CServiceHelper(serviceName); }

bool CServiceApp::reinstallService() {
    if (!m_serviceHelper.uninstallService())
        return false;
    return m_serviceHelper.installService();
}

bool CServiceApp::uninstallService() { return m_serviceHelper.uninstallService(); }
