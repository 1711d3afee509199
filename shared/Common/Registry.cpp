#include "shared/Common/Registry.h"

#include "platform/Process.h"
#include "shared/Common/CharConvert.h"
#include "shared/Common/Utility.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <cwchar>

namespace {

constexpr wchar_t kLocalMachineName[] = L"HKEY_LOCAL_MACHINE";
constexpr wchar_t kCurrentUserName[] = L"HKEY_CURRENT_USER";

constexpr wchar_t kAutoDetectPasvValue[] = L"AutoDetectPASV";
constexpr wchar_t kSoapPasswordValue[] = L"SOAPPassword";
constexpr wchar_t kInstallerTokenValue[] = L"InstallerToken";
constexpr wchar_t kProductKey[] = L"Quillmar FTP Server";

// Name buffers of the enumerations, terminator included: longer names do not fit.
constexpr std::size_t kSubKeyNameBuffer = 255;
constexpr std::size_t kValueNameBuffer = 16383;

// The text of a string value: its wchar_t units up to the first zero or the end.
std::wstring textOf(const std::vector<BYTE>& data) {
    const std::size_t units = data.size() / sizeof(wchar_t);
    std::wstring text(units, L'\0');
    if (units > 0)
        std::memcpy(text.data(), data.data(), units * sizeof(wchar_t));
    const auto zero = text.find(L'\0');
    if (zero != std::wstring::npos)
        text.resize(zero);
    return text;
}

// The buffer image of a text with its terminating zero.
std::vector<BYTE> imageOf(const std::wstring& text) {
    std::vector<BYTE> data((text.size() + 1) * sizeof(wchar_t));
    std::memcpy(data.data(), text.c_str(), data.size());
    return data;
}

void printNames(const char* what, const std::vector<std::wstring>& all, std::size_t bufferChars,
                std::vector<std::wstring>& names) {
    std::printf("\nNumber of %s: %d\n", what, static_cast<int>(all.size()));
    for (std::size_t i = 0; i < all.size(); ++i) {
        if (all[i].size() >= bufferChars)
            continue; // does not fit the name buffer: the system skips it
        std::printf("(%d) %s\n", static_cast<int>(i + 1), convert::WideToUtf8(all[i]).c_str());
        names.push_back(all[i]);
    }
    std::fflush(stdout);
}

} // namespace

CRegistry::CRegistry() = default;

CRegistry::CRegistry(std::wstring text) : m_text(std::move(text)) {}

CRegistry::~CRegistry() = default;

HKEY CRegistry::parseKeyPath(const std::wstring& path, std::wstring& subkey) {
    std::wstring rootName = path;
    if (const auto slash = path.find(L'\\'); slash != std::wstring::npos) {
        subkey = path.substr(slash + 1);
        rootName = path.substr(0, slash);
    }
    if (rootName == kLocalMachineName)
        return HKEY_LOCAL_MACHINE;
    if (rootName == kCurrentUserName)
        return HKEY_CURRENT_USER;
    return nullptr;
}

bool CRegistry::keyExists(const std::wstring& path) {
    std::wstring subkey;
    const HKEY root = parseKeyPath(path, subkey);
    CRegistry reg;
    const bool exists = reg.openKey(root, subkey, KEY_READ) == ERROR_SUCCESS;
    reg.closeKey();
    return exists;
}

bool CRegistry::hasAutoDetectPASV(const std::wstring& path) {
    std::wstring subkey;
    const HKEY root = parseKeyPath(path, subkey);
    CRegistry reg;
    if (reg.openKey(root, subkey, KEY_QUERY_VALUE) != ERROR_SUCCESS)
        return false;
    DWORD type = REG_NONE;
    std::vector<std::uint8_t> data;
    const bool present = platform::regQueryValue(reg.m_key.get(), kAutoDetectPasvValue, type, data) == ERROR_SUCCESS;
    reg.closeKey();
    return present;
}

DWORD CRegistry::createKey(HKEY root, const std::wstring& subkey, DWORD access) {
    closeKey();
    return platform::regCreateKey(root, subkey, access, m_key);
}

DWORD CRegistry::openKey(HKEY root, const std::wstring& subkey, DWORD access) {
    closeKey();
    return platform::regOpenKey(root, subkey, access, m_key);
}

DWORD CRegistry::closeKey() {
    m_key.reset();
    return ERROR_SUCCESS;
}

DWORD CRegistry::readValue(HKEY root, const std::wstring& subkey, const std::wstring& name, std::vector<BYTE>& buffer) {
    if (const DWORD status = openKey(root, subkey, KEY_READ); status != ERROR_SUCCESS)
        return status;
    const DWORD status = readString(name, buffer);
    if (status == ERROR_SUCCESS)
        closeKey();
    return status;
}

DWORD CRegistry::readString(const std::wstring& name, std::vector<BYTE>& buffer) {
    m_dword = 0;
    DWORD type = REG_NONE;
    std::vector<std::uint8_t> data;
    if (const DWORD status = platform::regQueryValue(m_key.get(), name, type, data); status != ERROR_SUCCESS)
        return status;
    m_valueType = type;
    buffer.assign(data.begin(), data.end());
    if (type == REG_EXPAND_SZ) {
        const std::string expanded = platform::expandEnvironmentStrings(convert::WideToUtf8(textOf(buffer)));
        buffer = imageOf(convert::Utf8ToWide(expanded));
    } else if (type == REG_DWORD) {
        BYTE bytes[4] = {};
        if (!buffer.empty())
            std::memcpy(bytes, buffer.data(), std::min<std::size_t>(buffer.size(), sizeof bytes));
        m_dword = static_cast<DWORD>(bytes[0]) | (static_cast<DWORD>(bytes[1]) << 8) |
                  (static_cast<DWORD>(bytes[2]) << 16) | (static_cast<DWORD>(bytes[3]) << 24);
    }
    return ERROR_SUCCESS;
}

