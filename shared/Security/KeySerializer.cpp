#include "shared/Security/KeySerializer.h"

#include "shared/Common/CharConvert.h"
#include "shared/Common/Loggers.h"
#include "shared/Common/xlogger.h"
#include "shared/Security/OpenSSLErrorText.h"
#include "shared/Security/PemPassword.h"
#include "shared/Security/PrivateFileWriter.h"

#include <openssl/err.h>
#include <openssl/pem.h>

namespace {

// Lengths of the library's error texts in messages.
constexpr std::size_t kReaderErrorLength = 254;
constexpr std::size_t kPkcs12ErrorLength = 511;

// PKCS#12 structures made here.
constexpr int kPkcs12EncryptionIterations = 2048;
constexpr int kPkcs12MacIterations = 2048;

std::string narrow(const std::wstring& text) { return convert::WideToMb(text, CP_ACP); }

// The oldest queued error as a reader detail; the rest of the queue belongs
// to the same failure and is dropped so the next detail is about the next
// attempt.
std::string readerDetail()
{
    std::string text = sslerror::nextFullText(kReaderErrorLength);
    ERR_clear_error();
    return text;
}

std::string requestDetail()
{
    std::string text = sslerror::nextReason();
    ERR_clear_error();
    return text;
}

// A PKCS#8 PEM private key: AES-128-CBC (PBES2, the library's default key
// derivation) with a password, unencrypted without one.
bool writePrivateKey(BIO* out, EVP_PKEY* key, const std::string& password)
{
    if (password.empty()) {
        return PEM_write_bio_PKCS8PrivateKey(out, key, nullptr, nullptr, 0, nullptr, nullptr) == 1;
    }
    return PEM_write_bio_PKCS8PrivateKey(out, key, EVP_aes_128_cbc(), password.data(),
                                         static_cast<int>(password.size()), nullptr, nullptr) == 1;
}

bool writeCertificate(BIO* out, X509* cert) { return PEM_write_bio_X509(out, cert) == 1; }

void appendMemory(BIO* memory, std::vector<unsigned char>& buffer)
{
    char* data = nullptr;
    const long length = BIO_get_mem_data(memory, &data);
    if (length > 0 && data != nullptr) {
        buffer.insert(buffer.end(), reinterpret_cast<unsigned char*>(data),
                      reinterpret_cast<unsigned char*>(data) + length);
    }
}

// A read-only memory input over the bytes; null for no bytes or a negative
// length (the library would otherwise measure the bytes as a C string).
openssl_unique_ptr<BIO> memoryInput(const unsigned char* bytes, std::int32_t length)
{
    if (bytes == nullptr || length < 0) {
        return {};
    }
    return openssl_unique_ptr<BIO>(BIO_new_mem_buf(bytes, length));
}

openssl_unique_ptr<PKCS12> readPkcs12(BIO* in) { return openssl_unique_ptr<PKCS12>(d2i_PKCS12_bio(in, nullptr)); }

} // namespace

bool CKeySerializer::writeKeysToFile(const std::wstring& certificateFile, const std::wstring& privateKeyFile,
                                     const std::wstring& password, const std::wstring& chainFile,
                                     const std::wstring& /*unused*/, std::shared_ptr<CSSLKeyPair> keyPair,
                                     SSL_CERT_FORMAT /*format*/, std::wstring& error)
{
    if (!keyPair) {
        return false;
    }
    const std::string certPath = narrow(certificateFile);
    const std::string keyPath = narrow(privateKeyFile);
    const std::string pass = narrow(password);
    const std::string chainPath = narrow(chainFile);

    // Real paths compare exactly: only the very same path puts the key into
    // the certificate file, which is then a private file too.
    const bool keyInCertificateFile = keyPair->privateKey && keyPath == certPath;

    ERR_clear_error();
    CPrivateFileWriter privateCertFile(certPath);
    openssl_unique_ptr<BIO> plainCertFile;
    BIO* certOut = nullptr;
    if (keyInCertificateFile) {
        certOut = privateCertFile.open() ? privateCertFile.bio() : nullptr;
    } else {
        plainCertFile.reset(BIO_new_file(certPath.c_str(), "wb"));
        certOut = plainCertFile.get();
    }
    if (certOut == nullptr) {
        error = L"Unable to open certificate file for writing";
        XLOG_ERROR(loggers::ssl(), error);
        return false;
    }

    bool certFileWritten = true;
    bool allWritten = true;
    if (keyPair->certificate) {
        certFileWritten = writeCertificate(certOut, keyPair->certificate.get()) && certFileWritten;
    }
    if (keyPair->privateKey) {
        if (keyInCertificateFile) {
            certFileWritten = writePrivateKey(certOut, keyPair->privateKey.get(), pass) && certFileWritten;
        } else {
            CPrivateFileWriter keyFile(keyPath);
            allWritten = keyFile.open() && writePrivateKey(keyFile.bio(), keyPair->privateKey.get(), pass) &&
                         keyFile.commit();
        }
    }
    if (keyPair->chainCount() > 0) {
        openssl_unique_ptr<BIO> chainOut;
        if (!chainPath.empty()) {
            chainOut.reset(BIO_new_file(chainPath.c_str(), "wb"));
        }
        BIO* out = chainOut ? chainOut.get() : certOut;
        bool chainWritten = true;
        for (int i = 0; i < keyPair->chainCount(); ++i) {
            chainWritten = writeCertificate(out, keyPair->chainAt(i)) && chainWritten;
        }
        if (chainOut) {
            chainWritten = BIO_flush(chainOut.get()) == 1 && chainWritten;
            allWritten = chainWritten && allWritten;
        } else {
            certFileWritten = chainWritten && certFileWritten;
        }
    }

    if (keyInCertificateFile) {
        certFileWritten = certFileWritten && privateCertFile.commit();
    } else {
        certFileWritten = BIO_flush(plainCertFile.get()) == 1 && certFileWritten;
    }
    ERR_clear_error();
    return certFileWritten && allWritten;
}

