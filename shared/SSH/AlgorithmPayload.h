#pragma once
// SSH_MSG_KEXINIT (RFC 4253 section 7.1): the server's own, built once per
// connection and resent unchanged on every re-exchange, and each one a
// client sends.

#include "shared/SSH/SshPayload.h"
#include "shared/Security/SSLUtils.h"

#include <array>
#include <cstdint>
#include <string>
#include <vector>

struct CSshSettings;

namespace ssh {
// OpenSSH's strict key exchange markers in the key-exchange name-list.
inline constexpr const wchar_t* kStrictKexServerMarker = L"kex-strict-s-v00@openssh.com";
inline constexpr const wchar_t* kStrictKexClientMarker = L"kex-strict-c-v00@openssh.com";
} // namespace ssh

class CAlgorithmPayload {
public:
    using NameList = std::vector<std::wstring>;

    // The server's KEXINIT: the settings' lists, the host-key names of the
    // enabled host keys, a random cookie; with strict, the server's strict
    // key exchange marker after the key-exchange names.
    CAlgorithmPayload(const CSshSettings& settings, const CSSLUtils::SshHostKeyMap& hostKeys, bool strict);
    // A received KEXINIT; what could be read is kept.
    explicit CAlgorithmPayload(const SshPayloadPtr& payload);

    // The message, rewritten from the fields.
    SshPayloadPtr getPayload();
    // The message as received (or as last built), unchanged.
    const SshPayloadPtr& receivedPayload() const { return m_payload; }
    // Parses a received KEXINIT; false, with an error line on "ssh", when it
    // is not one or is cut short.
    bool setPayload(const SshPayloadPtr& payload);
    std::wstring toString() const;

    std::array<std::uint8_t, 16> cookie{};
    NameList keyExchange;
    NameList hostKey;
    NameList encryptionClientToServer;
    NameList encryptionServerToClient;
    NameList macClientToServer;
    NameList macServerToClient;
    NameList compressionClientToServer;
    NameList compressionServerToClient;
    NameList languagesClientToServer;
    NameList languagesServerToClient;
    std::uint8_t firstKexPacketFollows = 0;
    std::uint32_t reserved = 0;
    bool requireEncryption = true;
    bool desEnabled = false;

private:
    SshPayloadPtr m_payload;
};

// The outcome of negotiating a client's KEXINIT against the server's.
class CSshAlgorithmMatcher {
public:
    struct Result {
        std::vector<std::wstring> errors; // one per list without a common name
        bool allMatched = true;
        bool guessMatches = true; // a guessed first key-exchange packet may be kept
    };

    Result match(const CAlgorithmPayload& server, const CAlgorithmPayload& client);

    std::wstring keyExchange;
    std::wstring hostKey;
    std::wstring encryptionClientToServer;
    std::wstring encryptionServerToClient;
    std::wstring macClientToServer;
    std::wstring macServerToClient;
    std::wstring compressionClientToServer;
    std::wstring compressionServerToClient;

private:
    // The client's first name the server also offers (RFC 4253 section 7.1).
    static std::wstring matchList(const CAlgorithmPayload::NameList& server, const CAlgorithmPayload::NameList& client,
                                  const wchar_t* listName, Result& result);
};
