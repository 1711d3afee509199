#include "shared/Security/SSLGenCert.h"

#include "shared/Common/CharConvert.h"
#include "shared/Common/Loggers.h"
#include "shared/Common/xlogger.h"
#include "shared/Security/KeySerializer.h"
#include "shared/Security/OpenSSLErrorText.h"
#include "shared/Security/SSLUtils.h"

#include <openssl/err.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <array>
#include <ctime>
#include <stdexcept>

namespace {

// A failed step inside an operation; caught at the operation's boundary,
// which assigns the message to the error text and logs it once.
struct GenFailure {
    std::wstring message;
};

void require(bool ok, const wchar_t* message)
{
    if (!ok)
        throw GenFailure{message};
}

// Bits of a new serial number: positive and at most 20 octets in DER, as
// certificates require, with room to grow by 1 many times.
constexpr int kSerialBits = 159;
constexpr std::int64_t kSecondsPerDay = 86400;
// Longest library error text appended to a signing failure.
constexpr std::size_t kSigningErrorLength = 511;

constexpr const char* kNetscapeComment = "Certificate created by Quillmar";
constexpr const char* kNetscapeCaComment = "Certificate created by Quillmar CA";

// A random positive serial number of kSerialBits bits.
CBigNum randomSerial()
{
    std::array<unsigned char, (kSerialBits + 7) / 8> bytes{};
    CBigNum serial;
    do {
        CSSLUtils::RAND_bytes(bytes.data(), static_cast<int>(bytes.size()));
        bytes[0] &= 0x7F; // 159 of the 160 bits
        serial = openssl_unique_ptr<BIGNUM>(BN_bin2bn(bytes.data(), static_cast<int>(bytes.size()), nullptr)).get();
    } while (!serial.isEmpty() && BN_is_zero(serial.get()));
    OPENSSL_cleanse(bytes.data(), bytes.size());
    return serial;
}

bool isEdwardsKey(int keyType)
{
    return keyType == EVP_PKEY_ED25519 || keyType == EVP_PKEY_ED448;
}

// The digest a key signs with: none for Ed25519 / Ed448 keys, whatever
// digest the caller chose, SHA-256 when it chose none.
const EVP_MD* signingDigest(const EVP_PKEY* key, const EVP_MD* chosen)
{
    if (isEdwardsKey(EVP_PKEY_get_id(key)))
        return nullptr;
    return chosen ? chosen : EVP_sha256();
}

// Builds an extension from its configuration text; null when the library
// cannot build it.
openssl_unique_ptr<X509_EXTENSION> buildExtension(int nid, const std::string& text, X509V3_CTX* context)
{
    if (text.empty())
        return {};
    openssl_unique_ptr<X509_EXTENSION> extension(X509V3_EXT_conf_nid(nullptr, context, nid, text.c_str()));
    if (!extension)
        ERR_clear_error();
    return extension;
}

// An extension that may be left out when the library cannot build it.
void addOptionalExtension(X509* certificate, int nid, const std::string& text, X509V3_CTX* context)
{
    CSSLGenCert::addExtension(certificate, nid, text, context);
}

// Validity from now for the days, both bounds at the same instant.
bool setValidity(X509* certificate, std::int32_t days)
{
    if (days < 0)
        return false;
    std::time_t now = std::time(nullptr);
    return X509_time_adj_ex(X509_getm_notBefore(certificate), 0, 0, &now) &&
           X509_time_adj_ex(X509_getm_notAfter(certificate), days, 0, &now);
}

void setSerial(X509* certificate, const CBigNum& serial)
{
    require(!serial.isEmpty() && BN_to_ASN1_INTEGER(serial.get(), X509_get_serialNumber(certificate)) != nullptr,
            L"Unable to set serial number");
}

void setSubjectName(X509* certificate, const CCertSubject& subject)
{
    const openssl_unique_ptr<X509_NAME> name(X509_NAME_new());
    require(name != nullptr, L"Unable to create subject name");
    require(subject.getSubjectAsX509Name(name.get()), L"Unable to assign subject name");
    require(X509_set_subject_name(certificate, name.get()) == 1, L"Unable to set subject name");
}

void setIssuerFromCa(X509* certificate, const X509* caCertificate)
{
    const X509_NAME* caName = caCertificate ? X509_get_subject_name(caCertificate) : nullptr;
    require(caName != nullptr, L"Unable to get CA subject name for issuer");
    require(X509_set_issuer_name(certificate, caName) == 1, L"Unable to set issuer name");
}

std::string netscapeCertTypeOf(SSL_CERT_TYPE kind)
{
    switch (kind) {
    case SSL_CERT_TYPE_SERVER:
    case SSL_CERT_TYPE_SERVER2:
        return "server";
    case SSL_CERT_TYPE_CA:
        return "sslCA";
    default:
        return "client";
    }
}

bool isServerKind(SSL_CERT_TYPE kind)
{
    return kind == SSL_CERT_TYPE_SERVER || kind == SSL_CERT_TYPE_SERVER2;
}

// The extensions of a generated certificate, in their fixed order.
void addGeneratedExtensions(X509* certificate, const CCertificate& description, X509V3_CTX* context)
{
    const SSL_CERT_TYPE kind = description.certType;
    addOptionalExtension(certificate, NID_basic_constraints,
                         kind == SSL_CERT_TYPE_CA ? "critical,CA:TRUE" : "CA:FALSE", context);
    addOptionalExtension(certificate, NID_netscape_cert_type, netscapeCertTypeOf(kind), context);
    if (isServerKind(kind) && !description.subject.commonName.empty())
        addOptionalExtension(certificate, NID_netscape_ssl_server_name, description.subject.getCommonNameUtf8(),
                             context);
    if (description.keyUsage != 0) {
        addOptionalExtension(
            certificate, NID_key_usage,
            convert::WideToMb(keyUsageToShortNames(description.keyUsage, kind != SSL_CERT_TYPE_CA), CP_ACP),
            context);
    }
    addOptionalExtension(certificate, NID_ext_key_usage,
                         convert::WideToMb(extKeyUsageToShortNames(description.extKeyUsage), CP_ACP), context);
    addOptionalExtension(certificate, NID_netscape_comment, kNetscapeComment, context);
    addOptionalExtension(certificate, NID_authority_key_identifier, "issuer,keyid", context);
    addOptionalExtension(certificate, NID_subject_key_identifier, "hash", context);

    const std::string altNames = description.subjectAltNames.toExtensionText();
    if (!altNames.empty()) {
        require(CSSLGenCert::addExtension(certificate, NID_subject_alt_name, altNames, context),
                L"Unable to add subject alternate name to certificate");
    }
    const std::string distPoints = description.crlDistPoints.toExtensionText();
    if (!distPoints.empty()) {
        require(CSSLGenCert::addExtension(certificate, NID_crl_distribution_points, distPoints, context),
                L"Unable to add CRL distribution point to certificate");
    }
}

void signCertificate(X509* certificate, EVP_PKEY* key, const EVP_MD* digest)
{
    if (!key)
        throw GenFailure{L"Error signing certificate : No signing key specified"};
    if (X509_sign(certificate, key, signingDigest(key, digest)) <= 0)
        throw GenFailure{L"Error signing certificate : " +
                         convert::Utf8ToWide(sslerror::nextFullText(kSigningErrorLength))};
}

struct RequestKindExtensions {
    const char* basicConstraints;
    const char* keyUsage;
    const char* netscapeType; // null: none
};

RequestKindExtensions requestKindExtensions(SSL_CERT_TYPE kind)
{
    switch (kind) {
    case SSL_CERT_TYPE_CA:
        return {"critical,CA:TRUE", "keyCertSign,cRLSign", nullptr};
    case SSL_CERT_TYPE_SERVER:
        return {"CA:FALSE", "critical,digitalSignature,keyEncipherment", "server"};
    case SSL_CERT_TYPE_SERVER2:
        return {"CA:FALSE", "digitalSignature,keyEncipherment", "server"};
    case SSL_CERT_TYPE_CLIENT:
        return {"CA:FALSE", "digitalSignature", "client,email"};
    default:
        return {"CA:FALSE", "digitalSignature", nullptr};
    }
}

// Whether the request asks for any extensions at all.
bool hasRequestedExtensions(X509_REQ* request)
{
    const openssl_unique_ptr<STACK_OF(X509_EXTENSION)> extensions(X509_REQ_get_extensions(request));
    ERR_clear_error();
    return extensions && sk_X509_EXTENSION_num(extensions.get()) > 0;
}

openssl_unique_ptr<ASN1_TIME> timeFromNow(std::int32_t days)
{
    openssl_unique_ptr<ASN1_TIME> time(ASN1_TIME_new());
    require(time != nullptr, L"Unable to create an ASN1_TIME object");
    std::time_t now = std::time(nullptr);
    require(X509_time_adj_ex(time.get(), days, 0, &now) != nullptr, L"Unable to create an ASN1_TIME object");
    return time;
}

} // namespace

