#pragma once
// CRegistry: the owner of one open registry key and the value operations the
// program needs (legacy settings, the console's settings and its conversion
// of old settings, the installation code of the telemetry report).
//
// Every operation returns a Windows status (ERROR_SUCCESS on success) unless
// it returns bool; none throws or logs. String values are held in the value
// buffer as wchar_t units with a terminating zero, as the setters write them.
// An object belongs to one thread at a time.

#include "platform/Registry.h"
#include "platform/Win32Types.h"

#include <cstddef>
#include <string>
#include <vector>

class CRegistry {
public:
    CRegistry();
    explicit CRegistry(std::wstring text);
    // Closes the key when one is still held.
    ~CRegistry();

    CRegistry(const CRegistry&) = delete;
    CRegistry& operator=(const CRegistry&) = delete;

    // "HKEY_LOCAL_MACHINE" or "HKEY_CURRENT_USER" (exactly, case-sensitive)
    // before the first backslash gives that root and sets subkey to the rest;
    // a path without a backslash leaves subkey as given. Anything else gives
    // null, which makes the caller's next open fail.
    static HKEY parseKeyPath(const std::wstring& path, std::wstring& subkey);
    // The key can be opened for reading.
    static bool keyExists(const std::wstring& path);
    // The key can be opened and holds a value "AutoDetectPASV" of any type.
    static bool hasAutoDetectPASV(const std::wstring& path);

    // Close the held key first, then create or open the key into it.
    DWORD createKey(HKEY root, const std::wstring& subkey, DWORD access);
    DWORD openKey(HKEY root, const std::wstring& subkey, DWORD access);
    DWORD closeKey();
    bool isOpen() const { return m_key != nullptr; }

    // Opens the key for reading, reads the value as readString does and
    // closes the key again on success (on a failed read it stays held).
    DWORD readValue(HKEY root, const std::wstring& subkey, const std::wstring& name, std::vector<BYTE>& buffer);
    // Reads a value of any type of the held key into the buffer. REG_EXPAND_SZ
    // text comes back with its environment references expanded; a REG_DWORD is
    // also kept as dword().
    DWORD readString(const std::wstring& name, std::vector<BYTE>& buffer);

    // The REG_DWORD value when the read succeeds (0 for a value of another
    // type), else the default; returns the read's status.
    DWORD readDword(const std::wstring& name, DWORD& result, DWORD defaultValue);
    DWORD readDword(const std::wstring& name, int& result, int defaultValue);

    // The value's text, or the default when it cannot be read, cut to
    // capacity - 1 characters and terminated; returns the read's status.
    DWORD readStringBuffer(const std::wstring& name, wchar_t* buffer, std::size_t capacity,
                           const wchar_t* defaultText);
    // "InstallerToken" of the held key, or the empty text.
    DWORD readInstallerToken(std::wstring& token);
    // The bytes of "SOAPPassword" of the held key, else the default bytes,
    // either cut to the buffer's size.
    DWORD readSOAPPassword(BYTE* buffer, std::size_t size, const BYTE* defaultBytes, std::size_t defaultSize);

    // Opens the key with all access, sets the value, closes the key.
    DWORD writeValue(HKEY root, const std::wstring& subkey, const std::wstring& name, const void* data,
                     std::size_t size, DWORD type);
    // Sets a value under an existing key of the current user's root.
    bool writeCurrentUserValue(const std::wstring& subkey, const std::wstring& name, const void* data,
                               std::size_t size, DWORD type);

    // Value setters on the held key.
    DWORD setValue(const std::wstring& name, const void* data, std::size_t size, DWORD type);
    DWORD setDword(const std::wstring& name, DWORD value);
    DWORD setDword(const std::wstring& name, int value);
    // A REG_SZ of the text and its terminating zero.
    DWORD setString(const std::wstring& name, const std::wstring& text);
    DWORD setString(const std::wstring& name, const wchar_t* text);
    // "SOAPPassword" as REG_BINARY with exactly these bytes.
    DWORD setSOAPPassword(const BYTE* data, std::size_t size);

    bool deleteAutoDetectPASV();
    // Removes the subkey "Quillmar FTP Server" of the held key with its whole tree.
    bool deleteProductKey();
    // Removes a subkey that has no subkeys.
    bool deleteSubKey(const std::wstring& subkey);

    // Print the count and each name numbered from 1 to standard output and
    // append the names to the list. Names too long for the system's name
    // buffers (255 characters for keys, 16383 for values) are skipped.
    bool enumerateSubKeys(std::vector<std::wstring>& names);
    bool enumerateValues(std::vector<std::wstring>& names);

    // The system's text for a status.
    static std::wstring errorText(DWORD status);

    DWORD valueType() const { return m_valueType; }
    DWORD dword() const { return m_dword; }
    const std::wstring& text() const { return m_text; }

private:
    platform::RegistryKeyPtr m_key;
    DWORD m_valueType = REG_NONE;
    std::wstring m_text;
    DWORD m_dword = 0;
};
