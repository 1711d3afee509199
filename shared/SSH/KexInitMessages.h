#pragma once
// The client's key-exchange messages (RFC 4419, RFC 4253 section 8, RFC 5656
// section 4, RFC 8731): the group-exchange request in its current and old
// form, the Diffie-Hellman value e, the ECDH point and the curve25519 or
// curve448 public key. They only read; each failure is one error line on
// "ssh" and a false result, with the fields read so far kept.

#include "shared/SSH/Kex.h"
#include "shared/SSH/SshPayload.h"
#include "shared/Security/openssl_unique_ptr.h"

#include <openssl/bn.h>
#include <openssl/ec.h>
#include <openssl/evp.h>

// SSH_MSG_KEX_DH_GEX_REQUEST (34) and its old form (30, n only).
class CKexDHRequest {
public:
    bool setPayload(const SshPayloadPtr& payload);
    CDhGroupParam request() const { return {n, min, max}; }

    std::int32_t n = 1024;
    std::int32_t min = 1024;
    std::int32_t max = 8192;
    bool oldForm = false;

private:
    SshPayloadPtr m_payload;
};

// SSH_MSG_KEXDH_INIT (30) and SSH_MSG_KEX_DH_GEX_INIT (32): mpint e.
class CKexDHInit {
public:
    CKexDHInit();
    bool setPayload(const SshPayloadPtr& payload);
    const BIGNUM* e() const { return m_e.get(); }
    bool isGroupExchange() const { return m_groupExchange; }

private:
    bool m_groupExchange = false;
    SshPayloadPtr m_payload;
    openssl_unique_ptr<BIGNUM> m_e;
};

// SSH_MSG_KEX_ECDH_INIT (30): the client's point on the negotiated curve.
class CKexECDHInit {
public:
    explicit CKexECDHInit(int curveNid) : m_nid(curveNid) {}
    // The octets must decode to a point of the curve.
    bool setPayload(const SshPayloadPtr& payload);
    const EC_POINT* point() const { return m_point.get(); }
    const EC_GROUP* group() const { return m_group.get(); }

private:
    SshPayloadPtr m_payload;
    openssl_unique_ptr<EC_GROUP> m_group;
    openssl_unique_ptr<EC_POINT> m_point;
    int m_nid;
};

// The curve25519 / curve448 init (30): the client's raw public key.
class CKexEDInit {
public:
    explicit CKexEDInit(int nid) : m_nid(nid) {}
    bool setPayload(const SshPayloadPtr& payload);
    EVP_PKEY* publicKey() const { return m_key.get(); }

private:
    SshPayloadPtr m_payload;
    openssl_unique_ptr<EVP_PKEY> m_key;
    int m_nid;
};
