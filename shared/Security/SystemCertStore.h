#pragma once
// Certificates of the operating system's trust store, read so that a client
// context can trust them. Store names keep the names callers use: "ROOT" is
// the system CA bundle (OpenSSL's default certificate file, or the file
// SSL_CERT_FILE names); "CA", the store of intermediate authorities, has no
// separate place on this system and holds no certificates. Any other name
// does not open.

#include "shared/Security/openssl_unique_ptr.h"

#include <functional>
#include <optional>
#include <string>

// The names of the two stores.
constexpr const wchar_t* kRootStore = L"ROOT";
constexpr const wchar_t* kIntermediateStore = L"CA";

class CSystemCertStore {
public:
    explicit CSystemCertStore(std::wstring name);

    // Opens the store and calls the action for every certificate in it;
    // certificates that are expired or not yet valid are skipped (logged)
    // while skipInvalid is set, which it is for every store.
    void foreach_CertInStore(const std::function<void(X509*)>& action) const;

    // The name as text, most specific part first ("CN=..., O=..."), or
    // "unknown" when it cannot be printed.
    static std::wstring getNameBlob(const X509_NAME* name);

    const std::wstring& getStoreName() const { return storeName; }

private:
    // The file that holds the store's certificates: empty for a store that
    // exists but holds none, nothing for an unknown store.
    std::optional<std::string> storeFile() const;
    // Decodes one PEM block of the store; null (logged) when it is no
    // certificate or does not decode.
    static openssl_unique_ptr<X509> decodeBlock(const std::string& type, const unsigned char* der, long length);

    std::wstring storeName;
    bool skipInvalid = true;
};