CSSLGenCert::CSSLGenCert() : m_nextSerial(randomSerial()) {}

CBigNum CSSLGenCert::nextSerial()
{
    return m_nextSerial++;
}

std::int32_t CSSLGenCert::nextCrlNumber()
{
    return m_nextCrlNumber++;
}

const char* CSSLGenCert::getCurveNameFromBits(std::int32_t bits)
{
    if (bits <= 256)
        return "prime256v1";
    if (bits <= 384)
        return "secp384r1";
    return "secp521r1";
}

namespace {

struct KeyFailure {
    std::string message;
};

void requireKey(bool ok, const char* message)
{
    if (!ok)
        throw KeyFailure{message};
}

openssl_unique_ptr<EVP_PKEY> generateDsaKey(std::int32_t bits, bool dsaQ160)
{
    const openssl_unique_ptr<EVP_PKEY_CTX> paramContext(EVP_PKEY_CTX_new_from_name(nullptr, "DSA", nullptr));
    requireKey(paramContext != nullptr, "Unable to allocate DSA parameters");
    requireKey(EVP_PKEY_paramgen_init(paramContext.get()) > 0, "Unable to init DSA parameters");
    requireKey(EVP_PKEY_CTX_set_dsa_paramgen_bits(paramContext.get(), bits) > 0, "Unable to set DSA bits parameter");
    if (dsaQ160)
        requireKey(EVP_PKEY_CTX_set_dsa_paramgen_q_bits(paramContext.get(), 160) > 0,
                   "Unable to set DSA Q parameter");
    EVP_PKEY* rawParams = nullptr;
    requireKey(EVP_PKEY_paramgen(paramContext.get(), &rawParams) > 0, "Unable to generate DSA parameters");
    const openssl_unique_ptr<EVP_PKEY> params(rawParams);

    const openssl_unique_ptr<EVP_PKEY_CTX> keyContext(EVP_PKEY_CTX_new_from_pkey(nullptr, params.get(), nullptr));
    requireKey(keyContext != nullptr, "Unable to allocate DSA key");
    requireKey(EVP_PKEY_keygen_init(keyContext.get()) > 0, "Unable to init DSA key");
    EVP_PKEY* rawKey = nullptr;
    requireKey(EVP_PKEY_keygen(keyContext.get(), &rawKey) > 0, "Unable to generate DSA key");
    return openssl_unique_ptr<EVP_PKEY>(rawKey);
}

openssl_unique_ptr<EVP_PKEY> generateEdwardsKey(const char* name, const char* refusedInFips, const char* failure)
{
    requireKey(!CSSLUtils::isFIPSModeEnabled(), refusedInFips);
    openssl_unique_ptr<EVP_PKEY> key(EVP_PKEY_Q_keygen(nullptr, nullptr, name));
    requireKey(key != nullptr, failure);
    return key;
}

openssl_unique_ptr<EVP_PKEY> generateKeyOfType(std::int32_t keyType, std::int32_t bits, bool dsaQ160)
{
    switch (keyType) {
    case EVP_PKEY_RSA: {
        requireKey(bits > 0, "Unable to generate RSA key");
        openssl_unique_ptr<EVP_PKEY> key(EVP_RSA_gen(static_cast<unsigned int>(bits)));
        requireKey(key != nullptr, "Unable to generate RSA key");
        return key;
    }
    case EVP_PKEY_DSA:
        return generateDsaKey(bits, dsaQ160);
    case EVP_PKEY_EC: {
        openssl_unique_ptr<EVP_PKEY> key(EVP_EC_gen(CSSLGenCert::getCurveNameFromBits(bits)));
        requireKey(key != nullptr, "Unable to generate EC key");
        return key;
    }
    case EVP_PKEY_ED25519:
        return generateEdwardsKey("ED25519", "ED25519 keys not allowed in FIPS mode", "Unable to generate ED25519 key");
    case EVP_PKEY_ED448:
        return generateEdwardsKey("ED448", "ED448 keys not allowed in FIPS mode", "Unable to generate ED448 key");
    default:
        throw KeyFailure{"Unknown key type: " + std::to_string(keyType)};
    }
}

} // namespace