bool CKeySerializer::writeKeysToBuffer(std::shared_ptr<CSSLKeyPair> keyPair, const std::wstring& password,
                                       const std::wstring& friendlyName, SSL_CERT_FORMAT format,
                                       std::vector<unsigned char>& buffer)
{
    openssl_unique_ptr<BIO> memory(BIO_new(BIO_s_mem()));
    if (!memory || !keyPair) {
        return false;
    }
    const std::string pass = narrow(password);
    ERR_clear_error();

    bool written = true;
    if (format == SSL_CERT_FORMAT_PEM) {
        if (keyPair->certificate) {
            written = writeCertificate(memory.get(), keyPair->certificate.get()) && written;
        }
        if (keyPair->privateKey) {
            written = writePrivateKey(memory.get(), keyPair->privateKey.get(), pass) && written;
        }
        for (int i = 0; i < keyPair->chainCount(); ++i) {
            written = writeCertificate(memory.get(), keyPair->chainAt(i)) && written;
        }
    } else {
        const std::string name = narrow(friendlyName);
        // Default key and certificate protection of the library (nid 0),
        // no special key usage.
        openssl_unique_ptr<PKCS12> p12(PKCS12_create(passwordOrNull(pass), name.empty() ? nullptr : name.c_str(),
                                                     keyPair->privateKey.get(), keyPair->certificate.get(),
                                                     keyPair->chain.get(), 0, 0, kPkcs12EncryptionIterations,
                                                     kPkcs12MacIterations, 0));
        if (!p12) {
            XLOG_ERROR(loggers::ssl(), L"Error creating PKCS#12 file: "
                                        << convert::MbToWide(sslerror::nextFullText(kPkcs12ErrorLength)));
            ERR_clear_error();
            return false;
        }
        written = i2d_PKCS12_bio(memory.get(), p12.get()) == 1;
    }
    appendMemory(memory.get(), buffer);
    ERR_clear_error();
    return written;
}

bool CKeySerializer::writeCertReqToFile(const std::wstring& fileName, std::shared_ptr<CX509Req> request,
                                        std::wstring& error)
{
    openssl_unique_ptr<BIO> out(BIO_new_file(narrow(fileName).c_str(), "wb"));
    if (!out) {
        ERR_clear_error();
        error = L"Unable to open certificate request file for writing";
        return false;
    }
    const bool written = request && request->request && PEM_write_bio_X509_REQ(out.get(), request->request.get()) == 1 &&
                         BIO_flush(out.get()) == 1;
    ERR_clear_error();
    return written;
}

bool CKeySerializer::writeCertReqToBuffer(std::shared_ptr<CX509Req> request, std::vector<unsigned char>& buffer,
                                          std::wstring& error)
{
    openssl_unique_ptr<BIO> memory(BIO_new(BIO_s_mem()));
    if (!memory) {
        error = L"Unable to open certificate request buffer for writing";
        return false;
    }
    const bool written =
        request && request->request && PEM_write_bio_X509_REQ(memory.get(), request->request.get()) == 1;
    if (written) {
        appendMemory(memory.get(), buffer);
    }
    ERR_clear_error();
    return written;
}

std::shared_ptr<CX509Req> CKeySerializer::readCertReqFromFile(const std::wstring& fileName,
                                                             const std::wstring& password, std::wstring& error)
{
    const std::string file = narrow(fileName);
    const std::string pass = narrow(password);
    ERR_clear_error();

    std::string message;
    openssl_unique_ptr<X509_REQ> request;
    openssl_unique_ptr<BIO> in(BIO_new_file(file.c_str(), "rb"));
    if (!in) {
        message = "Error opening file: " + file;
    } else {
        PemPassword passPhrase{&pass};
        request.reset(PEM_read_bio_X509_REQ(in.get(), nullptr, pemPasswordCallback, passPhrase.userData()));
        if (!request) {
            message = "Error reading PEM certificate request file: " + requestDetail() + "\n";
            BIO_reset(in.get());
            request.reset(d2i_X509_REQ_bio(in.get(), nullptr));
            if (!request) {
                message += "Error reading PKCS10 certificate request file: " + requestDetail();
            }
        }
    }
    ERR_clear_error();
    if (!request) {
        error = convert::MbToWide(message);
        XLOG_ERROR(loggers::ssl(), L"Unable to load certificate request: " << error);
        return {};
    }
    return std::make_shared<CX509Req>(openssl_unique_ptr<EVP_PKEY>(), std::move(request));
}

