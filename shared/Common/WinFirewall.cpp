#include "shared/Common/WinFirewall.h"

#include "shared/Common/Loggers.h"
#include "shared/Common/Utility.h"

#include "platform/LastError.h"
#include "shared/Common/xlogger.h"

#include <cwchar>
#include <iterator>
#include <optional>

namespace {

using namespace platform::firewall;

constexpr wchar_t kNoFilterChanged[] = L"; no packet filter was changed";



bool failed(long hr) { return hr < 0; }

// "21/TCP", "53/UDP", or the protocol's number.
std::wstring portText(long port, NET_FW_IP_PROTOCOL protocol) {
    std::wstring text = std::to_wstring(port) + L"/";
    if (protocol == NET_FW_IP_PROTOCOL_TCP)
        return text + L"TCP";
    if (protocol == NET_FW_IP_PROTOCOL_UDP)
        return text + L"UDP";
    return text + std::to_wstring(protocol);
}

// The record keeps ports as 32-bit numbers; anything wider is out of range.
LONG narrowPort(long port) {
    return port < 0 || port > 0x7FFFFFFFL ? -1 : static_cast<LONG>(port);
}

} // namespace

CWinFirewall::CWinFirewall() = default;
CWinFirewall::~CWinFirewall() = default;

long CWinFirewall::fail(const wchar_t* operation, const wchar_t* step, long code) {
    m_lastError = getComErrorText(code);
    XLOG_TRACE(loggers::server(), operation << L" - " << step << L" failed: " << m_lastError);
    return code;
}

long CWinFirewall::refuse(const wchar_t* operation, const wchar_t* reason) {
    m_lastError = getComErrorText(kInvalidPointer);
    XLOG_TRACE(loggers::server(), operation << L" - " << reason << L": " << m_lastError);
    return kInvalidPointer;
}

long CWinFirewall::WindowsFirewallInitialize() {
    constexpr wchar_t op[] = L"WindowsFirewallInitialize";
    m_profile.reset();
    const HRESULT hr = Profile::current(m_profile);
    if (failed(hr))
        return fail(op, L"get_CurrentProfile", hr);
    XLOG_TRACE(loggers::server(), op << L" - the current firewall profile is bound");
    return hr;
}

long CWinFirewall::WindowsFirewallIsOn(BOOL* on) {
    constexpr wchar_t op[] = L"WindowsFirewallIsOn";
    if (!on)
        return refuse(op, L"no place for the result");
    *on = 0;
    if (!m_profile)
        return refuse(op, L"no firewall profile is bound");
    bool enabled = false;
    const HRESULT hr = m_profile->firewallEnabled(enabled);
    if (failed(hr))
        return fail(op, L"get_FirewallEnabled", hr);
    if (enabled) {
        *on = 1;
        XLOG_TRACE(loggers::server(), L"The firewall is on");
    } else {
        XLOG_TRACE(loggers::server(), L"The firewall is off");
    }
    return hr;
}

long CWinFirewall::WindowsFirewallTurnOn() {
    constexpr wchar_t op[] = L"WindowsFirewallTurnOn";
    BOOL on = 0;
    const long state = WindowsFirewallIsOn(&on);
    if (failed(state))
        return fail(op, L"WindowsFirewallIsOn", state);
    if (on)
        return state;
    const HRESULT hr = m_profile->setFirewallEnabled(true);
    if (failed(hr))
        return fail(op, L"put_FirewallEnabled", hr);
    XLOG_TRACE(loggers::server(), L"The firewall is now on");
    XLOG_INFO(loggers::server(), L"The firewall record was switched on" << kNoFilterChanged);
    return hr;
}

long CWinFirewall::WindowsFirewallTurnOff() {
    constexpr wchar_t op[] = L"WindowsFirewallTurnOff";
    BOOL on = 0;
    const long state = WindowsFirewallIsOn(&on);
    if (failed(state))
        return fail(op, L"WindowsFirewallIsOn", state);
    if (!on)
        return state;
    const HRESULT hr = m_profile->setFirewallEnabled(false);
    if (failed(hr))
        return fail(op, L"put_FirewallEnabled", hr);
    XLOG_TRACE(loggers::server(), L"The firewall is now off");
    XLOG_INFO(loggers::server(), L"The firewall record was switched off" << kNoFilterChanged);
    return hr;
}

long CWinFirewall::WindowsFirewallAppIsEnabled(const std::wstring& imagePath, BOOL* enabled) {
    constexpr wchar_t op[] = L"WindowsFirewallAppIsEnabled";
    if (!enabled)
        return refuse(op, L"no place for the result");
    *enabled = 0;
    if (!m_profile)
        return refuse(op, L"no firewall profile is bound");
    std::unique_ptr<AuthorizedApplications> applications;
    HRESULT hr = m_profile->authorizedApplications(applications);
    if (failed(hr))
        return fail(op, L"get_AuthorizedApplications", hr);
    std::optional<AuthorizedApplication> entry;
    hr = applications->item(imagePath, entry);
    if (failed(hr))
        return fail(op, L"Item", hr);
    if (entry && entry->enabled) {
        *enabled = 1;
        XLOG_TRACE(loggers::server(),
                   op << L" - Authorized application '" << imagePath << L"' is enabled in the firewall");
    } else {
        XLOG_TRACE(loggers::server(),
                   op << L" - Authorized application '" << imagePath << L"' is disabled in the firewall");
    }
    return hr;
}

