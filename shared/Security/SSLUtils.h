#pragma once
// Process-wide state of the crypto library: start-up and shut-down, seeding
// of the random generator, the FIPS provider configuration (built in memory,
// never read from disk), switching FIPS mode, the one entry point for random
// bytes, and texts for library error codes and TLS I/O results.
//
// Start-up and shut-down run on the main thread before and after the worker
// threads exist. FIPS switching runs only on the server start and TLS
// reconfiguration paths, never two at a time. The flags may be read from any
// thread; RAND_bytes and the error texts may be called from any thread.

#include "shared/Security/openssl_unique_ptr.h"

#include <openssl/ssl.h>

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

class CSslSettings;
struct SshKeyEntry;
struct CertVerifyResult;

// Kind of a certificate file, decided by its file name extension alone.
enum class CertFileType { PEM = 1, PKCS12 = 2, PKCS7 = 3 };

class CSSLUtils {
public:
    CSSLUtils() = delete;

    // Starts the library without reading any configuration file, seeds the
    // random generator (first call only) and looks for the FIPS provider
    // module in "ossl-modules" under the executable's folder. Returns whether
    // the library is started.
    static bool initializeCrypto(const std::wstring& executableFolder);
    static void cleanupCrypto();
    static bool isCryptoInitialized();

    static bool initPrng();
    static bool isPrngSeeded();

    // Fills the buffer with cryptographically random bytes. Ends the process
    // (after logging why) when the library is not started or its generator
    // fails: no caller ever continues with an unfilled buffer.
    static void RAND_bytes(unsigned char* buffer, int count);

    // Applies the FIPS provider configuration; with installed set it also
    // carries the install status and MAC. Activates no provider.
    static bool loadOSSLConf(bool installed);
    // The configuration text loadOSSLConf applies: the fixed first block and
    // the "fips_sect" block.
    static std::string_view osslConfFirstBlock();
    static std::string osslConfFipsBlock(bool installed);
    // Parses and applies the two blocks under the application name
    // "quillmar"; loadOSSLConf is this with the blocks above.
    static bool applyOSSLConf(std::string_view firstBlock, std::string_view fipsBlock);

    // The integrity value of the shipped FIPS provider module, as written in
    // the configuration (32 upper-case hex pairs separated by colons).
    static std::string fipsModuleMac();
    // The provider search path recorded when the FIPS module was found;
    // empty otherwise.
    static std::string fipsModuleSearchPath();

    static bool loadFIPSprovider();
    static bool enableFIPS_140_2_Mode(bool enable);
    static bool isFIPSModeEnabled();

    static std::wstring getOpenSSLVersion();
    static unsigned logLoadedEngines();

    // Handshake trace for SSL_CTX_set_info_callback; DEBUG on "ssl" only.
    static void apps_ssl_info_callback(const SSL* ssl, int where, int ret);

    // Reason text of a library error code; "Unknown" when it has none.
    static std::wstring getErrorString(unsigned long code);
    // Text of an SSL_get_error value; for protocol and I/O errors the next
    // queued library error is appended.
    static std::wstring getSSLErrorString(int error);

    // ---- Certificates and key pairs from files, memory and settings ----
    // The loaders never throw: a failure gives an empty result, sets the
    // error text and is logged at ERROR on "ssl".

    // Encoding of a certificate held in memory; any non-zero value is PEM.
    enum CertEncoding : int { DER = 0, PEM = 1 };

    // Loaded SSH host keys by the crypto library's key type id.
    using SshHostKeyMap = std::map<int, std::shared_ptr<CSSLKeyPair>>;
    // (name, value) rows of a certificate extension, in the order produced.
    using ExtensionRows = std::vector<std::pair<std::string, std::string>>;

    // "p12", "der", "pfx" (any case) give PKCS12; "p7b", "p7c" PKCS7; any
    // other extension, or none, PEM.
    static CertFileType getCertFileType(const std::wstring& path);

