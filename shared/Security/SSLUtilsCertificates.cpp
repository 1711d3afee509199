// Certificates and key pairs read from files, memory and settings; SSH host
// keys; extensions, key sizes, thumbprints and names read out of
// certificates; the names of the supported key types.

#include "shared/Security/SSLUtils.h"

#include "shared/Common/CharConvert.h"
#include "shared/Common/HashEvp.h"
#include "shared/Common/Loggers.h"
#include "shared/Common/xlogger.h"
#include "shared/File/PathParts.h"
#include "shared/Security/OpenSSLErrorText.h"
#include "shared/Security/PKCS12_legacy_failover_reader.h"
#include "shared/Security/PemPassword.h"
#include "shared/Security/SecurityUtil.h"
#include "shared/Security/SslSettings.h"

#include <openssl/err.h>
#include <openssl/pem.h>

#include <array>
#include <cstdint>
#include <cstring>
#include <cwctype>

namespace {

// Key type ids of the crypto library.
constexpr int kKeyTypeRsa = EVP_PKEY_RSA;
constexpr int kKeyTypeDsa = EVP_PKEY_DSA;
constexpr int kKeyTypeEc = EVP_PKEY_EC;
constexpr int kKeyTypeEd25519 = EVP_PKEY_ED25519;
constexpr int kKeyTypeEd448 = EVP_PKEY_ED448;

constexpr std::size_t kSha1Length = 20;

std::string narrowPath(const std::wstring& path) { return convert::WideToMb(path, CP_ACP); }

std::wstring lowerExtension(const std::wstring& path)
{
    std::wstring extension;
    if (!getFileExtension(path, extension)) {
        return {};
    }
    for (auto& c : extension) {
        c = static_cast<wchar_t>(std::towlower(static_cast<wint_t>(c)));
    }
    return extension;
}

// How a certificate file is read. The kind of getCertFileType decides,
// except for two extensions whose files are commonly plain DER
// certificates: "cer" (DER, else PEM) and "der" (DER, else PKCS#12).
enum class CertReadOrder { Pem, Pkcs12, Pkcs7, DerThenPem, DerThenPkcs12 };

CertReadOrder readOrderOf(const std::wstring& path)
{
    const std::wstring extension = lowerExtension(path);
    if (extension == L"cer") {
        return CertReadOrder::DerThenPem;
    }
    if (extension == L"der") {
        return CertReadOrder::DerThenPkcs12;
    }
    switch (CSSLUtils::getCertFileType(path)) {
    case CertFileType::PKCS12:
        return CertReadOrder::Pkcs12;
    case CertFileType::PKCS7:
        return CertReadOrder::Pkcs7;
    case CertFileType::PEM:
        break;
    }
    return CertReadOrder::Pem;
}

openssl_unique_ptr<X509> readPemCertificate(BIO* in, const std::string& password)
{
    PemPassword pass{&password};
    return openssl_unique_ptr<X509>(PEM_read_bio_X509(in, nullptr, pemPasswordCallback, pass.userData()));
}

openssl_unique_ptr<EVP_PKEY> readPemPrivateKey(BIO* in, const std::string& password)
{
    PemPassword pass{&password};
    return openssl_unique_ptr<EVP_PKEY>(PEM_read_bio_PrivateKey(in, nullptr, pemPasswordCallback, pass.userData()));
}

// A DER certificate at the start of the file; on failure the file is
// rewound and the error queue cleared for the next attempt.
openssl_unique_ptr<X509> readDerCertificateOrRewind(BIO* in)
{
    openssl_unique_ptr<X509> cert(d2i_X509_bio(in, nullptr));
    if (!cert) {
        ERR_clear_error();
        BIO_seek(in, 0);
    }
    return cert;
}

std::string pemCertificateError()
{
    return "Error reading PEM certificate file: " + sslerror::nextReason();
}

// A loader failure: the text goes to the caller and to the log.
void reportLoadFailure(const std::string& text, std::wstring& error, const wchar_t* logPrefix)
{
    error = convert::MbToWide(text);
    XLOG_ERROR(loggers::ssl(), logPrefix << error);
}

unsigned char* printName(const X509_NAME* name, unsigned long flags, unsigned char* buffer, std::size_t& length)
{
    openssl_unique_ptr<BIO> out(BIO_new(BIO_s_mem()));
    if (!out || X509_NAME_print_ex(out.get(), name, 0, flags) < 0) {
        return buffer;
    }
    char* data = nullptr;
    const long printed = BIO_get_mem_data(out.get(), &data);
    if (printed < 0) {
        return buffer;
    }
    const auto printedLength = static_cast<std::size_t>(printed);
    if (buffer != nullptr && printedLength < length) {
        std::memset(buffer, 0, length);
        std::memcpy(buffer, data, printedLength);
    } else {
        length = printedLength;
    }
    return buffer;
}

// Opens a file for reading; reports the failure and gives null when it
// cannot be opened.
openssl_unique_ptr<BIO> openForReading(const std::string& file, std::wstring& error, const wchar_t* logPrefix)
{
    openssl_unique_ptr<BIO> in(BIO_new_file(file.c_str(), "rb"));
    if (!in)
        reportLoadFailure("Error opening file: " + file, error, logPrefix);
    return in;
}

} // namespace

