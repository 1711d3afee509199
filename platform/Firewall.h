#pragma once
// The firewall record: the programs authorised to accept connections, the
// globally open ports and the on/off state, as callers that would make room
// for the server in the system's firewall see them.
//
// This platform has no firewall that the program drives. The record lives in
// the registry (platform/Registry.h) and nothing here changes a packet
// filter; whoever administers the machine's filter reads the record (or the
// server's log) and opens what it names.
//
// Layout, under HKEY_LOCAL_MACHINE
// "SOFTWARE\Quillmar LLC\Quillmar FTP Server\Firewall":
//
//   "FirewallEnabled"           REG_DWORD 1 on, 0 off; absent means on
//   AuthorizedApplications\<n>  one key per program, <n> the smallest unused
//                               decimal number from 1, holding
//       "ProcessImageFileName"  REG_SZ   the program's path, compared exactly
//       "Name"                  REG_SZ   its display name
//       "Enabled"               REG_DWORD 1 or 0 (absent: 1)
//       "IpVersion"             REG_DWORD NET_FW_IP_VERSION_* (absent: any)
//       "Scope"                 REG_DWORD NET_FW_SCOPE_* (absent: all)
//   GloballyOpenPorts\<port>:<protocol>   one key per port ("21:6"), holding
//       "Port", "Protocol"      REG_DWORD
//       "Name", "Enabled", "IpVersion", "Scope" as above
//
// Programs are numbered rather than named by their path because registry
// names compare without regard to case and paths here do not.
//
// Results are HRESULTs: S_OK, or a registry failure's Windows code wrapped
// as 0x8007xxxx (hresultFromWin32), so callers report them like any failed
// system call. Objects belong to one thread at a time; the registry
// serialises writers of all processes.

#include "platform/Registry.h"
#include "platform/Win32Types.h"

#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace platform::firewall {

constexpr HRESULT kOk = 0;
constexpr HRESULT kInvalidPointer = static_cast<HRESULT>(0x80004003u); // E_POINTER

// Protocols of an open port.
constexpr LONG NET_FW_IP_PROTOCOL_TCP = 6;
constexpr LONG NET_FW_IP_PROTOCOL_UDP = 17;

// IP versions an entry applies to.
constexpr LONG NET_FW_IP_VERSION_V4 = 0;
constexpr LONG NET_FW_IP_VERSION_V6 = 1;
constexpr LONG NET_FW_IP_VERSION_ANY = 2;

// Remote addresses an entry applies to.
constexpr LONG NET_FW_SCOPE_ALL = 0;
constexpr LONG NET_FW_SCOPE_LOCAL_SUBNET = 1;

// The key of the record under HKEY_LOCAL_MACHINE.
inline constexpr std::wstring_view kRecordKey = L"SOFTWARE\\Quillmar LLC\\Quillmar FTP Server\\Firewall";

struct AuthorizedApplication {
    std::wstring processImageFileName;
    std::wstring name;
    bool enabled = true;
    LONG ipVersion = NET_FW_IP_VERSION_ANY;
    LONG scope = NET_FW_SCOPE_ALL;
};

struct OpenPort {
    LONG port = 0;
    LONG protocol = NET_FW_IP_PROTOCOL_TCP;
    std::wstring name;
    bool enabled = true;
    LONG ipVersion = NET_FW_IP_VERSION_ANY;
    LONG scope = NET_FW_SCOPE_ALL;
};

// The authorised programs of the record.
class AuthorizedApplications {
public:
    explicit AuthorizedApplications(RegistryKeyPtr record) : m_record(std::move(record)) {}

    // kOk with the path's entry, or kOk and nothing when it has none.
    HRESULT item(std::wstring_view processImageFileName, std::optional<AuthorizedApplication>& entry) const;
    // Records the entry, replacing the one of the same path. An empty path,
    // or one holding a zero character, fails with ERROR_INVALID_PARAMETER.
    HRESULT add(const AuthorizedApplication& entry);
    // Removes the path's entry; fails with ERROR_FILE_NOT_FOUND when it has none.
    HRESULT remove(std::wstring_view processImageFileName);

private:
    RegistryKeyPtr m_record;
};

// The globally open ports of the record.
class OpenPorts {
public:
    explicit OpenPorts(RegistryKeyPtr record) : m_record(std::move(record)) {}

    // kOk with the entry of the port and protocol, or kOk and nothing.
    HRESULT item(LONG port, LONG protocol, std::optional<OpenPort>& entry) const;
    // Records the entry, replacing the one of the same port and protocol. A
    // port outside 1 to 65535 or a protocol other than TCP and UDP fails
    // with ERROR_INVALID_PARAMETER.
    HRESULT add(const OpenPort& entry);
    // Removes the entry; fails with ERROR_FILE_NOT_FOUND when there is none.
    HRESULT remove(LONG port, LONG protocol);

private:
    RegistryKeyPtr m_record;
};

// The profile in force: the record's key.
class Profile {
public:
    // Opens the record, creating its key when missing.
    static HRESULT current(std::unique_ptr<Profile>& profile);

    HRESULT firewallEnabled(bool& enabled) const;
    HRESULT setFirewallEnabled(bool enabled);
    HRESULT authorizedApplications(std::unique_ptr<AuthorizedApplications>& applications) const;
    HRESULT globallyOpenPorts(std::unique_ptr<OpenPorts>& ports) const;

private:
    explicit Profile(RegistryKeyPtr record) : m_record(std::move(record)) {}

    RegistryKeyPtr m_record;
};

} // namespace platform::firewall
