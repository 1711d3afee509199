#include "shared/SSH/KexReplies.h"

#include "shared/Common/CharConvert.h"
#include "shared/Common/xlogger.h"
#include "shared/SSH/Key.h"
#include "shared/SSH/SshEcUtils.h"
#include "shared/SSH/SshEdUtils.h"
#include "shared/SSH/SshKeySerializer.h"
#include "shared/SSH/SshMessageNumbers.h"
#include "shared/SSH/SshUtils.h"

#include <openssl/bn.h>

namespace {

log4cxx::LoggerPtr replyLogger()
{
    return log4cxx::XLogger::getLogger(L"ssh");
}

void putBigNum(CBuffer::Bytes& out, const CBigNum& number)
{
    CBuffer::putMpint(out, number.get());
}

// An unsigned big-endian secret as a number.
bool secretAsNumber(const std::vector<std::uint8_t>& secret, CBigNum& out)
{
    BIGNUM* number = BN_bin2bn(secret.data(), static_cast<int>(secret.size()), nullptr);
    if (number == nullptr)
        return false;
    out = number;
    BN_clear_free(number);
    return true;
}

bool kexInitsPresent(const CAlgorithmPayload* client, const CAlgorithmPayload* server)
{
    if (client != nullptr && server != nullptr && client->receivedPayload())
        return true;
    XLOG_ERROR(replyLogger(), L"Client or server payload was empty");
    return false;
}

bool hostKeyPresent(const std::shared_ptr<CSSLKeyPair>& hostKey)
{
    if (hostKey && hostKey->privateKey)
        return true;
    XLOG_ERROR(replyLogger(), L"Missing host key for Kex reply packet");
    return false;
}

} // namespace

bool CKexReplyBase::serializeHostKey(const std::shared_ptr<CSSLKeyPair>& hostKey, const std::wstring& algorithm)
{
    m_hostKeyBlob.clear();
    if (CSshKeySerializer::putSshKeyToBuffer(m_hostKeyBlob, hostKey->certificate.get(), algorithm))
        return true;
    XLOG_ERROR(replyLogger(), L"Unable to serialize host key to Kex reply packet");
    return false;
}

CKexReplyBase::Bytes CKexReplyBase::hashInputStart(const std::string& clientIdent, const std::string& serverIdent,
                                                   const CAlgorithmPayload& clientKexInit,
                                                   CAlgorithmPayload& serverKexInit) const
{
    Bytes input;
    CBuffer::putString(input, clientIdent);
    CBuffer::putString(input, serverIdent);
    CBuffer::putStringBuffer(input, clientKexInit.receivedPayload()->bytes());
    CBuffer::putStringBuffer(input, serverKexInit.getPayload()->bytes());
    CBuffer::putStringBuffer(input, m_hostKeyBlob);
    return input;
}

bool CKexReplyBase::finishExchange(Bytes& input, const EVP_MD* digest, const std::shared_ptr<CSSLKeyPair>& hostKey,
                                   const std::wstring& algorithm)
{
    putBigNum(input, m_sharedSecret);
    const bool result = hashAndSign(input, digest, hostKey, algorithm);
    OPENSSL_cleanse(input.data(), input.size());
    return result;
}

SshPayloadPtr CKexReplyBase::startReply(std::uint8_t number) const
{
    auto payload = std::make_shared<CSshPayload>(number);
    CBuffer::putByte(payload->bytes(), number);
    CBuffer::putStringBuffer(payload->bytes(), m_hostKeyBlob);
    return payload;
}

bool CKexReplyBase::hashAndSign(const Bytes& input, const EVP_MD* digest, const std::shared_ptr<CSSLKeyPair>& hostKey,
                                const std::wstring& algorithm)
{
    auto hash = std::make_shared<Bytes>();
    if (!CSshUtils::digestData(input, digest, *hash)) {
        XLOG_ERROR(replyLogger(), L"Unable to create Kex reply signature hash");
        return false;
    }
    m_exchangeHash = hash;
    Bytes signature;
    const bool signedOk =
        CSshUtils::signData(*hash, signature, CKey::getSigningAlgFromHostKeyType(algorithm), hostKey->privateKey.get());
    if (!signedOk) {
        XLOG_ERROR(replyLogger(), L"Unable to sign Kex reply hash");
        signature.clear();
    }
    m_signatureBlob.clear();
    CBuffer::putString(m_signatureBlob, convert::WideToUtf8(algorithm));
    CBuffer::putStringBuffer(m_signatureBlob, signature);
    return signedOk;
}