CertFileType CSSLUtils::getCertFileType(const std::wstring& path)
{
    const std::wstring extension = lowerExtension(path);
    if (extension == L"p12" || extension == L"der" || extension == L"pfx") {
        return CertFileType::PKCS12;
    }
    if (extension == L"p7b" || extension == L"p7c") {
        return CertFileType::PKCS7;
    }
    return CertFileType::PEM;
}

std::unique_ptr<CX509Cert> CSSLUtils::loadCert(const std::wstring& path, const std::wstring& password,
                                               std::wstring& error)
{
    const wchar_t* const logPrefix = L"Unable to load certificate: ";
    if (path.empty()) {
        reportLoadFailure("Error opening certificate file: The file path was empty", error, logPrefix);
        return {};
    }
    const std::string file = narrowPath(path);
    ERR_clear_error();
    openssl_unique_ptr<BIO> in = openForReading(file, error, logPrefix);
    if (!in)
        return {};
    const std::string pass = narrowPath(password);

    const CertReadOrder order = readOrderOf(path);
    openssl_unique_ptr<X509> cert;
    if (order == CertReadOrder::DerThenPem || order == CertReadOrder::DerThenPkcs12) {
        cert = readDerCertificateOrRewind(in.get());
    }
    if (!cert && (order == CertReadOrder::Pkcs12 || order == CertReadOrder::DerThenPkcs12)) {
        CPKCS12_legacy_failover_reader reader;
        const auto [ok, message] = reader.load(in.get(), {}, pass);
        if (!ok) {
            reportLoadFailure(message, error, logPrefix);
            return {};
        }
        cert = std::move(reader.certificate);
    } else if (!cert) {
        cert = readPemCertificate(in.get(), pass);
        if (!cert) {
            reportLoadFailure(pemCertificateError(), error, logPrefix);
            return {};
        }
    }
    if (!cert) {
        reportLoadFailure("Malformed PKCS#12 file. File contains no certificate", error, logPrefix);
        return {};
    }
    return std::make_unique<CX509Cert>(std::move(cert));
}

std::unique_ptr<CX509Cert> CSSLUtils::loadCertificateFromString(const std::string& bytes, std::wstring& error,
                                                                CertEncoding encoding)
{
    const bool pem = encoding != DER;
    ERR_clear_error();
    openssl_unique_ptr<BIO> in;
    if (bytes.size() <= static_cast<std::size_t>(INT32_MAX)) {
        in.reset(BIO_new_mem_buf(bytes.data(), static_cast<int>(bytes.size())));
    }
    openssl_unique_ptr<X509> cert;
    if (in) {
        if (pem) {
            const std::string none;
            PemPassword pass{&none};
            cert.reset(PEM_read_bio_X509_AUX(in.get(), nullptr, pemPasswordCallback, pass.userData()));
        } else {
            cert.reset(d2i_X509_bio(in.get(), nullptr));
        }
    }
    if (!cert) {
        reportLoadFailure(std::string("Error reading ") + (pem ? "PEM" : "DER") + " certificate string : " +
                              sslerror::nextReason("n / a"),
                          error, L"Unable to load certificate: ");
        return {};
    }
    return std::make_unique<CX509Cert>(std::move(cert));
}