    // The certificate of a PEM, DER or PKCS#12 file ("cer" files are DER
    // or PEM). For PKCS#12 files only the certificate is kept.
    static std::unique_ptr<CX509Cert> loadCert(const std::wstring& path, const std::wstring& password,
                                               std::wstring& error);
    static std::unique_ptr<CX509Cert> loadCertificateFromString(const std::string& bytes, std::wstring& error,
                                                                CertEncoding encoding);
    // A certificate with its private key: one PKCS#12 file, or a PEM
    // certificate file and a PEM key file (which may be the same file).
    // PKCS#7 files are refused.
    static std::unique_ptr<CSSLKeyPair> loadKeys(const std::wstring& certificateFile,
                                                 const std::wstring& privateKeyFile, const std::wstring& password,
                                                 std::wstring& error);
    static std::unique_ptr<CSSLKeyPair> loadKeysFromSettings(const CSslSettings& settings, std::wstring& error);
    // Every entry that loads, the first of each key type; the entries that
    // do not load are named in the error text (cleared first).
    static SshHostKeyMap loadSshHostKeys(const std::vector<SshKeyEntry>& entries, std::wstring& error);

    // ---- Inspection ----
    // Rows of every extension of the certificate with the NID; always true.
    static bool getExtensionByNid(X509* certificate, int nid, ExtensionRows& rows);
    // Size of the key in bits; 0 (logged) for no key.
    static int getKeyBits(const EVP_PKEY* key);
    // A new reference to the certificate's public key; empty when none.
    static std::unique_ptr<CSslPKey> getPublicKey(X509* certificate);
    // A new, otherwise empty certificate carrying the key as its public key.
    static std::unique_ptr<CX509Cert> certificateFromPublicKey(EVP_PKEY* key);
    // DER encoding of the certificate; empty when encoding fails.
    static std::string getCertificateDer(X509* certificate);
    // SHA-1 of the DER encoding as 40 upper-case hex digits; empty on failure.
    static std::wstring getCertificateThumbprint(X509* certificate);
    // The name printed on one line (XN_FLAG_ONELINE) or in RFC 2253 form.
    // When the buffer is given and the text is shorter than length, the
    // buffer (length bytes) is zero-filled and the text copied into it;
    // otherwise the text length is stored in length. Unchanged when
    // printing fails. Returns the buffer.
    static unsigned char* printNameOneLine(const X509_NAME* name, unsigned char* buffer, std::size_t& length);
    static unsigned char* printNameRfc2253(const X509_NAME* name, unsigned char* buffer, std::size_t& length);
    // No digest for Ed25519 / Ed448; else SHA-1 when preferred, SHA-256
    // otherwise.
    static const EVP_MD* getSigningDigest(int keyTypeNid, bool preferSha1);
    static bool keysMatch(const EVP_PKEY* first, const EVP_PKEY* second);
    // Builds the extension from its text form and appends it.
    static bool addExtension(STACK_OF(X509_EXTENSION)* extensions, int nid, const std::string& value,
                             X509V3_CTX* context);
    // A big number with the bits of the value set.
    static openssl_unique_ptr<BIGNUM> bigNumFromBits(std::uint32_t bits);
    // Checks the configured certificate against the configured CA and
    // revocation list files (see CertificateStore.h).
    static CertVerifyResult verifyCertificate(const CSslSettings& settings);
};

// Names of the supported key types (6 RSA, 116 DSA, 408 EC, 1087 Ed25519,
// 1088 Ed448): "RSA", "DSA", "Elliptical Curve", "ED25519", "ED448" and the
// short forms "RSA", "DSA", "EC", "25519", "448"; "Unknown" for any other.
std::wstring getKeyTypeName(int keyType);
std::wstring getKeyTypeShortName(int keyType);
// "Uninitialized" for no key.
std::wstring getKeyTypeNameFromKey(const EVP_PKEY* key);