bool CSSLGenCert::generateKey(std::int32_t keyType, std::int32_t bits, openssl_unique_ptr<EVP_PKEY>& key,
                              std::string& error, bool dsaQ160)
{
    key.reset();
    try {
        key = generateKeyOfType(keyType, bits, dsaQ160);
        return true;
    } catch (const KeyFailure& failure) {
        ERR_clear_error();
        error = failure.message;
        return false;
    }
}

std::shared_ptr<CX509Req> CSSLGenCert::generateCertificateRequest(const CCertificateReq& description,
                                                                  std::wstring& error)
{
    try {
        const CCertSubject subject = description.subject;
        openssl_unique_ptr<EVP_PKEY> key;
        std::string keyError;
        if (!generateKey(description.keyType, description.keyBits, key, keyError, false))
            throw GenFailure{convert::Utf8ToWide(keyError)};

        openssl_unique_ptr<X509_REQ> request(X509_REQ_new());
        require(request != nullptr, L"Unable to create new certificate request");
        require(X509_REQ_set_pubkey(request.get(), key.get()) == 1,
                L"Unable to set public key for certificate request");
        require(X509_REQ_set_version(request.get(), 0) == 1, L"Unable to set certificate version");

        const openssl_unique_ptr<X509_NAME> name(X509_NAME_new());
        require(name != nullptr, L"Unable to create subject name");
        require(subject.getSubjectAsX509Name(name.get()), L"Unable to assign subject name");
        require(X509_REQ_set_subject_name(request.get(), name.get()) == 1, L"Unable to set subject name");

        if (!description.subjectAltNames.isEmpty()) {
            const openssl_unique_ptr<STACK_OF(X509_EXTENSION)> extensions(sk_X509_EXTENSION_new_null());
            X509V3_CTX context;
            X509V3_set_ctx(&context, nullptr, nullptr, request.get(), nullptr, 0);
            require(extensions && description.subjectAltNames.addToExtensions(extensions.get(), &context) &&
                        X509_REQ_add_extensions(request.get(), extensions.get()) == 1,
                    L"Unable to add subject alternate name to certificate request");
        }

        const EVP_MD* digest = signingDigest(key.get(), description.digest);
        require(X509_REQ_sign(request.get(), key.get(), digest) > 0, L"Unable to sign the certificate request");
        require(X509_REQ_verify(request.get(), key.get()) == 1, L"Unable to verify the certificate request");
        return std::make_shared<CX509Req>(std::move(key), std::move(request));
    } catch (const GenFailure& failure) {
        ERR_clear_error();
        error = failure.message;
        XLOG_ERROR(loggers::ssl(), L"Unable to generate certificate request: " << failure.message);
        return {};
    }
}