std::unique_ptr<CSSLKeyPair> CSSLUtils::loadKeys(const std::wstring& certificateFile,
                                                 const std::wstring& privateKeyFile, const std::wstring& password,
                                                 std::wstring& error)
{
    const wchar_t* const logPrefix = L"Unable to load certificates: ";
    if (certificateFile.empty()) {
        reportLoadFailure("Error opening certificate file: No file path provided", error, logPrefix);
        return {};
    }
    if (privateKeyFile.empty()) {
        reportLoadFailure("Error opening private key file: No file path provided", error, logPrefix);
        return {};
    }
    const std::string certPath = narrowPath(certificateFile);
    ERR_clear_error();
    openssl_unique_ptr<BIO> in = openForReading(certPath, error, logPrefix);
    if (!in)
        return {};
    const std::string pass = narrowPath(password);

    const CertReadOrder order = readOrderOf(certificateFile);
    openssl_unique_ptr<X509> cert;
    if (order == CertReadOrder::DerThenPem || order == CertReadOrder::DerThenPkcs12) {
        cert = readDerCertificateOrRewind(in.get());
    }

    if (!cert && (order == CertReadOrder::Pkcs12 || order == CertReadOrder::DerThenPkcs12)) {
        CPKCS12_legacy_failover_reader reader;
        const auto [ok, message] = reader.load(in.get(), {}, pass);
        if (!ok) {
            reportLoadFailure(message, error, logPrefix);
            return {};
        }
        if (!reader.certificate) {
            reportLoadFailure("Malformed PKCS#12 file. File contains no certificate corresponding to the private key",
                              error, logPrefix);
            return {};
        }
        return std::make_unique<CSSLKeyPair>(std::move(reader.privateKey), std::move(reader.certificate),
                                             std::move(reader.caCertificates), true);
    }

    if (order == CertReadOrder::Pkcs7) {
        openssl_unique_ptr<PKCS7> p7(d2i_PKCS7_bio(in.get(), nullptr));
        if (!p7) {
            ERR_clear_error();
            BIO_seek(in.get(), 0);
            const std::string none;
            PemPassword noPass{&none};
            p7.reset(PEM_read_bio_PKCS7(in.get(), nullptr, pemPasswordCallback, noPass.userData()));
        }
        if (!p7) {
            reportLoadFailure("Error reading PKCS#7 file: " + sslerror::nextReason(), error, logPrefix);
        } else {
            reportLoadFailure("Error reading certificate file: PKCS#7 file type unsupported", error, logPrefix);
        }
        return {};
    }

    if (!cert) {
        cert = readPemCertificate(in.get(), pass);
        if (!cert) {
            reportLoadFailure(pemCertificateError(), error, logPrefix);
            return {};
        }
    }
    // Real paths compare exactly: only the very same path reads the key
    // from the certificate file.
    const std::string keyPath = narrowPath(privateKeyFile);
    if (keyPath != certPath) {
        in = openForReading(keyPath, error, logPrefix);
        if (!in)
            return {};
    }
    BIO_seek(in.get(), 0);
    openssl_unique_ptr<EVP_PKEY> key = readPemPrivateKey(in.get(), pass);
    if (!key) {
        reportLoadFailure("Error reading PEM private key file: " + sslerror::nextReason(), error, logPrefix);
        return {};
    }
    return std::make_unique<CSSLKeyPair>(std::move(key), std::move(cert), X509StackOwner(), true);
}

std::unique_ptr<CSSLKeyPair> CSSLUtils::loadKeysFromSettings(const CSslSettings& settings, std::wstring& error)
{
    return loadKeys(settings.getCertificateFile(), settings.getPrivateKeyFile(), settings.getPrivateKeyPassword(),
                    error);
}

CSSLUtils::SshHostKeyMap CSSLUtils::loadSshHostKeys(const std::vector<SshKeyEntry>& entries, std::wstring& error)
{
    error.clear();
    SshHostKeyMap keys;
    for (const SshKeyEntry& entry : entries) {
        std::wstring loadError;
        std::unique_ptr<CSSLKeyPair> pair =
            loadKeys(entry.publicKeyFile, entry.privateKeyFile, entry.privateKeyPassword, loadError);
        if (!pair) {
            error += getKeyTypeName(entry.keyType) + L" SSH Keys: " + loadError;
            continue;
        }
        if (!pair->privateKey) {
            // A PKCS#12 file with a certificate but no key: no host key.
            error += getKeyTypeName(entry.keyType) + L" SSH Keys: File contains no private key";
            continue;
        }
        const int keyType = EVP_PKEY_get_id(pair->privateKey.get());
        pair->enabled = entry.enabled;
        keys.try_emplace(keyType, std::shared_ptr<CSSLKeyPair>(std::move(pair)));
    }
    return keys;
}

