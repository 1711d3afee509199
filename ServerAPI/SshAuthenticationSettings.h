#pragma once
// How an account's SSH login proves itself (password, public key, or both or
// either) and where its public key comes from, with the name tables through
// which the method and the key source travel as text.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

// Stored as a signed 32-bit value; values outside the four names can occur
// in data and are shown as "unknown".
enum class SshAuthMethod : std::int32_t {
    password = 0,
    publicKey = 1,
    passwordAndPublicKey = 2, // both are required
    passwordOrPublicKey = 3,  // either is enough
};

enum class SshKeySource : std::int32_t {
    FilePath = 0,           // the key is read from keyPath
    DirectoryAttribute = 1, // the key is read from the directory attribute keyAttribute
};

class CSshAuthenticationSettings {
public:
    CSshAuthenticationSettings() = default;
    CSshAuthenticationSettings(SshAuthMethod method, SshKeySource keySource, std::wstring keyPath,
                               std::wstring keyAttribute);
    CSshAuthenticationSettings(const CSshAuthenticationSettings&) = default;
    CSshAuthenticationSettings& operator=(const CSshAuthenticationSettings&) = default;
    // A move leaves the source's texts empty.
    CSshAuthenticationSettings(CSshAuthenticationSettings&& other) noexcept;
    CSshAuthenticationSettings& operator=(CSshAuthenticationSettings&& other) noexcept;
    ~CSshAuthenticationSettings() = default;

    // All four fields equal; texts compared exactly.
    bool operator==(const CSshAuthenticationSettings& other) const = default;

    // The console's text of the method; "unknown" for a value outside 0 to 3.
    std::wstring getMethodDisplayName() const;

    SshAuthMethod method = SshAuthMethod::password;
    SshKeySource keySource = SshKeySource::FilePath;
    std::wstring keyPath;      // public key file; may hold "%USER%"
    std::wstring keyAttribute; // directory attribute that holds the public key
};

// Current names ("password", "publicKey", ...), compared exactly; empty for
// any other value or text.
std::optional<std::wstring_view> sshAuthMethodToName(SshAuthMethod method);
std::optional<SshAuthMethod> sshAuthMethodFromName(std::wstring_view name);
std::optional<std::wstring_view> sshKeySourceToName(SshKeySource source);
std::optional<SshKeySource> sshKeySourceFromName(std::wstring_view name);

// Names of the legacy users and groups files ("publickey" with a small k,
// "publicKeyPassword", "publicKeyOrPassword"); anything else is "password".
std::wstring legacySshAuthMethodToName(SshAuthMethod method);
SshAuthMethod legacySshAuthMethodFromName(const std::wstring& name);
