#pragma once
// SSH public keys in their binary blob form (RFC 4253, 5656, 8709, 6187)
// and in their text forms: the SSH2 public key file of RFC 4716 and the
// one-line OpenSSH format; exports of a key or certificate, and the MD5,
// SHA-1 and SHA-256 fingerprints of a key's blob.
//
// Keys read from blobs and key texts travel as CX509Cert holders whose
// certificate carries nothing but the public key. Key texts come from users
// (files, pasted lines): every field is read with its length checked, and a
// key that does not read completely is refused, never taken in part.
//
// Stateless: every operation may be called from any thread. Logs go to the
// logger "ssh".

#include "shared/Security/openssl_unique_ptr.h"

#include <cstdint>
#include <istream>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include <openssl/evp.h>
#include <openssl/x509.h>

// Formats of an exported public key or certificate.
enum SshKeyFormat : std::uint32_t {
    SshKeyFormatOpenSsl = 1,        // the certificate as PEM
    SshKeyFormatPkcs12 = 2,         // not produced here
    SshKeyFormatPkcs7 = 3,          // not produced here
    SshKeyFormatRfc4716 = 4,        // SSH2 public key file
    SshKeyFormatOpenSsh1 = 5,       // OpenSSH key line
    SshKeyFormatOpenSsh2 = 6,       // OpenSSH key line
    SshKeyFormatSubjPubKeyInfo = 7, // the public key as PEM SubjectPublicKeyInfo
};

class CSshKeySerializer {
public:
    using Bytes = std::vector<std::uint8_t>;
    using KeyList = std::vector<std::shared_ptr<CX509Cert>>;
    // Success, and on failure (mostly) the reason.
    using BlobResult = std::pair<bool, std::optional<std::wstring>>;
    // One value of a key parameter list: a big number, a UTF-8 text or an
    // octet string.
    using KeyParameterValue = std::variant<openssl_unique_ptr<BIGNUM>, std::string, Bytes>;
    // (library parameter name, value) pairs, pushed in order.
    using KeyParameters = std::vector<std::pair<const char*, KeyParameterValue>>;

    // The comment every key file and key line written here carries.
    static constexpr const char* kKeyComment = "Created by Tamberly Software";

    CSshKeySerializer() = delete;

    // ---- blobs

    // Appends the blob of the certificate's public key. The host key
    // algorithm does not change the blob (RSA is always "ssh-rsa").
    static bool putSshKeyToBuffer(Bytes& blob, X509* certificate, const std::wstring& hostKeyAlgorithm);
    // Appends the key's blob; appends nothing on failure.
    static BlobResult putPublicKeyBlob(Bytes& blob, EVP_PKEY* key);
    // The key of a blob. The algorithm is the one sent with the blob (empty
    // for key texts); only "x509v3-sign-rsa"/"x509v3-sign-dsa" change how
    // the blob is read (a bare DER certificate). Empty on failure (logged).
    static std::unique_ptr<CSslPKey> getSshKeyFromString(const std::string& algorithm, const std::string& blob);
    // A public key of the library's key type ("RSA", "DSA", "EC",
    // "ED25519", "ED448") from its parameters; the key must pass the
    // library's public key check. Empty on failure (logged).
    static std::unique_ptr<CSslPKey> createPublicKey(const std::string& keyType, const KeyParameters& parameters);

    // ---- key texts

    // Readers return the keys found in text order; when none is found the
    // error text says why (it may also be set beside keys found).
    static KeyList readPublicKeysFromFile(const std::wstring& path, std::wstring& error);
    // The SSH2 format first; when that gives no key, the OpenSSH format.
    static KeyList readPublicKeysFromStream(std::istream& in, std::wstring& error);
    static KeyList readSsh2PublicKeys(std::istream& in, std::wstring& error);
    static KeyList readOpenSshPublicKeys(std::istream& in, std::wstring& error);

    // An SSH2 public key file (LF line breaks); nothing when the key has no
    // blob.
    static bool writePublicKeyFile(X509* certificate, std::ostream& out);
    // An OpenSSH key line without a line break.
    static bool writeOpenSshPublicKey(X509* certificate, std::ostream& out);
    static bool writeCertificatePem(X509* certificate, Bytes& out);
    static bool writePublicKeyPem(X509* certificate, Bytes& out);
    // Appends the export in the format; false for a format not produced here.
    static bool exportPublicKey(X509* certificate, SshKeyFormat format, Bytes& out);
    // Writes the export (RFC 4716 or OpenSSH formats only) to the file,
    // replacing it.
    static bool exportPublicKeyToFile(const std::wstring& path, const CX509Cert& certificate, SshKeyFormat format,
                                      std::wstring& error);
    static std::wstring getKeyFormatName(SshKeyFormat format);

    // ---- fingerprints: lowercase hex pairs joined by ":"; output untouched
    // on failure (MD5 fails in FIPS mode).

    static bool getMd5Fingerprint(X509* certificate, std::wstring& fingerprint);
    static bool getSha1Fingerprint(X509* certificate, std::wstring& fingerprint);
    static bool getSha256Fingerprint(X509* certificate, std::wstring& fingerprint);
};
