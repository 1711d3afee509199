#pragma once
// CWinFirewall: makes room for the server in the machine's firewall, as far
// as the program can: it keeps the programs authorised to accept connections,
// the globally open ports and the firewall's on/off state in the firewall
// record (platform/Firewall.h, in the registry). No packet filter is
// changed; every change is logged at INFO on "server" saying so, for the
// administrator to carry over to the machine's own filter.
//
// Every operation returns an HRESULT (0 on success, negative on failure),
// writes TRACE lines on "server" and, when a step fails, keeps that step's
// error text (getLastErrorText) and logs "<operation> - <step> failed: " and
// the text. "Not found" is no failure: an application or port without an
// entry reads as not enabled. Call WindowsFirewallInitialize first; the other
// operations fail with E_POINTER ("Invalid pointer") until it has succeeded.
//
// An object is used by one thread at a time. No locks.

#include "platform/Firewall.h"
#include "platform/Win32Types.h"

#include <memory>
#include <string>

using NET_FW_IP_PROTOCOL = LONG;
using platform::firewall::NET_FW_IP_PROTOCOL_TCP;
using platform::firewall::NET_FW_IP_PROTOCOL_UDP;

class CWinFirewall {
public:
    CWinFirewall();
    ~CWinFirewall();

    CWinFirewall(const CWinFirewall&) = delete;
    CWinFirewall& operator=(const CWinFirewall&) = delete;

    // Binds the current profile (the record), dropping one bound before.
    long WindowsFirewallInitialize();

    // *on is 1 when the firewall of the profile is on, else 0.
    long WindowsFirewallIsOn(BOOL* on);
    // Switch the firewall on or off; nothing is written when it already is.
    long WindowsFirewallTurnOn();
    long WindowsFirewallTurnOff();

    // *enabled is 1 when the program has an entry and it is enabled.
    long WindowsFirewallAppIsEnabled(const std::wstring& imagePath, BOOL* enabled);
    // Authorises the program (IP version any, scope all) unless it already
    // is; a disabled entry of the same path is replaced.
    long WindowsFirewallAddApp(const std::wstring& imagePath, const std::wstring& name);
    // Removes the program's entry; fails when it has none.
    long WindowsFirewallRemoveApp(const std::wstring& imagePath);

    // *enabled is 1 when the port has an entry and it is enabled.
    long WindowsFirewallPortIsEnabled(long port, NET_FW_IP_PROTOCOL protocol, BOOL* enabled);
    // Opens the port unless it already is open.
    long WindowsFirewallPortAdd(long port, NET_FW_IP_PROTOCOL protocol, const std::wstring& name);
    // Removes the port's entry when it is open and enabled; otherwise
    // removes nothing and succeeds.
    long WindowsFirewallPortRemove(long port, NET_FW_IP_PROTOCOL protocol);

    // The text of the last failed step; empty until one fails, never cleared.
    const std::wstring& getLastErrorText() const { return m_lastError; }

private:
    // Keeps the step's text, logs the step pattern and returns the code.
    long fail(const wchar_t* operation, const wchar_t* step, long code);
    // An operation called before a successful initialisation, or with no
    // place for its result.
    long refuse(const wchar_t* operation, const wchar_t* reason);

    std::unique_ptr<platform::firewall::Profile> m_profile; // empty until initialised
    std::wstring m_lastError;
};