bool CKexDHReply::initialize(const std::shared_ptr<CSSLKeyPair>& hostKey, const std::wstring& algorithm,
                             const EVP_MD* digest, const std::string& clientIdent, const std::string& serverIdent,
                             const CAlgorithmPayload* clientKexInit, CAlgorithmPayload* serverKexInit,
                             const CDhGroupParam& request, const std::shared_ptr<CDhParameters>& group,
                             const CBigNum& e)
{
    if (!hostKeyPresent(hostKey) || !serializeHostKey(hostKey, algorithm))
        return false;
    if (!group || e.get() == nullptr || !group->computeKey(m_sharedSecret, m_f, e)) {
        XLOG_ERROR(replyLogger(), L"Unable to compute key for Kex reply");
        return false;
    }
    if (!kexInitsPresent(clientKexInit, serverKexInit))
        return false;
    Bytes input = hashInputStart(clientIdent, serverIdent, *clientKexInit, *serverKexInit);
    if (m_groupExchange) {
        if (request.min != 0)
            CBuffer::putUint32(input, static_cast<std::uint32_t>(request.min));
        CBuffer::putUint32(input, static_cast<std::uint32_t>(request.n));
        if (request.max != 0)
            CBuffer::putUint32(input, static_cast<std::uint32_t>(request.max));
        CBigNum p;
        CBigNum g;
        group->getParameters(p, g);
        putBigNum(input, p);
        putBigNum(input, g);
    }
    putBigNum(input, e);
    putBigNum(input, m_f);
    return finishExchange(input, digest, hostKey, algorithm);
}

SshPayloadPtr CKexDHReply::getPayload() const
{
    auto payload = startReply(m_groupExchange ? ssh::kMsgKexDhGexReply : ssh::kMsgKexDhReply);
    putBigNum(payload->bytes(), m_f);
    CBuffer::putStringBuffer(payload->bytes(), m_signatureBlob);
    return payload;
}

CKexDHGroupMsg::CKexDHGroupMsg(const CDhParameters& group)
{
    group.getParameters(m_p, m_g);
}

SshPayloadPtr CKexDHGroupMsg::getPayload() const
{
    auto payload = std::make_shared<CSshPayload>(ssh::kMsgKexDhReply);
    CBuffer::putByte(payload->bytes(), ssh::kMsgKexDhReply);
    putBigNum(payload->bytes(), m_p);
    putBigNum(payload->bytes(), m_g);
    return payload;
}

bool CKexECDHReply::initialize(const std::shared_ptr<CSSLKeyPair>& hostKey, const std::wstring& algorithm,
                               const EVP_MD* digest, const std::string& clientIdent, const std::string& serverIdent,
                               const CAlgorithmPayload* clientKexInit, CAlgorithmPayload* serverKexInit,
                               const EC_POINT* clientPoint)
{
    const log4cxx::LoggerPtr logger = replyLogger();
    if (!hostKeyPresent(hostKey))
        return false;
    if (clientPoint == nullptr) {
        XLOG_ERROR(logger, L"Q_C was empty");
        return false;
    }
    if (!kexInitsPresent(clientKexInit, serverKexInit) || !serializeHostKey(hostKey, algorithm))
        return false;
    const char* curveName = OSSL_EC_curve_nid2name(m_nid);
    if (curveName == nullptr) {
        XLOG_ERROR(logger, L"Unable to get EC curve name");
        return false;
    }
    const openssl_unique_ptr<EC_GROUP> group(EC_GROUP_new_by_curve_name(m_nid));
    if (!group) {
        XLOG_ERROR(logger, L"Unable to get EC group name");
        return false;
    }
    SshKeyResult clientKey = CSshEcUtils::createPeerKey(group.get(), curveName, clientPoint);
    if (clientKey.first) {
        XLOG_ERROR(logger, *clientKey.first);
        return false;
    }
    const openssl_unique_ptr<EVP_PKEY> serverKey(EVP_PKEY_Q_keygen(nullptr, nullptr, "EC", curveName));
    if (!serverKey) {
        XLOG_ERROR(logger, L"Private generate EC key failed");
        return false;
    }
    SshSecretResult secret = CSshEcUtils::computeSharedSecret(serverKey.get(), clientKey.second.get());
    if (secret.first || !secret.second) {
        XLOG_ERROR(logger, secret.first.value_or(L"Unable to process shared secret"));
        return false;
    }
    SshPointResult serverPoint = CSshEcUtils::getPublicPoint(group.get(), serverKey.get());
    if (serverPoint.first) {
        XLOG_ERROR(logger, *serverPoint.first);
        return false;
    }
    const bool secretRead = secretAsNumber(*secret.second, m_sharedSecret);
    OPENSSL_cleanse(secret.second->data(), secret.second->size());
    if (!secretRead) {
        XLOG_ERROR(logger, L"Unable to process shared secret");
        return false;
    }
    Bytes input = hashInputStart(clientIdent, serverIdent, *clientKexInit, *serverKexInit);
    Bytes clientOctets;
    m_serverPoint.clear();
    if (CBuffer::putEcpoint(clientOctets, group.get(), clientPoint) == CBuffer::kFailed ||
        CBuffer::putEcpoint(m_serverPoint, group.get(), serverPoint.second.get()) == CBuffer::kFailed) {
        XLOG_ERROR(logger, L"Unable to get EC point");
        return false;
    }
    input.insert(input.end(), clientOctets.begin(), clientOctets.end());
    input.insert(input.end(), m_serverPoint.begin(), m_serverPoint.end());
    return finishExchange(input, digest, hostKey, algorithm);
}

