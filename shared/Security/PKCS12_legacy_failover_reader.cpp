#include "shared/Security/PKCS12_legacy_failover_reader.h"

#include "shared/Common/CharConvert.h"
#include "shared/Common/xlogger.h"
#include "shared/Security/OpenSSLErrorText.h"
#include "shared/Security/PemPassword.h"

#include <openssl/crypto.h>
#include <openssl/err.h>
#include <openssl/objects.h>

#include <cstdlib>

namespace {

log4cxx::LoggerPtr pkcs12Logger() { return log4cxx::XLogger::getLogger(L"pkcs12"); }

const char* const kReadError = "Error reading PKCS#12 file: ";
const char* const kParseError = "Error parsing PKCS#12 file: ";
const char* const kWrongPassword = "invalid password";
const char* const kLegacyError = "PKCS#12 file contains legacy encryption; error loading Legacy provider for loadKeys";

// True when the file carries a MAC and the password does not produce it: a
// wrong password, as opposed to a file that cannot be read. An empty
// password is tried both as no password and as the empty one, as the parser
// does.
bool macRefusesPassword(PKCS12* p12, const std::string& password)
{
    if (PKCS12_mac_present(p12) != 1) {
        return false;
    }
    ERR_set_mark();
    const unsigned long lastBefore = ERR_peek_last_error();
    bool matches = false;
    if (password.empty()) {
        matches = PKCS12_verify_mac(p12, nullptr, 0) == 1 || PKCS12_verify_mac(p12, "", 0) == 1;
    } else {
        matches = PKCS12_verify_mac(p12, password.c_str(), static_cast<int>(password.size())) == 1;
    }
    // A MAC that cannot be computed at all queues an error; a mismatch
    // queues none.
    const bool computed = ERR_peek_last_error() == lastBefore;
    ERR_pop_to_mark();
    return !matches && computed;
}

// Copies of objects made inside the legacy library context that belong to
// the default context, so they outlive the reader's context.
openssl_unique_ptr<EVP_PKEY> rehomeKey(const EVP_PKEY* key)
{
    if (key == nullptr) {
        return {};
    }
    openssl_unique_ptr<PKCS8_PRIV_KEY_INFO> info(EVP_PKEY2PKCS8(key));
    if (!info) {
        return {};
    }
    return openssl_unique_ptr<EVP_PKEY>(EVP_PKCS82PKEY(info.get()));
}

openssl_unique_ptr<X509> rehomeCertificate(X509* cert)
{
    if (cert == nullptr) {
        return {};
    }
    unsigned char* der = nullptr;
    const int length = i2d_X509(cert, &der);
    if (length <= 0) {
        return {};
    }
    openssl_unique_ptr<unsigned char> owned(der);
    const unsigned char* cursor = der;
    return openssl_unique_ptr<X509>(d2i_X509(nullptr, &cursor, length));
}

} // namespace

std::string CPKCS12_legacy_failover_reader::legacyProviderSearchPath()
{
    if (const char* fromEnvironment = std::getenv("OPENSSL_MODULES");
        fromEnvironment != nullptr && *fromEnvironment != '\0') {
        return fromEnvironment;
    }
    // The library reports its folder as: MODULESDIR: "/path"
    const std::string reported = OpenSSL_version(OPENSSL_MODULES_DIR);
    const auto first = reported.find('"');
    const auto last = reported.rfind('"');
    if (first == std::string::npos || last == first) {
        return {};
    }
    return reported.substr(first + 1, last - first - 1);
}

CPKCS12_legacy_failover_reader::Result CPKCS12_legacy_failover_reader::load(BIO* in, const std::string& text,
                                                                            const std::string& password)
{
    const long start = BIO_tell(in);
    ERR_clear_error();
    Result result;
    pkcs12.reset(d2i_PKCS12_bio(in, nullptr));
    if (!pkcs12) {
        lastFailure = Failure::Malformed;
        result = {false, kReadError + sslerror::nextReason()};
    } else {
        result = parse(password);
    }
    if (result.first) {
        return result;
    }

    XLOG_DEBUG(pkcs12Logger(), L"Failed to load PKCS#12 file with default OpenSSL security provider. Attempting "
                               L"to use 'legacy' provider.");
    const Failure firstFailure = lastFailure;
    BIO_seek(in, start);
    Result legacy = loadPKCS12_legacy_provider(in, text, password);
    // The password check does not depend on the provider: when the legacy
    // provider cannot even be loaded, the refused password is the answer.
    if (!legacy.first && firstFailure == Failure::WrongPassword &&
        lastFailure == Failure::LegacyProviderUnavailable) {
        lastFailure = firstFailure;
        return result;
    }
    return legacy;
}

