#pragma once
// Generation of keys, certificate requests, certificates and revocation
// lists: a key pair with a self-signed or CA-signed X.509 v3 certificate
// built from a CCertificate description, a PKCS#10 request with its private
// key, a certificate issued for a request by a CA, and a signed CRL.
//
// A generator numbers what it issues: certificates take the next serial
// number (a random positive 159-bit value when the generator is made, so
// that certificates of different generators do not share serials) and CRLs
// the next CRL number (1 first). A number once taken is used up, even when
// the operation fails later. One thread at a time per generator; the static
// operations may run on any thread.
//
// Nothing throws: failures give false or an empty pointer, with the error
// text assigned and one ERROR line on "ssl".

#include "shared/Security/BigNum.h"
#include "shared/Security/CertSubject.h"
#include "shared/Security/SslCRL.h"
#include "shared/Security/openssl_unique_ptr.h"

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

// Description of a certificate request to generate.
struct CCertificateReq {
    CCertificateReq(std::int32_t bits, SSL_CERT_TYPE kind, std::int32_t type, const CCertSubject& requestSubject)
        : certType(kind), keyType(type), keyBits(bits), subject(requestSubject)
    {
    }

    SSL_CERT_TYPE certType; // carried for the caller; not part of the request
    std::int32_t keyType;   // the crypto library's key type id
    const EVP_MD* digest = nullptr; // none: SHA-256, or no digest for Ed25519 / Ed448
    std::int32_t keyBits;
    CCertSubject subject;
    // Requested as a subjectAltName extension when not empty.
    CCertSubjectAltName subjectAltNames;
};

// One revoked certificate of a revocation list.
struct CrlEntry {
    CBigNum serial;
    std::int64_t revocationTime = 0; // seconds since 1970-01-01 UTC
    SSL_CRL_REASON reason = SSL_CRL_REASON::Unspecified;
};

enum SSL_CRL_FILE_FORMAT : std::int32_t {
    SSL_CRL_FILE_FORMAT_PEM = 0,
    SSL_CRL_FILE_FORMAT_DER = 1,
};

class CSSLGenCert {
public:
    // Draws the first serial number from the crypto library's generator,
    // so the library must be started (CSSLUtils::initializeCrypto).
    CSSLGenCert();

    // A copy of the next serial number; the member grows by 1.
    CBigNum nextSerial();
    // The next CRL number; the member grows by 1.
    std::int32_t nextCrlNumber();

    // A new key of the type (6 RSA, 116 DSA, 408 EC, 1087 Ed25519, 1088
    // Ed448) replacing the key held. Bits choose the RSA and DSA size and the
    // EC curve; Ed25519 and Ed448 are refused in FIPS mode. dsaQ160 asks for
    // a 160-bit DSA subgroup.
    static bool generateKey(std::int32_t keyType, std::int32_t bits, openssl_unique_ptr<EVP_PKEY>& key,
                            std::string& error, bool dsaQ160);
    // The named curve for a key size: P-256 up to 256 bits, P-384 up to 384,
    // P-521 above. Never null.
    static const char* getCurveNameFromBits(std::int32_t bits);

    static std::shared_ptr<CX509Req> generateCertificateRequest(const CCertificateReq& description,
                                                                std::wstring& error);
    // Generates a request, writes its key to keyFile (PKCS#8 PEM, encrypted
    // when a password is given) and the request to requestFile; with
    // wantText also returns the request's PEM text.
    std::pair<std::string, bool> generateCsrToFiles(const std::wstring& requestFile, const std::wstring& keyFile,
                                                    const std::wstring& password,
                                                    const CCertificateReq& description, std::wstring& error,
                                                    bool wantText);

    // A new key and a certificate for it, self-signed or, with a CA key pair
    // (private key and certificate), signed by the CA. The serial number
    // given to the certificate is copied to serial. The digest is the
    // caller's (SHA-256 when none); a signing key of type Ed25519 or Ed448
    // always signs without one.
    std::shared_ptr<CSSLKeyPair> generate(const CCertificate& description, const std::shared_ptr<CSSLKeyPair>& ca,
                                          const EVP_MD* digest, CBigNum& serial, std::wstring& error,
                                          bool dsaQ160 = false);
    // generate, then the certificate and key written to their files (the
    // key into the certificate file when both names are equal).
    bool generateToFiles(const std::wstring& certificateFile, const std::wstring& keyFile,
                         const std::wstring& password, const CCertificate& description,
                         const std::shared_ptr<CSSLKeyPair>& ca, const EVP_MD* digest, std::wstring& error,
                         bool dsaQ160 = false);

    // A certificate of the kind for the request, valid for days, issued by
    // the CA; the pair returned holds only the certificate.
    std::shared_ptr<CSSLKeyPair> signCertificateRequest(const std::shared_ptr<CX509Req>& request,
                                                        SSL_CERT_TYPE kind, std::int32_t days,
                                                        const std::shared_ptr<CSSLKeyPair>& ca,
                                                        std::wstring& error);

    // A CRL issued by the CA listing the entries, with the next update days
    // from now, written to out as PEM or DER. A crlNumberSwitch of 1 or more
    // adds the next CRL number; 0 or less sets the version field to it.
    // Fails when any entry cannot be listed (a serial without a value, a
    // revocation time outside 1950 to 2049).
    bool createCRL(BIO* out, const std::shared_ptr<CSSLKeyPair>& ca, std::int32_t days,
                   const std::vector<CrlEntry>& entries, std::int32_t crlNumberSwitch, SSL_CRL_FILE_FORMAT format);
    bool createCRLToFile(const std::wstring& fileName, const std::shared_ptr<CSSLKeyPair>& ca, std::int32_t days,
                         const std::vector<CrlEntry>& entries, std::int32_t crlNumberSwitch,
                         SSL_CRL_FILE_FORMAT format);
    // Signs the list: no digest for Ed25519 / Ed448 keys, SHA-256 otherwise.
    static bool crlSign(X509_CRL* crl, EVP_PKEY* key);

    // Build an extension from its configuration text in the context and add
    // it. An empty text adds nothing and gives false.
    static bool addExtension(X509* certificate, int nid, const std::string& text, X509V3_CTX* context);
    static bool addCrlExtension(X509_CRL* crl, int nid, const std::string& text, X509V3_CTX* context);

private:
    CBigNum m_nextSerial;
    std::int32_t m_nextCrlNumber = 1;
};