std::pair<std::string, bool> CSSLGenCert::generateCsrToFiles(const std::wstring& requestFile,
                                                             const std::wstring& keyFile,
                                                             const std::wstring& password,
                                                             const CCertificateReq& description,
                                                             std::wstring& error, bool wantText)
{
    const std::shared_ptr<CX509Req> request = generateCertificateRequest(description, error);
    if (!request)
        return {std::string(), false};

    const auto keyOnly = std::make_shared<CSSLKeyPair>(upRef(request->privateKey.get()), nullptr, nullptr);
    std::wstring writeError;
    if (!CKeySerializer::writeKeysToFile(keyFile, keyFile, password, L"", L"", keyOnly, SSL_CERT_FORMAT_PEM,
                                         writeError)) {
        error = L"Unable to write private key: " + writeError;
        return {std::string(), false};
    }
    if (!CKeySerializer::writeCertReqToFile(requestFile, request, writeError)) {
        error = L"Unable to write CSR: " + writeError;
        return {std::string(), false};
    }
    if (!wantText)
        return {std::string(), true};
    std::vector<unsigned char> buffer;
    if (!CKeySerializer::writeCertReqToBuffer(request, buffer, writeError)) {
        error = L"Unable to send CSR: " + writeError;
        return {std::string(), false};
    }
    return {std::string(buffer.begin(), buffer.end()), true};
}