SshPayloadPtr CKexECDHReply::getPayload() const
{
    auto payload = startReply(ssh::kMsgKexDhReply);
    CBuffer::putBytes(payload->bytes(), m_serverPoint); // already an SSH string
    CBuffer::putStringBuffer(payload->bytes(), m_signatureBlob);
    return payload;
}

bool CKexEDReply::initialize(const std::shared_ptr<CSSLKeyPair>& hostKey, const std::wstring& algorithm,
                             const EVP_MD* digest, const std::string& clientIdent, const std::string& serverIdent,
                             const CAlgorithmPayload* clientKexInit, CAlgorithmPayload* serverKexInit,
                             EVP_PKEY* clientKey)
{
    const log4cxx::LoggerPtr logger = replyLogger();
    if (!hostKeyPresent(hostKey) || !serializeHostKey(hostKey, algorithm))
        return false;
    const Bytes clientPublic = clientKey != nullptr ? CSshEdUtils::getPublicKeyBuffer(m_nid, clientKey) : Bytes();
    if (clientPublic.empty())
        return false;
    if (!kexInitsPresent(clientKexInit, serverKexInit))
        return false;
    const char* keyName = CSshEdUtils::key_curve_nid_to_name(m_nid);
    const openssl_unique_ptr<EVP_PKEY> serverKey(keyName != nullptr ? EVP_PKEY_Q_keygen(nullptr, nullptr, keyName)
                                                                    : nullptr);
    if (!serverKey) {
        XLOG_ERROR(logger, L"Unable to generate private key for ED type: " << m_nid);
        return false;
    }
    if (CSshEdUtils::key_nid_to_size(m_nid) == 0) {
        XLOG_ERROR(logger, L"Unable to identify ED keysize for type " << m_nid);
        return false;
    }
    m_serverPublic = CSshEdUtils::getPublicKeyBuffer(m_nid, serverKey.get());
    if (m_serverPublic.empty()) {
        XLOG_ERROR(logger, L"Unable to get ED host public key");
        return false;
    }
    SshSecretResult secret = CSshEdUtils::computeSharedSecret(serverKey.get(), clientKey);
    if (secret.first || !secret.second) {
        XLOG_ERROR(logger, secret.first.value_or(L"Unable to process shared secret"));
        return false;
    }
    const bool secretRead = secretAsNumber(*secret.second, m_sharedSecret);
    OPENSSL_cleanse(secret.second->data(), secret.second->size());
    if (!secretRead) {
        XLOG_ERROR(logger, L"Unable to process shared secret");
        return false;
    }
    Bytes input = hashInputStart(clientIdent, serverIdent, *clientKexInit, *serverKexInit);
    CBuffer::putStringBuffer(input, clientPublic);
    CBuffer::putStringBuffer(input, m_serverPublic);
    return finishExchange(input, digest, hostKey, algorithm);
}

SshPayloadPtr CKexEDReply::getPayload() const
{
    auto payload = startReply(ssh::kMsgKexDhReply);
    CBuffer::putStringBuffer(payload->bytes(), m_serverPublic);
    CBuffer::putStringBuffer(payload->bytes(), m_signatureBlob);
    return payload;
}
