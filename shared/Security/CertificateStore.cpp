#include "shared/Security/CertificateStore.h"

#include "shared/Common/CharConvert.h"
#include "shared/Common/xlogger.h"
#include "shared/Security/SSLUtils.h"
#include "shared/Security/SslSettings.h"
#include "shared/Security/OpenSSLErrorText.h"
#include "shared/Security/SslText.h"

#include <openssl/err.h>

#include <cstring>
#include <mutex>
#include <stdexcept>

namespace {

// Subject texts in verify-callback lines hold at most this many bytes.
constexpr std::size_t kCallbackNameBytes = 511;

log4cxx::LoggerPtr storeLogger()
{
    return log4cxx::XLogger::getLogger(L"SSL");
}

log4cxx::LoggerPtr callbackLogger()
{
    return log4cxx::XLogger::getLogger(L"ssl");
}

std::string nativePath(const std::wstring& path)
{
    return convert::WideToMb(path, CP_ACP);
}

// Outcome of looking a certificate up in its issuer's revocation list.
enum class CrlCheck : int {
    Passed = 1,     // a list was found and does not name the certificate
    NotChecked = 0, // no context, a self-signed certificate, or no list
    Expired = -1,   // the list does not name it but its next update is past
    Revoked = -2,   // the list names the certificate
};

bool sameSerial(const ASN1_INTEGER* a, const ASN1_INTEGER* b)
{
    const int length = ASN1_STRING_length(a);
    return length == ASN1_STRING_length(b) && ASN1_STRING_type(a) == ASN1_STRING_type(b) &&
           std::memcmp(ASN1_STRING_get0_data(a), ASN1_STRING_get0_data(b), static_cast<std::size_t>(length)) == 0;
}

CrlCheck checkRevocationList(X509_STORE_CTX* context, X509* certificate)
{
    if (context == nullptr || certificate == nullptr)
        return CrlCheck::NotChecked;
    const X509_NAME* issuer = X509_get_issuer_name(certificate);
    if (X509_NAME_cmp(X509_get_subject_name(certificate), issuer) == 0)
        return CrlCheck::NotChecked;

    openssl_unique_ptr<X509_OBJECT> found(X509_OBJECT_new());
    if (!found || X509_STORE_CTX_get_by_subject(context, X509_LU_CRL, issuer, found.get()) != 1)
        return CrlCheck::NotChecked;
    const X509_CRL* crl = X509_OBJECT_get0_X509_CRL(found.get());
    if (crl == nullptr)
        return CrlCheck::NotChecked;

    const ASN1_INTEGER* serial = X509_get0_serialNumber(certificate);
    const STACK_OF(X509_REVOKED)* revoked = X509_CRL_get_REVOKED(const_cast<X509_CRL*>(crl));
    for (int i = 0; i < sk_X509_REVOKED_num(revoked); ++i) {
        if (sameSerial(X509_REVOKED_get0_serialNumber(sk_X509_REVOKED_value(revoked, i)), serial))
            return CrlCheck::Revoked;
    }
    const ASN1_TIME* nextUpdate = X509_CRL_get0_nextUpdate(crl);
    if (nextUpdate != nullptr && X509_cmp_current_time(nextUpdate) < 0)
        return CrlCheck::Expired;
    return CrlCheck::Passed;
}

std::wstring callbackNameText(const X509_NAME* name)
{
    return convert::Utf8ToWide(ssltext::nameRfc2253(name, kCallbackNameBytes).value_or(std::string()));
}

// Guards the process-wide store: its creation, loading and release.
std::mutex processStoreMutex;
std::shared_ptr<CCertificateStore> processStoreInstance;

} // namespace

bool CCertificateStore::loadStore(const CSslSettings& settings)
{
    loaded = false;
    try {
        store.reset(X509_STORE_new());
        if (!store)
            throw std::runtime_error("Unable to create certificate store");
        X509_STORE_set_verify_cb(store.get(), &CCertificateStore::verify_callback);

        if (!settings.getCAFile().empty()) {
            const std::string caFile = nativePath(settings.getCAFile());
            if (X509_STORE_load_locations(store.get(), caFile.c_str(), nullptr) != 1)
                throw std::runtime_error("Error loading the CA file: " + sslerror::nextFullText(ssltext::kErrorTextBytes - 1));
        }

        X509_LOOKUP* lookup = X509_STORE_add_lookup(store.get(), X509_LOOKUP_file());
        if (lookup == nullptr)
            throw std::runtime_error("Error creating X509_LOOKUP object");

        if (!settings.getCRLFile().empty()) {
            if (!loadRevocationLists(lookup, nativePath(settings.getCRLFile())))
                throw std::runtime_error("Error loading the CRL file: " + sslerror::nextFullText(ssltext::kErrorTextBytes - 1));
            X509_STORE_set_flags(store.get(), X509_V_FLAG_CRL_CHECK | X509_V_FLAG_CRL_CHECK_ALL);
        }
    } catch (const std::exception& failure) {
        ERR_clear_error();
        XLOG_ERROR(storeLogger(), L"Unable to load certificates: " << convert::Utf8ToWide(failure.what()));
        return false;
    }
    loaded = true;
    return true;
}