std::shared_ptr<CSSLKeyPair> CSSLGenCert::generate(const CCertificate& description,
                                                   const std::shared_ptr<CSSLKeyPair>& ca, const EVP_MD* digest,
                                                   CBigNum& serial, std::wstring& error, bool dsaQ160)
{
    try {
        openssl_unique_ptr<EVP_PKEY> key;
        std::string keyError;
        if (!generateKey(description.keyType, description.keyBits, key, keyError, dsaQ160))
            throw GenFailure{convert::Utf8ToWide(keyError)};

        openssl_unique_ptr<X509> certificate(X509_new());
        require(certificate != nullptr, L"Unable to create new certificate");
        require(X509_set_version(certificate.get(), 2) == 1, L"Unable to set certificate version");
        require(X509_set_pubkey(certificate.get(), key.get()) == 1, L"Unable to set public key for certificate");

        serial = nextSerial();
        setSerial(certificate.get(), serial);
        require(setValidity(certificate.get(), description.validDays), L"Unable to set certificate duration");
        setSubjectName(certificate.get(), description.subject);

        X509V3_CTX context;
        if (ca) {
            setIssuerFromCa(certificate.get(), ca->certificate.get());
            X509V3_set_ctx(&context, ca->certificate.get(), certificate.get(), nullptr, nullptr, 0);
        } else {
            require(X509_set_issuer_name(certificate.get(), X509_get_subject_name(certificate.get())) == 1,
                    L"Unable to set issuer name");
            X509V3_set_ctx(&context, certificate.get(), certificate.get(), nullptr, nullptr, 0);
            // The authority key identifier of a self-signed certificate is
            // its own key's.
            X509V3_set_issuer_pkey(&context, key.get());
        }
        addGeneratedExtensions(certificate.get(), description, &context);

        signCertificate(certificate.get(), ca ? ca->privateKey.get() : key.get(), digest);
        return std::make_shared<CSSLKeyPair>(std::move(key), std::move(certificate), X509StackOwner());
    } catch (const GenFailure& failure) {
        ERR_clear_error();
        error = failure.message;
        XLOG_ERROR(loggers::ssl(), L"Unable to generate public and private key pair: " << failure.message);
        return {};
    }
}

bool CSSLGenCert::generateToFiles(const std::wstring& certificateFile, const std::wstring& keyFile,
                                  const std::wstring& password, const CCertificate& description,
                                  const std::shared_ptr<CSSLKeyPair>& ca, const EVP_MD* digest, std::wstring& error,
                                  bool dsaQ160)
{
    CBigNum serial;
    const std::shared_ptr<CSSLKeyPair> pair = generate(description, ca, digest, serial, error, dsaQ160);
    if (!pair)
        return false;
    if (certificateFile.empty())
        return true;
    std::wstring writeError;
    if (!CKeySerializer::writeKeysToFile(certificateFile, keyFile, password, L"", L"", pair, SSL_CERT_FORMAT_PEM,
                                         writeError)) {
        error = L"Unable to write keys to file: " + writeError;
        return false;
    }
    return true;
}

