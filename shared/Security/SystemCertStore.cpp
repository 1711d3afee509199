#include "shared/Security/SystemCertStore.h"

#include "shared/Common/CharConvert.h"
#include "shared/Common/xlogger.h"
#include "shared/Security/SslText.h"

#include <openssl/err.h>
#include <openssl/pem.h>

#include <cstdlib>

namespace {

constexpr const char* kCertificateBlock = "CERTIFICATE";
// Longest subject text shown in the store's log lines.
constexpr std::size_t kNameTextBytes = 1024;

log4cxx::LoggerPtr storeLogger()
{
    return log4cxx::XLogger::getLogger(L"Wincrypt");
}

// The library's buffer from PEM_read_bio, released with OPENSSL_free.
struct PemBlock {
    openssl_unique_ptr<char> type;
    openssl_unique_ptr<char> header;
    openssl_unique_ptr<unsigned char> data;
    long length = 0;
};

bool readPemBlock(BIO* input, PemBlock& block)
{
    char* type = nullptr;
    char* header = nullptr;
    unsigned char* data = nullptr;
    long length = 0;
    const int read = PEM_read_bio(input, &type, &header, &data, &length);
    block.type.reset(type);
    block.header.reset(header);
    block.data.reset(data);
    block.length = length;
    return read == 1;
}

bool isCurrentlyValid(X509* certificate)
{
    return X509_cmp_current_time(X509_get0_notBefore(certificate)) < 0 &&
           X509_cmp_current_time(X509_get0_notAfter(certificate)) > 0;
}

} // namespace

CSystemCertStore::CSystemCertStore(std::wstring name) : storeName(std::move(name)) {}

std::optional<std::string> CSystemCertStore::storeFile() const
{
    if (storeName == kRootStore) {
        const char* configured = std::getenv(X509_get_default_cert_file_env());
        return std::string(configured != nullptr && *configured != '\0' ? configured : X509_get_default_cert_file());
    }
    if (storeName == kIntermediateStore)
        return std::string();
    return std::nullopt;
}

openssl_unique_ptr<X509> CSystemCertStore::decodeBlock(const std::string& type, const unsigned char* der, long length)
{
    if (type != kCertificateBlock) {
        XLOG_DEBUG(storeLogger(), L"Unsupported certificate encoding: [ " << convert::Utf8ToWide(type) << L" ]");
        return {};
    }
    const unsigned char* cursor = der;
    openssl_unique_ptr<X509> certificate(d2i_X509(nullptr, &cursor, length));
    if (!certificate) {
        ERR_clear_error();
        XLOG_ERROR(storeLogger(), L"Unable to convert certificate from Wincrypt to OpenSSL : [ unknown ]");
    }
    return certificate;
}

void CSystemCertStore::foreach_CertInStore(const std::function<void(X509*)>& action) const
{
    const log4cxx::LoggerPtr logger = storeLogger();
    const std::optional<std::string> file = storeFile();
    openssl_unique_ptr<BIO> input;
    if (file && !file->empty())
        input.reset(BIO_new_file(file->c_str(), "rb"));
    if (!file || (!file->empty() && !input)) {
        ERR_clear_error();
        XLOG_ERROR(logger, L"Failed to open certificate store [ " << storeName << L" ]");
        return;
    }
    XLOG_DEBUG(logger, L"Cert store opened [ " << storeName << L" ]");
    if (!input)
        return;

    PemBlock block;
    while (readPemBlock(input.get(), block)) {
        openssl_unique_ptr<X509> certificate = decodeBlock(block.type.get(), block.data.get(), block.length);
        if (!certificate)
            continue;
        if (skipInvalid && !isCurrentlyValid(certificate.get())) {
            XLOG_DEBUG(logger, L"Declined to process expired or not yet valid certificate [ "
                                   << getNameBlob(X509_get_subject_name(certificate.get())) << L" ]");
            continue;
        }
        action(certificate.get());
    }
    ERR_clear_error(); // the end of the file reads as "no start line"
}

std::wstring CSystemCertStore::getNameBlob(const X509_NAME* name)
{
    const std::optional<std::string> text = ssltext::nameRfc2253(name, kNameTextBytes);
    if (!text) {
        XLOG_ERROR(storeLogger(), L"Unable to decode cert name");
        return L"unknown";
    }
    return convert::Utf8ToWide(*text);
}
