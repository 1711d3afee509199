#include "ServerAPI/SshAuthenticationSettings.h"

#include <array>
#include <utility>

namespace {

struct MethodName {
    SshAuthMethod method;
    std::wstring_view name;       // current name
    std::wstring_view legacyName; // name in the legacy files
    std::wstring_view display;    // the console's text
};

constexpr std::array<MethodName, 4> kMethodNames{{
    {SshAuthMethod::password, L"password", L"password", L"Password"},
    {SshAuthMethod::publicKey, L"publicKey", L"publickey", L"Public Key"},
    {SshAuthMethod::passwordAndPublicKey, L"passwordAndPublicKey", L"publicKeyPassword", L"Public Key & Password"},
    {SshAuthMethod::passwordOrPublicKey, L"passwordOrPublicKey", L"publicKeyOrPassword", L"Public Key OR Password"},
}};

struct KeySourceName {
    SshKeySource source;
    std::wstring_view name;
};

constexpr std::array<KeySourceName, 2> kKeySourceNames{{
    {SshKeySource::FilePath, L"FilePath"},
    {SshKeySource::DirectoryAttribute, L"DirectoryAttribute"},
}};

const MethodName* findMethod(SshAuthMethod method) {
    for (const auto& entry : kMethodNames)
        if (entry.method == method)
            return &entry;
    return nullptr;
}

} // namespace

CSshAuthenticationSettings::CSshAuthenticationSettings(SshAuthMethod method, SshKeySource keySource,
                                                       std::wstring keyPath, std::wstring keyAttribute)
    : method(method), keySource(keySource), keyPath(std::move(keyPath)), keyAttribute(std::move(keyAttribute)) {}

CSshAuthenticationSettings::CSshAuthenticationSettings(CSshAuthenticationSettings&& other) noexcept
    : method(other.method), keySource(other.keySource), keyPath(std::exchange(other.keyPath, std::wstring())),
      keyAttribute(std::exchange(other.keyAttribute, std::wstring())) {}

CSshAuthenticationSettings& CSshAuthenticationSettings::operator=(CSshAuthenticationSettings&& other) noexcept {
    if (this != &other) {
        method = other.method;
        keySource = other.keySource;
        keyPath = std::exchange(other.keyPath, std::wstring());
        keyAttribute = std::exchange(other.keyAttribute, std::wstring());
    }
    return *this;
}

std::wstring CSshAuthenticationSettings::getMethodDisplayName() const {
    const MethodName* entry = findMethod(method);
    return entry ? std::wstring(entry->display) : std::wstring(L"unknown");
}

std::optional<std::wstring_view> sshAuthMethodToName(SshAuthMethod method) {
    const MethodName* entry = findMethod(method);
    if (!entry)
        return std::nullopt;
    return entry->name;
}

std::optional<SshAuthMethod> sshAuthMethodFromName(std::wstring_view name) {
    for (const auto& entry : kMethodNames)
        if (entry.name == name)
            return entry.method;
    return std::nullopt;
}

std::optional<std::wstring_view> sshKeySourceToName(SshKeySource source) {
    for (const auto& entry : kKeySourceNames)
        if (entry.source == source)
            return entry.name;
    return std::nullopt;
}

std::optional<SshKeySource> sshKeySourceFromName(std::wstring_view name) {
    for (const auto& entry : kKeySourceNames)
        if (entry.name == name)
            return entry.source;
    return std::nullopt;
}

std::wstring legacySshAuthMethodToName(SshAuthMethod method) {
    const MethodName* entry = findMethod(method);
    return std::wstring(entry ? entry->legacyName : kMethodNames[0].legacyName);
}

SshAuthMethod legacySshAuthMethodFromName(const std::wstring& name) {
    for (const auto& entry : kMethodNames)
        if (entry.legacyName == name)
            return entry.method;
    return SshAuthMethod::password;
}
