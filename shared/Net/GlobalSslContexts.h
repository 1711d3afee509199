#pragma once
// The process's two TLS contexts: one server context shared by every TLS
// listener and one client context shared by the program's outgoing TLS
// connections, each kept with a copy of the settings it was built from.
//
// A context is built once and stays until clearGlobalSslContexts drops
// both; sockets copy a reference when they first need one and keep it, so
// a rebuilt context reaches only connections made afterwards. One
// process-wide reader/writer lock guards the contexts and their settings;
// the ready flags are atomic and read without it.

#include "shared/Security/openssl_unique_ptr.h"

#include <memory>

class CSslSettings;

// Builds and installs the server context (switching to FIPS mode first
// when the settings ask for it); returns whether the server side is ready.
// Builds nothing when it is ready already.
bool initServerSslContext(const CSslSettings& settings, const CSSLKeyPair* keys);
// Builds and installs the client context; returns whether it is ready.
// Builds nothing when it is ready already.
bool initClientSslContext(const CSslSettings& settings);
// Drops both contexts; connections holding a reference keep theirs.
void clearGlobalSslContexts();

// Which contexts a replacement left installed.
struct SslContextsReady
{
	bool server = false;
	bool client = false;
};
// Builds a new client context, and a new server context when keys is given
// (switching to FIPS mode first when the server settings ask for it),
// without holding the lock, then installs both in one step under it: until
// then the contexts in use stay installed, so a reader always finds either
// the old or the new ones. A side whose build fails, and the server side
// when keys is null, is left without a context.
SslContextsReady replaceGlobalSslContexts(const CSslSettings& serverSettings, const CSSLKeyPair* keys,
	const CSslSettings& clientSettings);

// A server context was built successfully and has not been dropped.
bool isServerSslContextReady();
bool isClientSslContextReady();

// A reference to the server context (empty when there is none).
std::shared_ptr<SSL_CTX> getServerSslContext();
// A client context for one outgoing connection: the shared one when the
// caller's wish to verify the server equals the configuration, otherwise a
// context of its own configured without verification (verification happens
// only when both the configuration and the caller ask for it).
std::shared_ptr<SSL_CTX> getClientSslContext(bool verifyPeer);
// A reference to the shared client context (empty when there is none).
std::shared_ptr<SSL_CTX> getSharedClientSslContext();
// Configures a context that the HTTP transfer library made for one transfer
// with the client settings, verification on only when both the
// configuration and the caller ask for it; returns whether it is on.
bool curlSslContextCallback(SSL_CTX* context, bool verifyPeer);
