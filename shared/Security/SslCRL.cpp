#include "shared/Security/SslCRL.h"

#include "shared/Common/xlogger.h"
#include "shared/Security/BigNum.h"

#include <openssl/err.h>

#include <array>
#include <ctime>

namespace {

struct ReasonName {
    SSL_CRL_REASON reason;
    const wchar_t* name;
};

constexpr std::array<ReasonName, 7> kReasonNames{{
    {SSL_CRL_REASON::Unspecified, L"unspecified"},
    {SSL_CRL_REASON::KeyCompromise, L"keyCompromise"},
    {SSL_CRL_REASON::CACompromise, L"CACompromise"},
    {SSL_CRL_REASON::AffiliationChanged, L"affiliationChanged"},
    {SSL_CRL_REASON::Superseded, L"superseded"},
    {SSL_CRL_REASON::CessationOfOperation, L"cessationOfOperation"},
    {SSL_CRL_REASON::CertificateHold, L"certificateHold"},
}};

log4cxx::LoggerPtr crlLogger()
{
    return log4cxx::XLogger::getLogger(L"ssl");
}

// Logs the failure, drops the library's queued errors and gives no entry.
openssl_unique_ptr<X509_REVOKED> failRevoked(const wchar_t* message)
{
    ERR_clear_error();
    XLOG_ERROR(crlLogger(), message);
    return {};
}

} // namespace

std::wstring getRevocationReasonName(SSL_CRL_REASON reason)
{
    for (const ReasonName& entry : kReasonNames) {
        if (entry.reason == reason)
            return entry.name;
    }
    return std::wstring();
}

SSL_CRL_REASON getRevocationReasonFromName(const std::wstring& name)
{
    for (const ReasonName& entry : kReasonNames) {
        if (name == entry.name)
            return entry.reason;
    }
    return SSL_CRL_REASON::Unspecified;
}

openssl_unique_ptr<ASN1_ENUMERATED> getRevocationReason(SSL_CRL_REASON reason)
{
    openssl_unique_ptr<ASN1_ENUMERATED> value(ASN1_ENUMERATED_new());
    if (!value) {
        XLOG_ERROR(crlLogger(), L"Unable to create an ASN1_ENUMERATED object");
        return {};
    }
    if (ASN1_ENUMERATED_set(value.get(), static_cast<long>(reason)) != 1) {
        ERR_clear_error();
        XLOG_ERROR(crlLogger(), L"Incorrect reason code");
        return {};
    }
    return value;
}

openssl_unique_ptr<X509_REVOKED> CSslCRL::makeRevoked(const CBigNum& serial, SSL_CRL_REASON reason,
                                                      std::int64_t revocationTime)
{
    openssl_unique_ptr<X509_REVOKED> entry(X509_REVOKED_new());
    if (!entry)
        return failRevoked(L"Unable to create an X509_REVOKED object");

    // An entry without a serial number names no certificate.
    if (serial.isEmpty())
        return failRevoked(L"makeRevoked: Unable to set the serial number");
    openssl_unique_ptr<ASN1_INTEGER> serialNumber(BN_to_ASN1_INTEGER(serial.get(), nullptr));
    if (!serialNumber || X509_REVOKED_set_serialNumber(entry.get(), serialNumber.get()) != 1)
        return failRevoked(L"makeRevoked: Unable to set the serial number");

    openssl_unique_ptr<ASN1_UTCTIME> date(ASN1_UTCTIME_new());
    if (!date)
        return failRevoked(L"Unable to create an ASN1_UTCTIME object");
    if (ASN1_UTCTIME_set(date.get(), static_cast<std::time_t>(revocationTime)) == nullptr)
        return failRevoked(L"makeRevoked: Unable to parse date into an ASN1_UTCTIME");
    if (X509_REVOKED_set_revocationDate(entry.get(), date.get()) != 1)
        return failRevoked(L"makeRevoked: Unable to set revocation date");

    openssl_unique_ptr<ASN1_ENUMERATED> reasonCode = getRevocationReason(reason);
    if (!reasonCode)
        return {};
    if (X509_REVOKED_add1_ext_i2d(entry.get(), NID_crl_reason, reasonCode.get(), 0, X509V3_ADD_DEFAULT) != 1)
        return failRevoked(L"makeRevoked: Unable to set the reason for revocation");
    return entry;
}