std::shared_ptr<CSSLKeyPair> CSSLGenCert::signCertificateRequest(const std::shared_ptr<CX509Req>& request,
                                                                 SSL_CERT_TYPE kind, std::int32_t days,
                                                                 const std::shared_ptr<CSSLKeyPair>& ca,
                                                                 std::wstring& error)
{
    try {
        require(ca && ca->privateKey, L"Unable to sign certificate : No signing key specified");
        X509_REQ* req = request ? request->request.get() : nullptr;
        require(req != nullptr, L"Unable to get public key from certificate request");

        openssl_unique_ptr<X509> certificate(X509_new());
        require(certificate != nullptr, L"Unable to create new certificate");
        require(X509_set_version(certificate.get(), 2) == 1, L"Unable to set certificate version");

        const openssl_unique_ptr<EVP_PKEY> publicKey(X509_REQ_get_pubkey(req));
        require(publicKey != nullptr, L"Unable to get public key from certificate request");
        require(X509_REQ_verify(req, publicKey.get()) == 1, L"Error verifying signature on certificate");
        require(X509_set_pubkey(certificate.get(), publicKey.get()) == 1,
                L"Unable to set public key for certificate");

        setSerial(certificate.get(), nextSerial());
        require(setValidity(certificate.get(), days), L"Unable to set certificate duration");

        const X509_NAME* subject = X509_REQ_get_subject_name(req);
        require(subject != nullptr, L"Unable to retrieve subject name from request");
        require(X509_set_subject_name(certificate.get(), subject) == 1, L"Unable to set subject name");
        setIssuerFromCa(certificate.get(), ca->certificate.get());

        X509V3_CTX context;
        X509V3_set_ctx(&context, ca->certificate.get(), certificate.get(), nullptr, nullptr, 0);
        const RequestKindExtensions kindExtensions = requestKindExtensions(kind);
        addOptionalExtension(certificate.get(), NID_basic_constraints, kindExtensions.basicConstraints, &context);
        addOptionalExtension(certificate.get(), NID_key_usage, kindExtensions.keyUsage, &context);
        addOptionalExtension(certificate.get(), NID_netscape_comment, kNetscapeCaComment, &context);
        addOptionalExtension(certificate.get(), NID_authority_key_identifier, "issuer:always,keyid:always",
                             &context);
        addOptionalExtension(certificate.get(), NID_subject_key_identifier, "hash", &context);
        if (kindExtensions.netscapeType)
            addOptionalExtension(certificate.get(), NID_netscape_cert_type, kindExtensions.netscapeType, &context);

        if (hasRequestedExtensions(req)) {
            CCertSubjectAltName names;
            names.setSubjectAltNameFromX509REQ(req);
            const std::string altNames = names.toExtensionText();
            if (!altNames.empty()) {
                require(addExtension(certificate.get(), NID_subject_alt_name, altNames, &context),
                        L"Unable to add subject alternate name from certificate request");
            }
            CCertCrlDistPoint points;
            points.setUriFromX509REQ(req);
            const std::string distPoints = points.toExtensionText();
            if (!distPoints.empty()) {
                require(addExtension(certificate.get(), NID_crl_distribution_points, distPoints, &context),
                        L"Unable to add CRL distribution point to certificate request");
            }
        }

        EVP_PKEY* caKey = ca->privateKey.get();
        require(!isEdwardsKey(EVP_PKEY_get_id(caKey)), L"Unable to find a signing digest algorithm for the key type");
        require(X509_sign(certificate.get(), caKey, EVP_sha256()) > 0, L"Unable to sign the certificate");
        return std::make_shared<CSSLKeyPair>(nullptr, std::move(certificate), X509StackOwner());
    } catch (const GenFailure& failure) {
        ERR_clear_error();
        error = failure.message;
        XLOG_ERROR(loggers::ssl(), L"Unable to sign certificate request: " << failure.message);
        return {};
    }
}

