#pragma once
// TLS contexts of the listeners (server mode) and of the outgoing clients
// (client mode), configured from a CSslSettings record and, for a server, a
// loaded certificate and key pair: protocol switches, cipher list and TLS 1.3
// suites, session cache, client and server certificate checks with
// revocation lists, the system trust store, and no renegotiation after the
// first handshake.

#include "shared/Security/openssl_unique_ptr.h"

#include <atomic>
#include <cstddef>
#include <memory>
#include <string>

class CSslSettings;

enum class SslContextMode : int {
    Client = 0,
    Server = 1,
};

class CSslContext {
public:
    // The session id context of every server context.
    static constexpr const char* kSessionIdContext = "Quillmar FTP Server";
    // TLS 1.3 session tickets a server context issues per full handshake.
    static constexpr std::size_t kTls13TicketsPerHandshake = 1;

    CSslContext() = default;
    CSslContext(const CSslContext&) = delete;
    CSslContext& operator=(const CSslContext&) = delete;

    // Makes a new context for the mode, holds it (replacing the previous one;
    // holders of the old one keep it alive) and configures it. False with the
    // error text set on failure; the context is then not fit for use.
    // Not synchronised: callers that share the object hold their own lock.
    bool initializeContext(SslContextMode mode, const CSslSettings& settings, const CSSLKeyPair* keyPair,
                           std::wstring& error);

    // Configures an existing context. The key pair is required for a server
    // and ignored for a client. Settings that ask for FIPS mode switch it on
    // first and fail when it cannot be switched on.
    static bool initializeContext(SSL_CTX* context, SslContextMode mode, const CSslSettings& settings,
                                  const CSSLKeyPair* keyPair, std::wstring& error);

    // Installs the pair's certificate and key, checks that they match, and
    // keeps a copy of the password (UTF-8) with the context for the library's
    // password callback. Logs and returns false on failure.
    static bool loadKeyPair(SSL_CTX* context, const CSSLKeyPair* keyPair, const std::string& password,
                            std::wstring& error);

    // Adds one certificate to the context's verification store; logs the
    // outcome (a certificate already there is no error).
    static void importToCertStore(SSL_CTX* context, X509* certificate);

    // Trusts every currently valid certificate of a system store ("ROOT",
    // "CA"); problems of single certificates are only logged.
    static void importTrustedCertsFromSystemStore(SSL_CTX* context, const std::wstring& storeName);

    // Handshake info callback of server contexts: once a handshake is done
    // the connection refuses renegotiation.
    static void infoCallback(const SSL* connection, int where, int value);

    // The library's password callback: copies the password given as user
    // data (a NUL-terminated text) into the buffer, at most size - 1 bytes
    // and always terminated, and returns its length.
    static int passwordCallback(char* buffer, int size, int rwflag, void* userData);

    std::shared_ptr<SSL_CTX> getContext() const { return context; }
    bool isServerContext() const { return isServer; }

private:
    std::atomic<bool> isServer{false};
    std::shared_ptr<SSL_CTX> context;
};
