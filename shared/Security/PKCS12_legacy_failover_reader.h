#pragma once
// Reads a PKCS#12 file into a private key, its certificate and the CA
// certificates. Files protected with algorithms that the default provider no
// longer offers (40-bit RC2, 3DES of older tools) are read again in a private
// library context with the "legacy" provider loaded.
//
// A reader lives for one load; the caller takes privateKey, certificate and
// caCertificates out of it afterwards. What it hands out always belongs to
// the process's default library context, so it stays usable after the
// reader and its legacy context are gone. Logs on "pkcs12".

#include "shared/Security/openssl_unique_ptr.h"

#include <string>
#include <utility>

class CPKCS12_legacy_failover_reader {
public:
    // (ok, message): the message is empty on success.
    using Result = std::pair<bool, std::string>;

    // Why the last attempt failed.
    enum class Failure { None, Malformed, WrongPassword, Unreadable, LegacyProviderUnavailable };

    // Decodes and parses the file read from in (positioned at its start)
    // with the password; on failure retries with the legacy provider. The
    // middle argument is not used. An empty password means none.
    Result load(BIO* in, const std::string& text, const std::string& password);
    // The retry in a library context with the "default" and "legacy"
    // providers loaded from the system's provider module folder.
    Result loadPKCS12_legacy_provider(BIO* in, const std::string& text, const std::string& password);
    // Parses the decoded pkcs12 into privateKey, certificate and
    // caCertificates (each replacing what the reader held).
    Result parse(const std::string& password);

    Failure failure() const { return lastFailure; }
    bool wrongPassword() const { return lastFailure == Failure::WrongPassword; }

    // The folder the legacy provider is loaded from: OPENSSL_MODULES when
    // set, else the crypto library's compiled-in module folder.
    static std::string legacyProviderSearchPath();

    // Declared in release order reversed: the parsed objects go first, the
    // providers and their library context last.
    openssl_unique_ptr<OSSL_LIB_CTX> libraryContext;
    openssl_unique_ptr<OSSL_PROVIDER> defaultProvider;
    openssl_unique_ptr<OSSL_PROVIDER> legacyProvider;
    openssl_unique_ptr<PKCS12> pkcs12;
    openssl_unique_ptr<EVP_PKEY> privateKey;
    openssl_unique_ptr<X509> certificate;
    X509StackOwner caCertificates;

private:
    Failure lastFailure = Failure::None;
};
