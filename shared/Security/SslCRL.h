#pragma once
// Revocation reasons (RFC 5280 CRLReason) with their names, and the building
// of one revoked-certificate entry for a revocation list.

#include "shared/Security/openssl_unique_ptr.h"

#include <cstdint>
#include <string>

class CBigNum;

enum class SSL_CRL_REASON : int {
    Unspecified = 0,
    KeyCompromise = 1,
    CACompromise = 2,
    AffiliationChanged = 3,
    Superseded = 4,
    CessationOfOperation = 5,
    CertificateHold = 6,
};

// The reason's name ("keyCompromise"); empty for a value outside the table.
std::wstring getRevocationReasonName(SSL_CRL_REASON reason);
// The reason of an exactly matching name (letter case counts); Unspecified
// for any other text.
SSL_CRL_REASON getRevocationReasonFromName(const std::wstring& name);
// The reason as an ASN.1 enumerated value; null on failure.
openssl_unique_ptr<ASN1_ENUMERATED> getRevocationReason(SSL_CRL_REASON reason);

class CSslCRL {
public:
    CSslCRL() = delete;

    // One revoked entry: the serial number (which must hold a value), the
    // revocation time (seconds since 1970-01-01 UTC; UTCTime range only,
    // 1950 to 2049) and the reason as a non-critical extension. Null on
    // failure, after logging why.
    static openssl_unique_ptr<X509_REVOKED> makeRevoked(const CBigNum& serial, SSL_CRL_REASON reason,
                                                        std::int64_t revocationTime);
};
