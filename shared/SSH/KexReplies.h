#pragma once
// The server's answers in a key exchange (RFC 4253 section 8, RFC 4419,
// RFC 5656 section 4, RFC 8731): a fresh ephemeral key every time, the
// shared secret K, the exchange hash H, H signed with the host key, and the
// reply message built from them. Each failure is one error line on "ssh"
// and a false result; nothing is sent from here.

#include "shared/SSH/AlgorithmPayload.h"
#include "shared/SSH/Kex.h"
#include "shared/SSH/SshPayload.h"
#include "shared/Security/BigNum.h"
#include "shared/Security/DhParameters.h"
#include "shared/Security/openssl_unique_ptr.h"

#include <openssl/ec.h>
#include <openssl/evp.h>

#include <memory>
#include <string>

// What every reply holds: K_S, the signature blob, K and H.
class CKexReplyBase {
public:
    using Bytes = CBuffer::Bytes;

    const Bytes& hostKeyBlob() const { return m_hostKeyBlob; }
    const Bytes& signatureBlob() const { return m_signatureBlob; }
    const CBigNum& sharedSecret() const { return m_sharedSecret; }
    const std::shared_ptr<Bytes>& exchangeHash() const { return m_exchangeHash; }

protected:
    // K_S of the host key's certificate; false after an error line.
    bool serializeHostKey(const std::shared_ptr<CSSLKeyPair>& hostKey, const std::wstring& algorithm);
    // string V_C, V_S, I_C, I_S, K_S.
    Bytes hashInputStart(const std::string& clientIdent, const std::string& serverIdent,
                         const CAlgorithmPayload& clientKexInit, CAlgorithmPayload& serverKexInit) const;
    // Appends mpint K, then hashAndSign; the input is wiped afterwards.
    bool finishExchange(Bytes& input, const EVP_MD* digest, const std::shared_ptr<CSSLKeyPair>& hostKey,
                        const std::wstring& algorithm);
    // A reply message of the number, K_S written.
    SshPayloadPtr startReply(std::uint8_t number) const;
    // H of the input, its signature and the blob; the signing result.
    bool hashAndSign(const Bytes& input, const EVP_MD* digest, const std::shared_ptr<CSSLKeyPair>& hostKey,
                     const std::wstring& algorithm);

    Bytes m_hostKeyBlob;
    Bytes m_signatureBlob;
    CBigNum m_sharedSecret;
    std::shared_ptr<Bytes> m_exchangeHash;
};

// Fixed groups (reply 31) and group exchange (reply 33).
class CKexDHReply : public CKexReplyBase {
public:
    explicit CKexDHReply(bool groupExchange) : m_groupExchange(groupExchange) {}

    bool initialize(const std::shared_ptr<CSSLKeyPair>& hostKey, const std::wstring& algorithm, const EVP_MD* digest,
                    const std::string& clientIdent, const std::string& serverIdent,
                    const CAlgorithmPayload* clientKexInit, CAlgorithmPayload* serverKexInit,
                    const CDhGroupParam& request, const std::shared_ptr<CDhParameters>& group, const CBigNum& e);
    SshPayloadPtr getPayload() const;
    const CBigNum& f() const { return m_f; }

private:
    bool m_groupExchange;
    CBigNum m_f;
};

// SSH_MSG_KEX_DH_GEX_GROUP: p and g of the chosen group.
class CKexDHGroupMsg {
public:
    explicit CKexDHGroupMsg(const CDhParameters& group);
    SshPayloadPtr getPayload() const;

private:
    CBigNum m_p;
    CBigNum m_g;
};

// The NIST curves.
class CKexECDHReply : public CKexReplyBase {
public:
    explicit CKexECDHReply(int curveNid) : m_nid(curveNid) {}

    bool initialize(const std::shared_ptr<CSSLKeyPair>& hostKey, const std::wstring& algorithm, const EVP_MD* digest,
                    const std::string& clientIdent, const std::string& serverIdent,
                    const CAlgorithmPayload* clientKexInit, CAlgorithmPayload* serverKexInit,
                    const EC_POINT* clientPoint);
    SshPayloadPtr getPayload() const;

private:
    int m_nid;
    Bytes m_serverPoint; // uncompressed octets as an SSH string's content
};

// curve25519 and curve448.
class CKexEDReply : public CKexReplyBase {
public:
    explicit CKexEDReply(int nid) : m_nid(nid) {}

    bool initialize(const std::shared_ptr<CSSLKeyPair>& hostKey, const std::wstring& algorithm, const EVP_MD* digest,
                    const std::string& clientIdent, const std::string& serverIdent,
                    const CAlgorithmPayload* clientKexInit, CAlgorithmPayload* serverKexInit, EVP_PKEY* clientKey);
    SshPayloadPtr getPayload() const;
    const Bytes& serverPublicKey() const { return m_serverPublic; }

private:
    int m_nid;
    Bytes m_serverPublic;
};