CPKCS12_legacy_failover_reader::Result
CPKCS12_legacy_failover_reader::loadPKCS12_legacy_provider(BIO* in, const std::string& /*text*/,
                                                           const std::string& password)
{
    ERR_clear_error();
    // Release what an earlier attempt made before its context goes.
    caCertificates.reset();
    certificate.reset();
    privateKey.reset();
    pkcs12.reset();
    legacyProvider.reset();
    defaultProvider.reset();
    libraryContext.reset(OSSL_LIB_CTX_new());

    const std::string searchPath = legacyProviderSearchPath();
    bool ready = static_cast<bool>(libraryContext);
    if (ready && !searchPath.empty()) {
        ready = OSSL_PROVIDER_set_default_search_path(libraryContext.get(), searchPath.c_str()) == 1;
    }
    if (ready) {
        defaultProvider.reset(OSSL_PROVIDER_load(libraryContext.get(), "default"));
        legacyProvider.reset(defaultProvider ? OSSL_PROVIDER_load(libraryContext.get(), "legacy") : nullptr);
        ready = defaultProvider && legacyProvider;
    }
    if (!ready) {
        XLOG_DEBUG(pkcs12Logger(), L"Unable to load the 'legacy' provider from '" << convert::MbToWide(searchPath)
                                                                                  << L"'");
        ERR_clear_error();
        lastFailure = Failure::LegacyProviderUnavailable;
        return {false, kLegacyError};
    }

    PKCS12* raw = PKCS12_init_ex(NID_pkcs7_data, libraryContext.get(), nullptr);
    if (raw == nullptr) {
        lastFailure = Failure::LegacyProviderUnavailable;
        return {false, kLegacyError};
    }
    // On a decoding failure the library may release raw and clear it.
    const void* decoded = ASN1_item_d2i_bio_ex(ASN1_ITEM_rptr(PKCS12), in, &raw, libraryContext.get(), nullptr);
    pkcs12.reset(raw);
    if (decoded == nullptr) {
        // Not a PKCS#12 structure at all: say so rather than blame the
        // provider.
        lastFailure = Failure::Malformed;
        return {false, kReadError + sslerror::nextReason()};
    }

    Result result = parse(password);
    if (!result.first) {
        return result;
    }
    // Move the results into the default context: the legacy context goes
    // with this reader, the key and certificates live on with the caller.
    openssl_unique_ptr<EVP_PKEY> key = rehomeKey(privateKey.get());
    openssl_unique_ptr<X509> cert = rehomeCertificate(certificate.get());
    X509StackOwner chain(sk_X509_new_null());
    bool copied = (!privateKey || key) && (!certificate || cert) && chain;
    for (int i = 0; copied && caCertificates && i < sk_X509_num(caCertificates.get()); ++i) {
        openssl_unique_ptr<X509> copy = rehomeCertificate(sk_X509_value(caCertificates.get(), i));
        copied = copy && sk_X509_push(chain.get(), copy.get()) > 0;
        if (copied) {
            copy.release();
        }
    }
    if (!copied) {
        lastFailure = Failure::Unreadable;
        return {false, kParseError + sslerror::nextReason()};
    }
    privateKey = std::move(key);
    certificate = std::move(cert);
    caCertificates = caCertificates ? std::move(chain) : X509StackOwner();
    XLOG_WARN(pkcs12Logger(), L"Failed-over to 'legacy' openssl security provider to load PKCS#12 file");
    return result;
}

CPKCS12_legacy_failover_reader::Result CPKCS12_legacy_failover_reader::parse(const std::string& password)
{
    caCertificates.reset();
    certificate.reset();
    privateKey.reset();
    if (!pkcs12) {
        lastFailure = Failure::Malformed;
        return {false, std::string(kParseError) + "n/a"};
    }
    if (macRefusesPassword(pkcs12.get(), password)) {
        lastFailure = Failure::WrongPassword;
        return {false, std::string(kParseError) + kWrongPassword};
    }
    EVP_PKEY* key = nullptr;
    X509* cert = nullptr;
    STACK_OF(X509)* ca = nullptr;
    const int parsed = PKCS12_parse(pkcs12.get(), passwordOrNull(password), &key, &cert, &ca);
    privateKey.reset(key);
    certificate.reset(cert);
    caCertificates.reset(ca);
    if (parsed != 1) {
        lastFailure = Failure::Unreadable;
        return {false, kParseError + sslerror::nextReason()};
    }
    lastFailure = Failure::None;
    return {true, {}};
}
