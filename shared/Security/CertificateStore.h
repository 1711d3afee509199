#pragma once
// Verification of certificates against the configured CA and revocation list
// files: the store built from a CSslSettings, the verify callback that every
// verifying TLS context installs (with its own revocation list check), and
// the check of one certificate. The server start keeps one process-wide
// store while client certificates are required.

#include "shared/Security/openssl_unique_ptr.h"

#include <memory>
#include <string>
#include <tuple>

class CSslSettings;

// Outcome of checking the configured certificate (summary for a headline,
// detail for the explanation).
struct CertVerifyResult {
    std::wstring summary;
    std::wstring detail;
    bool ok = false;
};

class CCertificateStore {
public:
    CCertificateStore() = default;
    CCertificateStore(const CCertificateStore&) = delete;
    CCertificateStore& operator=(const CCertificateStore&) = delete;

    // Builds a new store from the settings' CA file and revocation list file
    // (either may be empty), replacing any earlier store. Logs and returns
    // false on failure; the store is then not loaded.
    bool loadStore(const CSslSettings& settings);
    bool isLoaded() const { return loaded; }
    X509_STORE* get() const { return store.get(); }

    // Adds every certificate of the list to the store; false when any of
    // them could not be added (the others still are). A null list is true.
    bool addCertificates(const STACK_OF(X509)* certificates);

    // Verifies one certificate against the store: (empty text, true) when it
    // verifies, otherwise the reason and false.
    std::tuple<std::wstring, bool> verify(X509* certificate) const;

    // The crypto library's verify callback: logs failures and fails a
    // certificate that its issuer's revocation list names, or whose issuer's
    // list has expired. Never turns a failure into a success.
    static int verify_callback(int preverifyOk, X509_STORE_CTX* context);

    // Loads the revocation lists of one file (the path in the system code
    // page) into a file lookup: as PEM, or as DER when that fails. False
    // when neither form loads; the library's reason is then queued.
    static bool loadRevocationLists(X509_LOOKUP* lookup, const std::string& path);

    // The process-wide store of the server start: created on first use and
    // loaded from the settings while it is not loaded.
    static std::shared_ptr<CCertificateStore> processStore(const CSslSettings& settings);
    // Drops the process-wide store (server termination).
    static void releaseProcessStore();

private:
    openssl_unique_ptr<X509_STORE> store;
    bool loaded = false;
};

// Checks the configured certificate: loads the key pair the settings name,
// builds a store from the settings' CA and revocation list files with the
// pair's chain certificates added, and verifies the certificate against it.
CertVerifyResult verifyConfiguredCertificate(const CSslSettings& settings);