bool CSSLUtils::getExtensionByNid(X509* certificate, int nid, ExtensionRows& rows)
{
    auto logger = loggers::ssl();
    rows.clear();
    if (certificate == nullptr) {
        return true;
    }
    for (int position = X509_get_ext_by_NID(certificate, nid, -1); position >= 0;
         position = X509_get_ext_by_NID(certificate, nid, position)) {
        X509_EXTENSION* extension = X509_get_ext(certificate, position);
        if (extension == nullptr) {
            XLOG_TRACE(logger, L"Extension empty!");
            continue;
        }
        const ASN1_OCTET_STRING* data = X509_EXTENSION_get_data(extension);
        const unsigned char* bytes = ASN1_STRING_get0_data(data);
        const int length = ASN1_STRING_length(data);
        const X509V3_EXT_METHOD* method = X509V3_EXT_get(extension);
        if (method == nullptr) {
            rows.emplace_back(std::string(), std::string(reinterpret_cast<const char*>(bytes),
                                                         static_cast<std::size_t>(std::max(length, 0))));
            continue;
        }

        const unsigned char* cursor = bytes;
        void* value = nullptr;
        if (method->it != nullptr) {
            value = ASN1_item_d2i(nullptr, &cursor, length, ASN1_ITEM_ptr(method->it));
            XLOG_TRACE(logger, L"Applied generic conversion!");
        } else if (method->d2i != nullptr) {
            value = method->d2i(nullptr, &cursor, length);
            XLOG_TRACE(logger, L"Applied method specific conversion!");
        }
        if (value == nullptr) {
            ERR_clear_error();
            continue;
        }

        if (method->i2s != nullptr) {
            openssl_unique_ptr<char> text(method->i2s(method, value));
            rows.emplace_back(std::string(), text ? std::string(text.get()) : std::string());
            XLOG_TRACE(logger, L"String Extension!");
        } else if (method->i2v != nullptr) {
            openssl_unique_ptr<STACK_OF(CONF_VALUE)> values(method->i2v(method, value, nullptr));
            for (int i = 0; values && i < sk_CONF_VALUE_num(values.get()); ++i) {
                const CONF_VALUE* entry = sk_CONF_VALUE_value(values.get(), i);
                rows.emplace_back(entry->name != nullptr ? entry->name : "",
                                  entry->value != nullptr ? entry->value : "");
            }
            XLOG_TRACE(logger, L"Stack Extension!");
        } else if (method->i2r != nullptr) {
            openssl_unique_ptr<BIO> out(BIO_new(BIO_s_mem()));
            if (out && method->i2r(method, value, out.get(), 0) > 0) {
                char* printed = nullptr;
                const long printedLength = BIO_get_mem_data(out.get(), &printed);
                rows.emplace_back(std::string(),
                                  std::string(printed, static_cast<std::size_t>(std::max(printedLength, 0L))));
            }
            XLOG_TRACE(logger, L"Raw Extension!");
        }

        if (method->it != nullptr) {
            ASN1_item_free(static_cast<ASN1_VALUE*>(value), ASN1_ITEM_ptr(method->it));
        } else if (method->ext_free != nullptr) {
            method->ext_free(value);
        }
    }
    return true;
}

int CSSLUtils::getKeyBits(const EVP_PKEY* key)
{
    if (key == nullptr) {
        XLOG_ERROR(loggers::ssl(), L"NULL key is passed for getKeyBits");
        return 0;
    }
    return EVP_PKEY_get_bits(key);
}

std::unique_ptr<CSslPKey> CSSLUtils::getPublicKey(X509* certificate)
{
    if (certificate == nullptr) {
        return {};
    }
    openssl_unique_ptr<EVP_PKEY> key(X509_get_pubkey(certificate));
    if (!key) {
        ERR_clear_error();
        return {};
    }
    return std::make_unique<CSslPKey>(std::move(key));
}