bool CSSLGenCert::createCRL(BIO* out, const std::shared_ptr<CSSLKeyPair>& ca, std::int32_t days,
                            const std::vector<CrlEntry>& entries, std::int32_t crlNumberSwitch,
                            SSL_CRL_FILE_FORMAT format)
{
    try {
        const openssl_unique_ptr<X509_CRL> crl(X509_CRL_new());
        require(crl != nullptr, L"Unable to create an X509_CRL object");
        const openssl_unique_ptr<ASN1_TIME> lastUpdate = timeFromNow(0);
        require(X509_CRL_set1_lastUpdate(crl.get(), lastUpdate.get()) == 1, L"Unable to set CRL last update time");

        // Every entry must make it into the list: a list that silently
        // left one out would let a revoked certificate pass.
        for (const CrlEntry& entry : entries) {
            openssl_unique_ptr<X509_REVOKED> revoked =
                CSslCRL::makeRevoked(entry.serial, entry.reason, entry.revocationTime);
            require(revoked && X509_CRL_add0_revoked(crl.get(), revoked.get()) == 1,
                    L"Unable to add a revoked certificate to the CRL");
            revoked.release(); // now owned by the list
        }

        const openssl_unique_ptr<ASN1_TIME> nextUpdate = timeFromNow(days);
        require(X509_CRL_set1_nextUpdate(crl.get(), nextUpdate.get()) == 1, L"Unable to set CRL next update time");

        X509* caCertificate = ca ? ca->certificate.get() : nullptr;
        require(caCertificate != nullptr, L"CA Certificate was NULL");
        require(X509_CRL_set_issuer_name(crl.get(), X509_get_subject_name(caCertificate)) == 1,
                L"Unable to set the issuer name for the new CRL");

        if (crlNumberSwitch >= 1) {
            const openssl_unique_ptr<ASN1_INTEGER> number(ASN1_INTEGER_new());
            require(number && ASN1_INTEGER_set(number.get(), nextCrlNumber()) == 1 &&
                        X509_CRL_add1_ext_i2d(crl.get(), NID_crl_number, number.get(), 0, 0) == 1,
                    L"Failed to set CRL serial");
            // A list with extensions is a version 2 list.
            require(X509_CRL_set_version(crl.get(), X509_CRL_VERSION_2) == 1, L"Unable to set CRL version!");
        } else {
            require(X509_CRL_set_version(crl.get(), crlNumberSwitch) == 1, L"Unable to set CRL version!");
        }

        X509V3_CTX context;
        X509V3_set_ctx(&context, caCertificate, nullptr, nullptr, crl.get(), 0);
        addCrlExtension(crl.get(), NID_subject_key_identifier, "hash", &context);
        addCrlExtension(crl.get(), NID_authority_key_identifier, "issuer:always,keyid:always", &context);

        X509_CRL_sort(crl.get());
        require(ca->privateKey && crlSign(crl.get(), ca->privateKey.get()), L"Unable to sign CRL");

        if (format == SSL_CRL_FILE_FORMAT_PEM)
            require(out && PEM_write_bio_X509_CRL(out, crl.get()) == 1, L"Unable to write CRL");
        else if (format == SSL_CRL_FILE_FORMAT_DER)
            require(out && i2d_X509_CRL_bio(out, crl.get()) == 1, L"Unable to write CRL");
        else
            throw GenFailure{L"Bad output format specified for outfile"};
        return true;
    } catch (const GenFailure& failure) {
        ERR_clear_error();
        XLOG_ERROR(loggers::ssl(), L"Unable to create CRL: " << failure.message);
        return false;
    }
}

bool CSSLGenCert::createCRLToFile(const std::wstring& fileName, const std::shared_ptr<CSSLKeyPair>& ca,
                                  std::int32_t days, const std::vector<CrlEntry>& entries,
                                  std::int32_t crlNumberSwitch, SSL_CRL_FILE_FORMAT format)
{
    const openssl_unique_ptr<BIO> out(BIO_new_file(convert::WideToMb(fileName, CP_ACP).c_str(), "wb"));
    if (!out) {
        ERR_clear_error();
        return false;
    }
    const bool ok = createCRL(out.get(), ca, days, entries, crlNumberSwitch, format);
    return BIO_flush(out.get()) == 1 && ok;
}

bool CSSLGenCert::crlSign(X509_CRL* crl, EVP_PKEY* key)
{
    if (crl && key && X509_CRL_sign(crl, key, signingDigest(key, nullptr)) > 0)
        return true;
    XLOG_ERROR(loggers::ssl(),
               L"Error signing CRL: " << convert::Utf8ToWide(sslerror::nextFullText(kSigningErrorLength)));
    ERR_clear_error();
    return false;
}

bool CSSLGenCert::addExtension(X509* certificate, int nid, const std::string& text, X509V3_CTX* context)
{
    const openssl_unique_ptr<X509_EXTENSION> extension = buildExtension(nid, text, context);
    return extension && X509_add_ext(certificate, extension.get(), -1) == 1;
}

bool CSSLGenCert::addCrlExtension(X509_CRL* crl, int nid, const std::string& text, X509V3_CTX* context)
{
    const openssl_unique_ptr<X509_EXTENSION> extension = buildExtension(nid, text, context);
    return extension && X509_CRL_add_ext(crl, extension.get(), -1) == 1;
}
