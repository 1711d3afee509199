#include "shared/SSH/AlgorithmPayload.h"

#include "shared/Common/CharConvert.h"
#include "shared/Common/StringUtil.h"
#include "shared/Common/xlogger.h"
#include "shared/SSH/Cipher.h"
#include "shared/SSH/SshMessageNumbers.h"
#include "shared/SSH/SshSettings.h"

#include <openssl/evp.h>

#include <algorithm>
#include <stdexcept>

namespace {

constexpr std::size_t kCookieLength = 16;

// The host-key algorithm names one loaded key stands for.
void appendHostKeyNames(int keyType, const EVP_PKEY* key, bool fips, CAlgorithmPayload::NameList& names)
{
    switch (keyType) {
    case EVP_PKEY_RSA:
        names.push_back(L"rsa-sha2-256");
        names.push_back(L"rsa-sha2-512");
        if (!fips)
            names.push_back(L"ssh-rsa");
        break;
    case EVP_PKEY_DSA:
        names.push_back(L"ssh-dss");
        break;
    case EVP_PKEY_EC: {
        const int bits = key != nullptr ? EVP_PKEY_get_bits(key) : 0;
        names.push_back(bits <= 256 ? L"ecdsa-sha2-nistp256" : bits > 384 ? L"ecdsa-sha2-nistp521" : L"ecdsa-sha2-nistp384");
        break;
    }
    case EVP_PKEY_ED25519:
        names.push_back(L"ssh-ed25519");
        break;
    case EVP_PKEY_ED448:
        names.push_back(L"ssh-ed448");
        break;
    default:
        break;
    }
}

void readNameList(const CBuffer::Bytes& bytes, std::uint64_t& at, CAlgorithmPayload::NameList& list)
{
    at = CBuffer::getNameList(bytes, at, list);
}

std::wstring joined(const CAlgorithmPayload::NameList& names)
{
    return joinStrings(names, L",");
}

void recordNoCommon(CSshAlgorithmMatcher::Result& result, const wchar_t* listName,
                    const CAlgorithmPayload::NameList& server, const CAlgorithmPayload::NameList& client)
{
    result.allMatched = false;
    result.guessMatches = false;
    result.errors.push_back(L"No common " + std::wstring(listName) + L": [S: " + joined(server) + L"] [C: " +
                            joined(client) + L"]");
}

} // namespace

CAlgorithmPayload::CAlgorithmPayload(const CSshSettings& settings, const CSSLUtils::SshHostKeyMap& hostKeys,
                                     bool strict)
    : requireEncryption(settings.requireEncryption), desEnabled(settings.allowDES),
      m_payload(std::make_shared<CSshPayload>(ssh::kMsgKexInit))
{
    CSSLUtils::RAND_bytes(cookie.data(), static_cast<int>(cookie.size()));
    keyExchange = settings.algorithms.keyExchange;
    if (strict)
        keyExchange.push_back(ssh::kStrictKexServerMarker);
    const bool fips = CSSLUtils::isFIPSModeEnabled();
    for (const auto& [keyType, pair] : hostKeys)
        if (pair && pair->enabled)
            appendHostKeyNames(keyType, pair->privateKey.get(), fips, hostKey);
    encryptionClientToServer = encryptionServerToClient = settings.algorithms.cipher;
    macClientToServer = macServerToClient = settings.algorithms.mac;
    compressionClientToServer = compressionServerToClient = {L"none"};
    languagesClientToServer = languagesServerToClient = {L"en-US"};
}

CAlgorithmPayload::CAlgorithmPayload(const SshPayloadPtr& payload)
{
    setPayload(payload);
}

SshPayloadPtr CAlgorithmPayload::getPayload()
{
    if (!m_payload)
        m_payload = std::make_shared<CSshPayload>(ssh::kMsgKexInit);
    CBuffer::Bytes& bytes = m_payload->bytes();
    bytes.clear();
    m_payload->setType(ssh::kMsgKexInit);
    CBuffer::putByte(bytes, ssh::kMsgKexInit);
    CBuffer::putBytes(bytes, cookie.data(), cookie.size());
    for (const NameList* list : {&keyExchange, &hostKey, &encryptionClientToServer, &encryptionServerToClient,
                                 &macClientToServer, &macServerToClient, &compressionClientToServer,
                                 &compressionServerToClient, &languagesClientToServer, &languagesServerToClient})
        CBuffer::putNameList(bytes, *list);
    CBuffer::putByte(bytes, firstKexPacketFollows);
    CBuffer::putUint32(bytes, reserved);
    return m_payload;
}