long CWinFirewall::WindowsFirewallAddApp(const std::wstring& imagePath, const std::wstring& name) {
    constexpr wchar_t op[] = L"WindowsFirewallAddApp";
    BOOL enabled = 0;
    const long state = WindowsFirewallAppIsEnabled(imagePath, &enabled);
    if (failed(state))
        return fail(op, L"WindowsFirewallAppIsEnabled", state);
    if (enabled) {
        XLOG_TRACE(loggers::server(),
                   op << L" - Authorized application '" << imagePath << L"' is already enabled in the firewall");
        return state;
    }
    std::unique_ptr<AuthorizedApplications> applications;
    HRESULT hr = m_profile->authorizedApplications(applications);
    if (failed(hr))
        return fail(op, L"get_AuthorizedApplications", hr);
    hr = applications->add({imagePath, name, true, NET_FW_IP_VERSION_ANY, NET_FW_SCOPE_ALL});
    if (failed(hr))
        return fail(op, L"Add", hr);
    XLOG_TRACE(loggers::server(),
               op << L" - Authorized application '" << imagePath << L"' is now enabled in the firewall");
    XLOG_INFO(loggers::server(), L"Authorized application '" << imagePath << L"' ('" << name
                                                          << L"') was added to the firewall record"
                                                          << kNoFilterChanged);
    return hr;
}

long CWinFirewall::WindowsFirewallRemoveApp(const std::wstring& imagePath) {
    constexpr wchar_t op[] = L"WindowsFirewallRemoveApp";
    if (!m_profile)
        return refuse(op, L"no firewall profile is bound");
    std::unique_ptr<AuthorizedApplications> applications;
    HRESULT hr = m_profile->authorizedApplications(applications);
    if (failed(hr))
        return fail(op, L"get_AuthorizedApplications", hr);
    hr = applications->remove(imagePath);
    if (failed(hr))
        return fail(op, L"Remove", hr);
    XLOG_TRACE(loggers::server(),
               op << L" - Authorized application '" << imagePath << L"' has been removed from the firewall");
    XLOG_INFO(loggers::server(), L"Authorized application '" << imagePath << L"' was removed from the firewall record"
                                                          << kNoFilterChanged);
    return hr;
}

long CWinFirewall::WindowsFirewallPortIsEnabled(long port, NET_FW_IP_PROTOCOL protocol, BOOL* enabled) {
    constexpr wchar_t op[] = L"WindowsFirewallPortIsEnabled";
    if (!enabled)
        return refuse(op, L"no place for the result");
    *enabled = 0;
    if (!m_profile)
        return refuse(op, L"no firewall profile is bound");
    std::unique_ptr<OpenPorts> ports;
    HRESULT hr = m_profile->globallyOpenPorts(ports);
    if (failed(hr))
        return fail(op, L"get_GloballyOpenPorts", hr);
    std::optional<OpenPort> entry;
    hr = ports->item(narrowPort(port), protocol, entry);
    if (failed(hr))
        return fail(op, L"Item", hr);
    if (entry && entry->enabled) {
        *enabled = 1;
        XLOG_TRACE(loggers::server(), op << L" - Port " << port << L" is open in the firewall");
    } else {
        XLOG_TRACE(loggers::server(), op << L" - Port " << port << L" is not open in the firewall");
    }
    return hr;
}

long CWinFirewall::WindowsFirewallPortAdd(long port, NET_FW_IP_PROTOCOL protocol, const std::wstring& name) {
    constexpr wchar_t op[] = L"WindowsFirewallPortAdd";
    BOOL enabled = 0;
    const long state = WindowsFirewallPortIsEnabled(port, protocol, &enabled);
    if (failed(state))
        return fail(op, L"WindowsFirewallPortIsEnabled", state);
    if (enabled) {
        XLOG_TRACE(loggers::server(), op << L" - This port is already present in the firewall");
        return state;
    }
    std::unique_ptr<OpenPorts> ports;
    HRESULT hr = m_profile->globallyOpenPorts(ports);
    if (failed(hr))
        return fail(op, L"get_GloballyOpenPorts", hr);
    OpenPort entry;
    entry.port = narrowPort(port);
    entry.protocol = protocol;
    entry.name = name;
    hr = ports->add(entry);
    if (failed(hr))
        return fail(op, L"Add", hr);
    XLOG_TRACE(loggers::server(), op << L" - Port " << port << L" is now open in the firewall");
    XLOG_INFO(loggers::server(), L"Port " << portText(port, protocol) << L" ('" << name
                                       << L"') was added to the firewall record" << kNoFilterChanged);
    return hr;
}

long CWinFirewall::WindowsFirewallPortRemove(long port, NET_FW_IP_PROTOCOL protocol) {
    constexpr wchar_t op[] = L"WindowsFirewallPortRemove";
    BOOL enabled = 0;
    const long state = WindowsFirewallPortIsEnabled(port, protocol, &enabled);
    if (failed(state))
        return fail(op, L"WindowsFirewallPortIsEnabled", state);
    if (!enabled) {
        XLOG_TRACE(loggers::server(), op << L" - this port is not present in the firewall");
        return state;
    }
    std::unique_ptr<OpenPorts> ports;
    HRESULT hr = m_profile->globallyOpenPorts(ports);
    if (failed(hr))
        return fail(op, L"get_GloballyOpenPorts", hr);
    hr = ports->remove(narrowPort(port), protocol);
    if (failed(hr))
        return fail(op, L"Remove", hr);
    XLOG_TRACE(loggers::server(), op << L" - Port " << port << L" has been removed from the firewall");
    XLOG_INFO(loggers::server(),
              L"Port " << portText(port, protocol) << L" was removed from the firewall record" << kNoFilterChanged);
    return hr;
}
