#include "shared/Common/CoInitializer.h"

#include "platform/LastError.h"
#include "shared/Common/xlogger.h"

#include <cwchar>
#include <iterator>

namespace {

constexpr wchar_t kServerLogger[] = L"server";

// Codes of the interface facility from here on are dispatch errors.
constexpr DWORD kDispatchCodeBase = 0x80040200u;
constexpr DWORD kDispatchCodeLast = 0x8004FFFFu;

// The text of a failed COM result: the system's message; else "IDispatch
// error #n" for dispatch codes; else "Unknown error 0x" and the code.
std::wstring comResultText(HRESULT hr) {
    const auto code = static_cast<DWORD>(hr);
    std::wstring text = platform::systemMessage(code);
    while (!text.empty() && (text.back() == L'\n' || text.back() == L'\r'))
        text.pop_back();
    if (!text.empty())
        return text;
    wchar_t buffer[64];
    if (code > kDispatchCodeBase && code <= kDispatchCodeLast)
        std::swprintf(buffer, std::size(buffer), L"IDispatch error #%d", static_cast<int>(code - kDispatchCodeBase));
    else
        std::swprintf(buffer, std::size(buffer), L"Unknown error 0x%0lX", static_cast<unsigned long>(code));
    return buffer;
}

} // namespace

CCoInitializer::CCoInitializer(DWORD flags) {
    const HRESULT hr = platform::com::coInitializeEx(flags);
    if (platform::com::succeeded(hr)) {
        m_initialized = true;
        return;
    }
    if (hr == platform::com::RPC_E_CHANGED_MODE)
        return; // usable: initialised before with the other model
    XLOG_WARN(log4cxx::XLogger::getLogger(kServerLogger), L"CoInitializeEx failed: " << comResultText(hr));
}

CCoInitializer::~CCoInitializer() {
    if (m_initialized)
        platform::com::coUninitialize();
}
