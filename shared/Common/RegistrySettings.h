#pragma once
// The legacy settings record read from and written to the registry form of
// early releases. Below the key path given to read and write, the subkey
// "Settings" holds the server values and "Default" the default listener's.
// Numbers are REG_DWORD, texts REG_SZ (REG_EXPAND_SZ is read expanded), the
// SOAP password digest a 20-byte REG_BINARY. A missing value reads as its
// legacy default; a missing "SOAPPassword" reads as no usable password.

#include "shared/Common/Settings.h"

#include <string>

class CRegistrySettings : public CSettings {
public:
    CRegistrySettings() = default;
    CRegistrySettings(const CRegistrySettings&) = default;
    CRegistrySettings& operator=(const CRegistrySettings&) = default;
    ~CRegistrySettings() override;

    // Creates the subkeys as needed and stores every field; a key or value
    // that cannot be written is left as it was, and nothing is reported.
    void write(const std::wstring& keyPath) override;
    // Reads "Default" (when present) and then "Settings"; false when
    // "Settings" cannot be opened (no legacy settings, or a root other than
    // HKEY_LOCAL_MACHINE and HKEY_CURRENT_USER), with the listener fields
    // already read kept.
    bool read(const std::wstring& keyPath) override;

    // Text values longer than this many characters are cut to it.
    static constexpr std::size_t kMaxTextLength = 24575;
};