std::shared_ptr<CSslPKey> CKeySerializer::readPrivateKeyFromBIO(BIO* in, const std::wstring& password,
                                                               std::wstring& error)
{
    const std::string pass = narrow(password);
    ERR_clear_error();

    std::string message;
    PemPassword passPhrase{&pass};
    openssl_unique_ptr<EVP_PKEY> key(PEM_read_bio_PrivateKey(in, nullptr, pemPasswordCallback, passPhrase.userData()));
    if (!key) {
        message = "Error reading PEM private key file: " + readerDetail() + "\n";
        BIO_reset(in);
        openssl_unique_ptr<PKCS12> p12 = readPkcs12(in);
        if (!p12) {
            message += "Error reading private key from PKCS#12 file: " + readerDetail();
        } else {
            EVP_PKEY* parsedKey = nullptr;
            const int parsed = PKCS12_parse(p12.get(), passwordOrNull(pass), &parsedKey, nullptr, nullptr);
            key.reset(parsedKey);
            if (parsed != 1 || !key) {
                key.reset();
                message += "Error parsing private key from PKCS#12 file: " + readerDetail();
            }
        }
    }
    ERR_clear_error();
    if (!key) {
        error = convert::MbToWide(message);
        XLOG_ERROR(loggers::ssl(), L"Unable to load private key: " << error);
        return {};
    }
    return std::make_shared<CSslPKey>(std::move(key));
}

std::shared_ptr<CSslPKey> CKeySerializer::readPrivateKeyFromFile(const std::wstring& fileName,
                                                                const std::wstring& password, std::wstring& error)
{
    openssl_unique_ptr<BIO> in(BIO_new_file(narrow(fileName).c_str(), "rb"));
    if (!in) {
        ERR_clear_error();
        error = L"Error opening private key file: " + fileName;
        return {};
    }
    return readPrivateKeyFromBIO(in.get(), password, error);
}

std::shared_ptr<CSslPKey> CKeySerializer::readPrivateKeyFromBuffer(const unsigned char* bytes, std::int32_t length,
                                                                  const std::wstring& password, std::wstring& error)
{
    if (length <= 0) {
        error = L"Empty private key buffer";
        return {};
    }
    openssl_unique_ptr<BIO> in = memoryInput(bytes, length);
    if (!in) {
        ERR_clear_error();
        error = L"Unable to create memory BIO";
        return {};
    }
    return readPrivateKeyFromBIO(in.get(), password, error);
}

std::shared_ptr<CX509Cert> CKeySerializer::readCertificateFromBuffer(const unsigned char* bytes, std::int32_t length,
                                                                    const std::wstring& password,
                                                                    std::wstring& error)
{
    const std::string pass = narrow(password);
    ERR_clear_error();

    std::string message;
    openssl_unique_ptr<X509> cert;
    openssl_unique_ptr<BIO> in = memoryInput(bytes, length);
    if (!in) {
        message = "Unable to create memory BIO";
    } else {
        PemPassword passPhrase{&pass};
        cert.reset(PEM_read_bio_X509(in.get(), nullptr, pemPasswordCallback, passPhrase.userData()));
        if (!cert) {
            message = "Error reading as PEM private key file: " + readerDetail() + "\n";
            BIO_reset(in.get());
            openssl_unique_ptr<PKCS12> p12 = readPkcs12(in.get());
            if (!p12) {
                message += "Error reading certificate from PKCS#12 file: " + readerDetail();
            } else {
                // The parser picks the certificate that matches the key, so
                // the key is asked for too and dropped; a structure without
                // a key gives its first certificate.
                EVP_PKEY* key = nullptr;
                X509* parsedCert = nullptr;
                STACK_OF(X509)* others = nullptr;
                const int parsed = PKCS12_parse(p12.get(), passwordOrNull(pass), &key, &parsedCert, &others);
                openssl_unique_ptr<EVP_PKEY> droppedKey(key);
                X509StackOwner otherCerts(others);
                cert.reset(parsedCert);
                if (parsed == 1 && !cert && otherCerts && sk_X509_num(otherCerts.get()) > 0) {
                    cert.reset(sk_X509_shift(otherCerts.get()));
                }
                if (parsed != 1 || !cert) {
                    cert.reset();
                    message += "Error parsing certificate from PKCS#12 file: " + readerDetail();
                }
            }
        }
    }
    ERR_clear_error();
    if (!cert) {
        error = convert::MbToWide(message);
        XLOG_ERROR(loggers::ssl(), L"Unable to load certificate: " << error);
        return {};
    }
    return std::make_shared<CX509Cert>(std::move(cert));
}