bool CAlgorithmPayload::setPayload(const SshPayloadPtr& payload)
{
    const log4cxx::LoggerPtr logger = log4cxx::XLogger::getLogger(L"ssh");
    m_payload = payload;
    requireEncryption = true;
    desEnabled = false;
    if (!payload || payload->empty() || payload->bytes().front() != ssh::kMsgKexInit) {
        const unsigned type = payload && !payload->empty() ? payload->bytes().front() : 0;
        XLOG_ERROR(logger, L"Message type AlgorithmPayload expected but received type " << type);
        return false;
    }
    const CBuffer::Bytes& bytes = payload->bytes();
    std::uint64_t at = CBuffer::kFailed;
    if (bytes.size() >= 1 + kCookieLength) {
        std::copy_n(bytes.begin() + 1, kCookieLength, cookie.begin());
        at = 1 + kCookieLength;
    }
    for (NameList* list : {&keyExchange, &hostKey, &encryptionClientToServer, &encryptionServerToClient,
                           &macClientToServer, &macServerToClient, &compressionClientToServer,
                           &compressionServerToClient, &languagesClientToServer, &languagesServerToClient})
        readNameList(bytes, at, *list);
    try {
        at = CBuffer::getByte(bytes, at, firstKexPacketFollows);
        if (at == CBuffer::kFailed)
            throw std::out_of_range("First KEX Packet Follows");
        at = CBuffer::getUint32(bytes, at, reserved);
        if (at == CBuffer::kFailed)
            throw std::out_of_range("Reserved");
    } catch (const std::out_of_range& error) {
        XLOG_ERROR(logger, L"CAlgorithmPayload out_of_range : " << convert::Utf8ToWide(error.what()));
        return false;
    }
    return true;
}

std::wstring CAlgorithmPayload::toString() const
{
    return L"Kex: (" + joined(keyExchange) + L") Host Key: (" + joined(hostKey) + L") C2S : (" +
           joined(encryptionClientToServer) + L"), (" + joined(macClientToServer) + L"), (" +
           joined(compressionClientToServer) + L") S2C : (" + joined(encryptionServerToClient) + L"), (" +
           joined(macServerToClient) + L"), (" + joined(compressionServerToClient) + L")";
}

std::wstring CSshAlgorithmMatcher::matchList(const CAlgorithmPayload::NameList& server,
                                             const CAlgorithmPayload::NameList& client, const wchar_t* listName,
                                             Result& result)
{
    for (const std::wstring& name : client)
        if (std::find(server.begin(), server.end(), name) != server.end())
            return name;
    recordNoCommon(result, listName, server, client);
    return {};
}

CSshAlgorithmMatcher::Result CSshAlgorithmMatcher::match(const CAlgorithmPayload& server,
                                                         const CAlgorithmPayload& client)
{
    Result result;
    const auto sameFirst = [](const CAlgorithmPayload::NameList& a, const CAlgorithmPayload::NameList& b) {
        return !a.empty() && !b.empty() && a.front() == b.front();
    };
    keyExchange = matchList(server.keyExchange, client.keyExchange, L"KEX", result);
    hostKey = matchList(server.hostKey, client.hostKey, L"host key", result);
    if (!sameFirst(server.keyExchange, client.keyExchange) || !sameFirst(server.hostKey, client.hostKey))
        result.guessMatches = false;
    encryptionClientToServer =
        matchList(server.encryptionClientToServer, client.encryptionClientToServer, L"C2S encryption", result);
    encryptionServerToClient =
        matchList(server.encryptionServerToClient, client.encryptionServerToClient, L"S2C encryption", result);

    // An authenticated cipher carries its own integrity: the MAC of its
    // direction takes its name (RFC 5647), whatever the MAC lists hold.
    const auto negotiateMac = [&](std::wstring& encryption, const CAlgorithmPayload::NameList& serverMacs,
                                  const CAlgorithmPayload::NameList& clientMacs,
                                  const CAlgorithmPayload::NameList& serverCiphers, const wchar_t* listName) {
        if (CCipher::isAead(encryption))
            return encryption;
        std::wstring mac = matchList(serverMacs, clientMacs, listName, result);
        if (!CCipher::isAead(mac))
            return mac;
        if (std::find(serverCiphers.begin(), serverCiphers.end(), mac) != serverCiphers.end()) {
            encryption = mac;
            return mac;
        }
        // An authenticated name as the MAC of a plain cipher would leave the
        // packets without integrity.
        recordNoCommon(result, listName, serverMacs, clientMacs);
        return std::wstring();
    };
    macClientToServer = negotiateMac(encryptionClientToServer, server.macClientToServer, client.macClientToServer,
                                     server.encryptionClientToServer, L"C2S mac");
    macServerToClient = negotiateMac(encryptionServerToClient, server.macServerToClient, client.macServerToClient,
                                     server.encryptionServerToClient, L"S2C mac");
    compressionClientToServer = matchList(server.compressionClientToServer, client.compressionClientToServer,
                                          L"C2S compression", result);
    compressionServerToClient = matchList(server.compressionServerToClient, client.compressionServerToClient,
                                          L"S2C compression", result);
    return result;
}
