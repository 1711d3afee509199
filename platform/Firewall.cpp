#include "platform/Firewall.h"

#include <cstring>
#include <vector>

namespace platform::firewall {

namespace {

constexpr std::wstring_view kApplicationsKey = L"AuthorizedApplications";
constexpr std::wstring_view kPortsKey = L"GloballyOpenPorts";
constexpr std::wstring_view kFirewallEnabled = L"FirewallEnabled";
constexpr std::wstring_view kImageFileName = L"ProcessImageFileName";
constexpr std::wstring_view kName = L"Name";
constexpr std::wstring_view kEnabled = L"Enabled";
constexpr std::wstring_view kIpVersion = L"IpVersion";
constexpr std::wstring_view kScope = L"Scope";
constexpr std::wstring_view kPort = L"Port";
constexpr std::wstring_view kProtocol = L"Protocol";
constexpr LONG kLowestPort = 1;
constexpr LONG kHighestPort = 65535;
// Beyond this many entries the record is taken for damaged rather than grown.
constexpr unsigned kMaxEntries = 100000;

// ---------------------------------------------------------------- values

DWORD setDword(const RegistryKey* key, std::wstring_view name, DWORD value) {
    return regSetValue(key, name, REG_DWORD, &value, sizeof value);
}

DWORD setString(const RegistryKey* key, std::wstring_view name, const std::wstring& text) {
    return regSetValue(key, name, REG_SZ, text.c_str(), (text.size() + 1) * sizeof(wchar_t));
}

// The REG_DWORD value, or the default when the value does not exist.
DWORD readDword(const RegistryKey* key, std::wstring_view name, DWORD defaultValue, DWORD& value) {
    DWORD type = REG_NONE;
    std::vector<std::uint8_t> data;
    const DWORD status = regQueryValue(key, name, type, data);
    if (status == ERROR_FILE_NOT_FOUND) {
        value = defaultValue;
        return ERROR_SUCCESS;
    }
    if (status != ERROR_SUCCESS)
        return status;
    if (type != REG_DWORD || data.size() != sizeof(DWORD))
        return ERROR_INVALID_DATA;
    std::memcpy(&value, data.data(), sizeof value);
    return ERROR_SUCCESS;
}

// The REG_SZ value without its terminator, or empty when it does not exist.
DWORD readString(const RegistryKey* key, std::wstring_view name, std::wstring& text) {
    DWORD type = REG_NONE;
    std::vector<std::uint8_t> data;
    text.clear();
    const DWORD status = regQueryValue(key, name, type, data);
    if (status == ERROR_FILE_NOT_FOUND)
        return ERROR_SUCCESS;
    if (status != ERROR_SUCCESS)
        return status;
    if ((type != REG_SZ && type != REG_EXPAND_SZ) || data.size() % sizeof(wchar_t) != 0)
        return ERROR_INVALID_DATA;
    text.resize(data.size() / sizeof(wchar_t));
    std::memcpy(text.data(), data.data(), data.size());
    while (!text.empty() && text.back() == L'\0')
        text.pop_back();
    return ERROR_SUCCESS;
}

// Name, enabled flag, IP version and scope: the values every entry has.
struct CommonFields {
    std::wstring name;
    bool enabled = true;
    LONG ipVersion = NET_FW_IP_VERSION_ANY;
    LONG scope = NET_FW_SCOPE_ALL;
};

DWORD readCommon(const RegistryKey* key, CommonFields& fields) {
    DWORD enabled = 0;
    DWORD ipVersion = 0;
    DWORD scope = 0;
    DWORD status = readString(key, kName, fields.name);
    if (status == ERROR_SUCCESS)
        status = readDword(key, kEnabled, 1, enabled);
    if (status == ERROR_SUCCESS)
        status = readDword(key, kIpVersion, static_cast<DWORD>(NET_FW_IP_VERSION_ANY), ipVersion);
    if (status == ERROR_SUCCESS)
        status = readDword(key, kScope, static_cast<DWORD>(NET_FW_SCOPE_ALL), scope);
    fields.enabled = enabled != 0;
    fields.ipVersion = static_cast<LONG>(ipVersion);
    fields.scope = static_cast<LONG>(scope);
    return status;
}

DWORD writeCommon(const RegistryKey* key, const std::wstring& name, bool enabled, LONG ipVersion, LONG scope) {
    DWORD status = setString(key, kName, name);
    if (status == ERROR_SUCCESS)
        status = setDword(key, kEnabled, enabled ? 1 : 0);
    if (status == ERROR_SUCCESS)
        status = setDword(key, kIpVersion, static_cast<DWORD>(ipVersion));
    if (status == ERROR_SUCCESS)
        status = setDword(key, kScope, static_cast<DWORD>(scope));
    return status;
}

// ---------------------------------------------------------------- keys

// The collection's key under the record; ERROR_FILE_NOT_FOUND when it has
// never been written.
DWORD openCollection(const RegistryKeyPtr& record, std::wstring_view name, DWORD access, RegistryKeyPtr& key) {
    return regOpenKey(record.get(), name, access, key);
}

// The subkeys of the collection whose path is this one, in the order they
// were made.
DWORD findApplicationKeys(const RegistryKey* applications, std::wstring_view path, std::vector<std::wstring>& found) {
    std::vector<std::wstring> names;
    DWORD status = regListSubKeys(applications, names);
    if (status != ERROR_SUCCESS)
        return status;
    for (const std::wstring& name : names) {
        RegistryKeyPtr entry;
        status = regOpenKey(applications, name, KEY_READ, entry);
        if (status == ERROR_FILE_NOT_FOUND || status == ERROR_KEY_DELETED)
            continue; // removed meanwhile by another process
        if (status != ERROR_SUCCESS)
            return status;
        std::wstring entryPath;
        status = readString(entry.get(), kImageFileName, entryPath);
        if (status != ERROR_SUCCESS)
            return status;
        if (entryPath == path)
            found.push_back(name);
    }
    return ERROR_SUCCESS;
}

// Makes a new key with the smallest unused number under the collection.
DWORD createNumberedKey(const RegistryKey* applications, RegistryKeyPtr& key) {
    for (unsigned number = 1; number <= kMaxEntries; ++number) {
        bool created = false;
        RegistryKeyPtr candidate;
        const DWORD status = regCreateKey(applications, std::to_wstring(number), KEY_ALL_ACCESS, candidate, &created);
        if (status != ERROR_SUCCESS)
            return status;
        if (created) {
            key = std::move(candidate);
            return ERROR_SUCCESS;
        }
    }
    return ERROR_NO_MORE_ITEMS;
}

std::wstring portKeyName(LONG port, LONG protocol) { return std::to_wstring(port) + L":" + std::to_wstring(protocol); }

bool isValidPort(LONG port, LONG protocol) {
    return port >= kLowestPort && port <= kHighestPort &&
           (protocol == NET_FW_IP_PROTOCOL_TCP || protocol == NET_FW_IP_PROTOCOL_UDP);
}

} // namespace

// ---------------------------------------------------------------- applications

HRESULT AuthorizedApplications::item(std::wstring_view processImageFileName,
                                     std::optional<AuthorizedApplication>& entry) const {
    entry.reset();
    RegistryKeyPtr applications;
    DWORD status = openCollection(m_record, kApplicationsKey, KEY_READ, applications);
    if (status == ERROR_FILE_NOT_FOUND)
        return kOk;
    if (status != ERROR_SUCCESS)
        return hresultFromWin32(status);
    std::vector<std::wstring> found;
    status = findApplicationKeys(applications.get(), processImageFileName, found);
    if (status != ERROR_SUCCESS)
        return hresultFromWin32(status);
    if (found.empty())
        return kOk;

    RegistryKeyPtr key;
    status = regOpenKey(applications.get(), found.front(), KEY_READ, key);
    if (status == ERROR_FILE_NOT_FOUND || status == ERROR_KEY_DELETED)
        return kOk;
    CommonFields fields;
    if (status == ERROR_SUCCESS)
        status = readCommon(key.get(), fields);
    if (status != ERROR_SUCCESS)
        return hresultFromWin32(status);
    entry = AuthorizedApplication{std::wstring(processImageFileName), std::move(fields.name), fields.enabled,
                                  fields.ipVersion, fields.scope};
    return kOk;
}

HRESULT AuthorizedApplications::add(const AuthorizedApplication& entry) {
    const std::wstring& path = entry.processImageFileName;
    if (path.empty() || path.find(L'\0') != std::wstring::npos)
        return hresultFromWin32(ERROR_INVALID_PARAMETER);
    RegistryKeyPtr applications;
    DWORD status = regCreateKey(m_record.get(), kApplicationsKey, KEY_ALL_ACCESS, applications);
    if (status != ERROR_SUCCESS)
        return hresultFromWin32(status);
    std::vector<std::wstring> found;
    status = findApplicationKeys(applications.get(), path, found);
    if (status != ERROR_SUCCESS)
        return hresultFromWin32(status);

    RegistryKeyPtr key;
    if (!found.empty())
        status = regCreateKey(applications.get(), found.front(), KEY_ALL_ACCESS, key);
    else
        status = createNumberedKey(applications.get(), key);
    if (status == ERROR_SUCCESS)
        status = setString(key.get(), kImageFileName, path);
    if (status == ERROR_SUCCESS)
        status = writeCommon(key.get(), entry.name, entry.enabled, entry.ipVersion, entry.scope);
    return hresultFromWin32(status);
}

HRESULT AuthorizedApplications::remove(std::wstring_view processImageFileName) {
    RegistryKeyPtr applications;
    DWORD status = openCollection(m_record, kApplicationsKey, KEY_ALL_ACCESS, applications);
    if (status != ERROR_SUCCESS)
        return hresultFromWin32(status);
    std::vector<std::wstring> found;
    status = findApplicationKeys(applications.get(), processImageFileName, found);
    if (status != ERROR_SUCCESS)
        return hresultFromWin32(status);
    if (found.empty())
        return hresultFromWin32(ERROR_FILE_NOT_FOUND);
    // Two processes adding the same program at once can leave two entries.
    for (const std::wstring& name : found) {
        status = regDeleteTree(applications.get(), name);
        if (status != ERROR_SUCCESS && status != ERROR_FILE_NOT_FOUND)
            return hresultFromWin32(status);
    }
    return kOk;
}

// ---------------------------------------------------------------- ports

HRESULT OpenPorts::item(LONG port, LONG protocol, std::optional<OpenPort>& entry) const {
    entry.reset();
    RegistryKeyPtr key;
    const std::wstring subkey = std::wstring(kPortsKey) + L"\\" + portKeyName(port, protocol);
    DWORD status = regOpenKey(m_record.get(), subkey, KEY_READ, key);
    if (status == ERROR_FILE_NOT_FOUND)
        return kOk;
    CommonFields fields;
    if (status == ERROR_SUCCESS)
        status = readCommon(key.get(), fields);
    if (status != ERROR_SUCCESS)
        return hresultFromWin32(status);
    entry = OpenPort{port, protocol, std::move(fields.name), fields.enabled, fields.ipVersion, fields.scope};
    return kOk;
}

HRESULT OpenPorts::add(const OpenPort& entry) {
    if (!isValidPort(entry.port, entry.protocol))
        return hresultFromWin32(ERROR_INVALID_PARAMETER);
    RegistryKeyPtr key;
    const std::wstring subkey = std::wstring(kPortsKey) + L"\\" + portKeyName(entry.port, entry.protocol);
    DWORD status = regCreateKey(m_record.get(), subkey, KEY_ALL_ACCESS, key);
    if (status == ERROR_SUCCESS)
        status = setDword(key.get(), kPort, static_cast<DWORD>(entry.port));
    if (status == ERROR_SUCCESS)
        status = setDword(key.get(), kProtocol, static_cast<DWORD>(entry.protocol));
    if (status == ERROR_SUCCESS)
        status = writeCommon(key.get(), entry.name, entry.enabled, entry.ipVersion, entry.scope);
    return hresultFromWin32(status);
}

HRESULT OpenPorts::remove(LONG port, LONG protocol) {
    RegistryKeyPtr ports;
    DWORD status = openCollection(m_record, kPortsKey, KEY_ALL_ACCESS, ports);
    if (status == ERROR_SUCCESS)
        status = regDeleteTree(ports.get(), portKeyName(port, protocol));
    return hresultFromWin32(status);
}

// ---------------------------------------------------------------- profile

HRESULT Profile::current(std::unique_ptr<Profile>& profile) {
    profile.reset();
    RegistryKeyPtr record;
    const DWORD status = regCreateKey(HKEY_LOCAL_MACHINE, kRecordKey, KEY_ALL_ACCESS, record);
    if (status != ERROR_SUCCESS)
        return hresultFromWin32(status);
    profile.reset(new Profile(std::move(record)));
    return kOk;
}

HRESULT Profile::firewallEnabled(bool& enabled) const {
    DWORD value = 0;
    const DWORD status = readDword(m_record.get(), kFirewallEnabled, 1, value);
    enabled = status == ERROR_SUCCESS && value != 0;
    return hresultFromWin32(status);
}

HRESULT Profile::setFirewallEnabled(bool enabled) {
    return hresultFromWin32(setDword(m_record.get(), kFirewallEnabled, enabled ? 1 : 0));
}

HRESULT Profile::authorizedApplications(std::unique_ptr<AuthorizedApplications>& applications) const {
    applications.reset();
    RegistryKeyPtr record;
    const DWORD status = regOpenKey(m_record.get(), L"", KEY_ALL_ACCESS, record);
    if (status != ERROR_SUCCESS)
        return hresultFromWin32(status);
    applications = std::make_unique<AuthorizedApplications>(std::move(record));
    return kOk;
}

HRESULT Profile::globallyOpenPorts(std::unique_ptr<OpenPorts>& ports) const {
    ports.reset();
    RegistryKeyPtr record;
    const DWORD status = regOpenKey(m_record.get(), L"", KEY_ALL_ACCESS, record);
    if (status != ERROR_SUCCESS)
        return hresultFromWin32(status);
    ports = std::make_unique<OpenPorts>(std::move(record));
    return kOk;
}

} // namespace platform::firewall