DWORD CRegistry::readDword(const std::wstring& name, DWORD& result, DWORD defaultValue) {
    std::vector<BYTE> buffer;
    const DWORD status = readString(name, buffer);
    result = status == ERROR_SUCCESS ? m_dword : defaultValue;
    return status;
}

DWORD CRegistry::readDword(const std::wstring& name, int& result, int defaultValue) {
    std::vector<BYTE> buffer;
    const DWORD status = readString(name, buffer);
    result = status == ERROR_SUCCESS ? static_cast<int>(m_dword) : defaultValue;
    return status;
}

DWORD CRegistry::readStringBuffer(const std::wstring& name, wchar_t* buffer, std::size_t capacity,
                                  const wchar_t* defaultText) {
    std::vector<BYTE> data;
    const DWORD status = readString(name, data);
    if (buffer == nullptr || capacity == 0)
        return status;
    const std::wstring text = status == ERROR_SUCCESS ? textOf(data) : std::wstring(defaultText ? defaultText : L"");
    const std::size_t count = std::min(text.size(), capacity - 1);
    std::wmemcpy(buffer, text.data(), count);
    buffer[count] = L'\0';
    return status;
}

DWORD CRegistry::readInstallerToken(std::wstring& token) {
    std::vector<BYTE> data;
    const DWORD status = readString(kInstallerTokenValue, data);
    token = status == ERROR_SUCCESS ? textOf(data) : std::wstring();
    return status;
}

DWORD CRegistry::readSOAPPassword(BYTE* buffer, std::size_t size, const BYTE* defaultBytes, std::size_t defaultSize) {
    std::vector<BYTE> data;
    const DWORD status = readString(kSoapPasswordValue, data);
    if (buffer == nullptr)
        return status;
    if (status == ERROR_SUCCESS) {
        if (!data.empty())
            std::memcpy(buffer, data.data(), std::min(size, data.size()));
    } else if (defaultBytes != nullptr && defaultSize > 0) {
        std::memcpy(buffer, defaultBytes, std::min(size, defaultSize));
    }
    return status;
}

DWORD CRegistry::writeValue(HKEY root, const std::wstring& subkey, const std::wstring& name, const void* data,
                            std::size_t size, DWORD type) {
    DWORD status = openKey(root, subkey, KEY_ALL_ACCESS);
    if (status == ERROR_SUCCESS)
        status = setValue(name, data, size, type);
    closeKey();
    return status;
}

bool CRegistry::writeCurrentUserValue(const std::wstring& subkey, const std::wstring& name, const void* data,
                                      std::size_t size, DWORD type) {
    // The current user is the process's effective user: this platform runs
    // no thread under another user's identity.
    platform::RegistryKeyPtr hive;
    if (platform::regOpenKey(HKEY_CURRENT_USER, L"", KEY_SET_VALUE, hive) != ERROR_SUCCESS)
        return false;
    platform::RegistryKeyPtr key;
    if (platform::regOpenKey(hive.get(), subkey, KEY_SET_VALUE, key) != ERROR_SUCCESS)
        return false;
    return platform::regSetValue(key.get(), name, type, data, size) == ERROR_SUCCESS;
}

DWORD CRegistry::setValue(const std::wstring& name, const void* data, std::size_t size, DWORD type) {
    return platform::regSetValue(m_key.get(), name, type, data, size);
}

DWORD CRegistry::setDword(const std::wstring& name, DWORD value) {
    const BYTE bytes[4] = {static_cast<BYTE>(value), static_cast<BYTE>(value >> 8), static_cast<BYTE>(value >> 16),
                           static_cast<BYTE>(value >> 24)};
    return setValue(name, bytes, sizeof bytes, REG_DWORD);
}

DWORD CRegistry::setDword(const std::wstring& name, int value) { return setDword(name, static_cast<DWORD>(value)); }

DWORD CRegistry::setString(const std::wstring& name, const std::wstring& text) {
    return setValue(name, text.c_str(), (text.size() + 1) * sizeof(wchar_t), REG_SZ);
}

DWORD CRegistry::setString(const std::wstring& name, const wchar_t* text) {
    return setString(name, std::wstring(text ? text : L""));
}

DWORD CRegistry::setSOAPPassword(const BYTE* data, std::size_t size) {
    return setValue(kSoapPasswordValue, data, size, REG_BINARY);
}

bool CRegistry::deleteAutoDetectPASV() {
    return platform::regDeleteValue(m_key.get(), kAutoDetectPasvValue) == ERROR_SUCCESS;
}

bool CRegistry::deleteProductKey() { return platform::regDeleteTree(m_key.get(), kProductKey) == ERROR_SUCCESS; }

bool CRegistry::deleteSubKey(const std::wstring& subkey) {
    return platform::regDeleteKey(m_key.get(), subkey) == ERROR_SUCCESS;
}

bool CRegistry::enumerateSubKeys(std::vector<std::wstring>& names) {
    std::vector<std::wstring> all;
    if (platform::regListSubKeys(m_key.get(), all) != ERROR_SUCCESS)
        return false;
    printNames("subkeys", all, kSubKeyNameBuffer, names);
    return true;
}

bool CRegistry::enumerateValues(std::vector<std::wstring>& names) {
    std::vector<std::wstring> all;
    if (platform::regListValues(m_key.get(), all) != ERROR_SUCCESS)
        return false;
    printNames("values", all, kValueNameBuffer, names);
    return true;
}

std::wstring CRegistry::errorText(DWORD status) { return getErrorText(status); }
