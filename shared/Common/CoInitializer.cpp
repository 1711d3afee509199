#include "shared/Common/CoInitializer.h"

#include "shared/Common/Loggers.h"
#include "shared/Common/Utility.h"

#include "platform/LastError.h"
#include "shared/Common/xlogger.h"

#include <cwchar>
#include <iterator>

CCoInitializer::CCoInitializer(DWORD flags) {
    const HRESULT hr = platform::com::coInitializeEx(flags);
    if (platform::com::succeeded(hr)) {
        m_initialized = true;
        return;
    }
    if (hr == platform::com::RPC_E_CHANGED_MODE)
        return; // usable: initialised before with the other model
    XLOG_WARN(loggers::server(), L"CoInitializeEx failed: " << getComErrorText(hr));
}

CCoInitializer::~CCoInitializer() {
    if (m_initialized)
        platform::com::coUninitialize();
}