std::unique_ptr<CX509Cert> CSSLUtils::certificateFromPublicKey(EVP_PKEY* key)
{
    openssl_unique_ptr<X509> cert(X509_new());
    if (!cert || key == nullptr || X509_set_pubkey(cert.get(), key) != 1) {
        return {};
    }
    return std::make_unique<CX509Cert>(std::move(cert));
}

std::string CSSLUtils::getCertificateDer(X509* certificate)
{
    if (certificate == nullptr) {
        return {};
    }
    unsigned char* der = nullptr;
    const int length = i2d_X509(certificate, &der);
    if (length <= 0) {
        return {};
    }
    openssl_unique_ptr<unsigned char> owned(der);
    return std::string(reinterpret_cast<const char*>(der), static_cast<std::size_t>(length));
}

std::wstring CSSLUtils::getCertificateThumbprint(X509* certificate)
{
    const std::string der = getCertificateDer(certificate);
    if (der.empty()) {
        return {};
    }
    std::array<unsigned char, kSha1Length> digest{};
    if (!hashEVP(std::string_view(der), EVP_sha1(), digest.data(), digest.size())) {
        return {};
    }
    return CSecurityUtil::bytesToHex(digest.data(), digest.size(), true);
}

unsigned char* CSSLUtils::printNameOneLine(const X509_NAME* name, unsigned char* buffer, std::size_t& length)
{
    return printName(name, XN_FLAG_ONELINE, buffer, length);
}

unsigned char* CSSLUtils::printNameRfc2253(const X509_NAME* name, unsigned char* buffer, std::size_t& length)
{
    return printName(name, XN_FLAG_RFC2253, buffer, length);
}

const EVP_MD* CSSLUtils::getSigningDigest(int keyTypeNid, bool preferSha1)
{
    if (keyTypeNid == kKeyTypeEd25519 || keyTypeNid == kKeyTypeEd448) {
        return nullptr;
    }
    return preferSha1 ? EVP_sha1() : EVP_sha256();
}

bool CSSLUtils::keysMatch(const EVP_PKEY* first, const EVP_PKEY* second)
{
    return first != nullptr && second != nullptr && EVP_PKEY_eq(first, second) == 1;
}

bool CSSLUtils::addExtension(STACK_OF(X509_EXTENSION)* extensions, int nid, const std::string& value,
                             X509V3_CTX* context)
{
    if (extensions == nullptr) {
        return false;
    }
    openssl_unique_ptr<X509_EXTENSION> extension(X509V3_EXT_conf_nid(nullptr, context, nid, value.c_str()));
    if (!extension || sk_X509_EXTENSION_push(extensions, extension.get()) <= 0) {
        return false;
    }
    extension.release();
    return true;
}

openssl_unique_ptr<BIGNUM> CSSLUtils::bigNumFromBits(std::uint32_t bits)
{
    openssl_unique_ptr<BIGNUM> number(BN_new());
    if (!number) {
        return {};
    }
    for (int bit = 0; bit < 32; ++bit) {
        if ((bits >> bit) & 1U) {
            if (BN_set_bit(number.get(), bit) != 1) {
                return {};
            }
        }
    }
    return number;
}

std::wstring getKeyTypeName(int keyType)
{
    switch (keyType) {
    case kKeyTypeRsa:
        return L"RSA";
    case kKeyTypeDsa:
        return L"DSA";
    case kKeyTypeEc:
        return L"Elliptical Curve";
    case kKeyTypeEd25519:
        return L"ED25519";
    case kKeyTypeEd448:
        return L"ED448";
    default:
        return L"Unknown";
    }
}

std::wstring getKeyTypeShortName(int keyType)
{
    switch (keyType) {
    case kKeyTypeRsa:
        return L"RSA";
    case kKeyTypeDsa:
        return L"DSA";
    case kKeyTypeEc:
        return L"EC";
    case kKeyTypeEd25519:
        return L"25519";
    case kKeyTypeEd448:
        return L"448";
    default:
        return L"Unknown";
    }
}

std::wstring getKeyTypeNameFromKey(const EVP_PKEY* key)
{
    if (key == nullptr) {
        return L"Uninitialized";
    }
    return getKeyTypeName(EVP_PKEY_get_id(key));
}
