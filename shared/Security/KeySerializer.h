#pragma once
// Keys, certificates and certificate requests to and from their stored
// forms: key pairs to PEM files or to PEM / PKCS#12 buffers, requests to
// PEM files and buffers, and requests, private keys and certificates read
// back from files and memory (PEM first, then DER: PKCS#10 for requests,
// PKCS#12 for keys and certificates).
//
// Stateless; any thread may call anything. Nothing throws: failures are a
// false result or an empty pointer, with the error text assigned (never
// appended to). File names and passwords reach the crypto library in the
// system code page; an empty password means none.
//
// A file that receives a private key is written to a new temporary file
// readable only by its owner (mode 0600) in the target's folder and renamed
// over the target once everything was written, so a key is never
// world-readable and a failed write leaves the previous file in place.

#include "shared/Security/openssl_unique_ptr.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

// Output forms of keys and certificates. The buffer writer writes PEM for
// SSL_CERT_FORMAT_PEM and PKCS#12 for every other value.
enum SSL_CERT_FORMAT : int {
    SSL_CERT_FORMAT_PEM = 1,
    SSL_CERT_FORMAT_PKCS12 = 2,
    SSL_CERT_FORMAT_SSH2 = 4,    // RFC 4716 public key file (SSH key writer)
    SSL_CERT_FORMAT_OPENSSH = 6, // OpenSSH one-line public key (SSH key writer)
};

class CKeySerializer {
public:
    CKeySerializer() = delete;

    // Writes the pair's certificate, private key and chain as PEM. The key
    // goes into the certificate file when both names are equal, else into
    // its own file; the chain into the chain file, or after the certificate
    // when no chain file is named or it cannot be created. The fifth text
    // and the format are not used. True when every write succeeded.
    static bool writeKeysToFile(const std::wstring& certificateFile, const std::wstring& privateKeyFile,
                                const std::wstring& password, const std::wstring& chainFile,
                                const std::wstring& unused, std::shared_ptr<CSSLKeyPair> keyPair,
                                SSL_CERT_FORMAT format, std::wstring& error);
    // Appends the pair as PEM (certificate, PKCS#8 key, chain) or as a DER
    // PKCS#12 structure (2048 encryption and MAC iterations) to buffer.
    static bool writeKeysToBuffer(std::shared_ptr<CSSLKeyPair> keyPair, const std::wstring& password,
                                  const std::wstring& friendlyName, SSL_CERT_FORMAT format,
                                  std::vector<unsigned char>& buffer);

    static bool writeCertReqToFile(const std::wstring& fileName, std::shared_ptr<CX509Req> request,
                                   std::wstring& error);
    static bool writeCertReqToBuffer(std::shared_ptr<CX509Req> request, std::vector<unsigned char>& buffer,
                                     std::wstring& error);

    // A PEM or DER (PKCS#10) request; the result carries no private key.
    static std::shared_ptr<CX509Req> readCertReqFromFile(const std::wstring& fileName, const std::wstring& password,
                                                         std::wstring& error);
    // Any PEM private key form, else the key of a DER PKCS#12 structure.
    static std::shared_ptr<CSslPKey> readPrivateKeyFromBIO(BIO* in, const std::wstring& password,
                                                           std::wstring& error);
    static std::shared_ptr<CSslPKey> readPrivateKeyFromFile(const std::wstring& fileName,
                                                            const std::wstring& password, std::wstring& error);
    static std::shared_ptr<CSslPKey> readPrivateKeyFromBuffer(const unsigned char* bytes, std::int32_t length,
                                                              const std::wstring& password, std::wstring& error);
    // A PEM certificate, else the certificate of a DER PKCS#12 structure.
    static std::shared_ptr<CX509Cert> readCertificateFromBuffer(const unsigned char* bytes, std::int32_t length,
                                                                const std::wstring& password, std::wstring& error);
};