bool CCertificateStore::loadRevocationLists(X509_LOOKUP* lookup, const std::string& path)
{
    if (X509_load_crl_file(lookup, path.c_str(), X509_FILETYPE_PEM) > 0)
        return true;
    if (X509_load_crl_file(lookup, path.c_str(), X509_FILETYPE_ASN1) > 0) {
        ERR_clear_error(); // the failed PEM attempt is no error
        return true;
    }
    return false;
}

bool CCertificateStore::addCertificates(const STACK_OF(X509)* certificates)
{
    bool allAdded = true;
    for (int i = 0; i < sk_X509_num(certificates); ++i) {
        if (!store || X509_STORE_add_cert(store.get(), sk_X509_value(certificates, i)) != 1)
            allAdded = false;
    }
    ERR_clear_error();
    return allAdded;
}

std::tuple<std::wstring, bool> CCertificateStore::verify(X509* certificate) const
{
    openssl_unique_ptr<X509_STORE_CTX> context(X509_STORE_CTX_new());
    if (!context)
        return {L"Unable to setup cert context", false};
    if (!store || X509_STORE_CTX_init(context.get(), store.get(), certificate, nullptr) != 1)
        return {L"Error initializing verification context", false};
    if (X509_verify_cert(context.get()) != 1) {
        const int error = X509_STORE_CTX_get_error(context.get());
        ERR_clear_error();
        return {L"Verification error: " + convert::Utf8ToWide(X509_verify_cert_error_string(error)), false};
    }
    return {std::wstring(), true};
}

int CCertificateStore::verify_callback(int preverifyOk, X509_STORE_CTX* context)
{
    const log4cxx::LoggerPtr logger = callbackLogger();
    X509* current = context != nullptr ? X509_STORE_CTX_get_current_cert(context) : nullptr;
    const int error = context != nullptr ? X509_STORE_CTX_get_error(context) : X509_V_OK;
    const int depth = context != nullptr ? X509_STORE_CTX_get_error_depth(context) : 0;
    const std::wstring subject = current != nullptr ? callbackNameText(X509_get_subject_name(current)) : std::wstring();

    if (preverifyOk == 0) {
        XLOG_ERROR(logger, L"Certificate verification failed: " << convert::Utf8ToWide(X509_verify_cert_error_string(error))
                               << L" (" << error << L") : depth " << depth << L" : " << subject);
        if ((error == X509_V_ERR_UNABLE_TO_GET_ISSUER_CERT || error == X509_V_ERR_UNABLE_TO_GET_ISSUER_CERT_LOCALLY) &&
            current != nullptr) {
            XLOG_ERROR(logger, L"Failed to retrieve certificate for issuer: " << callbackNameText(X509_get_issuer_name(current)));
        }
    }

    switch (checkRevocationList(context, current)) {
    case CrlCheck::Passed:
        XLOG_DEBUG(logger, L"CRL check passed");
        break;
    case CrlCheck::Expired:
        XLOG_ERROR(logger, L"Certificate verification failed: CRL is expired");
        // Leave the reason in the context so the handshake alert and the
        // verification text tell what failed.
        X509_STORE_CTX_set_error(context, X509_V_ERR_CRL_HAS_EXPIRED);
        return 0;
    case CrlCheck::Revoked:
        XLOG_ERROR(logger, L"Certificate verification failed: CRL indicated certificate was revoked");
        X509_STORE_CTX_set_error(context, X509_V_ERR_CERT_REVOKED);
        return 0;
    case CrlCheck::NotChecked:
        break;
    }
    return preverifyOk;
}

std::shared_ptr<CCertificateStore> CCertificateStore::processStore(const CSslSettings& settings)
{
    std::lock_guard<std::mutex> lock(processStoreMutex);
    if (!processStoreInstance)
        processStoreInstance = std::make_shared<CCertificateStore>();
    if (!processStoreInstance->isLoaded())
        processStoreInstance->loadStore(settings);
    return processStoreInstance;
}

void CCertificateStore::releaseProcessStore()
{
    std::lock_guard<std::mutex> lock(processStoreMutex);
    processStoreInstance.reset();
}

CertVerifyResult verifyConfiguredCertificate(const CSslSettings& settings)
{
    const auto failed = [](const std::wstring& summary, const std::wstring& detail) {
        return CertVerifyResult{summary, detail, false};
    };
    std::wstring loadError;
    const std::unique_ptr<CSSLKeyPair> keyPair = CSSLUtils::loadKeysFromSettings(settings, loadError);
    if (!keyPair)
        return failed(L"CertVerify failed loading Certificate", L"CertVerify: " + loadError);

    CCertificateStore store;
    if (!store.loadStore(settings))
        return failed(L"CertVerify failed loading CA Certificate", L"CertVerify failed loading CA Certificate");
    if (!store.addCertificates(keyPair->chain.get()))
        return failed(L"CertVerify failed adding CA Certificates", L"CertVerify failed adding CA Certificates");

    const auto [message, ok] = store.verify(keyPair->certificate.get());
    if (!ok)
        return failed(L"CertVerify: " + message, L"CertVerify: " + message);
    return CertVerifyResult{std::wstring(), std::wstring(), true};
}

CertVerifyResult CSSLUtils::verifyCertificate(const CSslSettings& settings)
{
    return verifyConfiguredCertificate(settings);
}
