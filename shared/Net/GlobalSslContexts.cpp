#include "shared/Net/GlobalSslContexts.h"

#include "platform/Concurrency.h"
#include "shared/Security/SSLUtils.h"
#include "shared/Security/SslContext.h"
#include "shared/Security/SslSettings.h"

#include <atomic>
#include <string>

namespace {

struct ContextSide
{
	CSslSettings settings;                                   // of the last build
	std::unique_ptr<CSslContext> context = std::make_unique<CSslContext>();
	std::atomic<bool> ready{false};                          // read without the lock
};

struct GlobalContexts
{
	Concurrency::reader_writer_lock lock; // guards both sides' settings and contexts
	ContextSide server;
	ContextSide client;
};

GlobalContexts& globals() {
	static GlobalContexts instance;
	return instance;
}

bool buildSide(ContextSide& side, SslContextMode mode, const CSslSettings& settings, const CSSLKeyPair* keys) {
	GlobalContexts& all = globals();
	if (side.ready.load())
		return true;
	Concurrency::reader_writer_lock::scoped_lock guard(all.lock);
	if (side.ready.load())
		return true;
	side.settings = settings;
	std::wstring error; // the builder logs its own reason
	side.ready.store(side.context->initializeContext(mode, side.settings, keys, error));
	return side.ready.load();
}

void dropSide(ContextSide& side) {
	if (!side.ready.load())
		return;
	Concurrency::reader_writer_lock::scoped_lock guard(globals().lock);
	side.context = std::make_unique<CSslContext>();
	side.ready.store(false);
}

// The client settings with verification on only when both the
// configuration and the caller ask for it.
CSslSettings clientSettingsFor(bool verifyPeer) {
	GlobalContexts& all = globals();
	Concurrency::reader_writer_lock::scoped_lock_read guard(all.lock);
	CSslSettings copy = all.client.settings;
	copy.setOptions(CSslSettings::ServerVerify, copy.hasOptions(CSslSettings::ServerVerify) && verifyPeer);
	return copy;
}

} // namespace

bool initServerSslContext(const CSslSettings& settings, const CSSLKeyPair* keys) {
	if (settings.isFipsMode())
		CSSLUtils::enableFIPS_140_2_Mode(true);
	return buildSide(globals().server, SslContextMode::Server, settings, keys);
}

bool initClientSslContext(const CSslSettings& settings) {
	return buildSide(globals().client, SslContextMode::Client, settings, nullptr);
}

SslContextsReady replaceGlobalSslContexts(const CSslSettings& serverSettings, const CSSLKeyPair* keys,
	const CSslSettings& clientSettings) {
	if (keys != nullptr && serverSettings.isFipsMode())
		CSSLUtils::enableFIPS_140_2_Mode(true);
	// Built outside the lock: readers keep using the installed contexts.
	std::wstring error; // the builder logs its own reason
	auto freshClient = std::make_unique<CSslContext>();
	const bool clientBuilt = freshClient->initializeContext(SslContextMode::Client, clientSettings, nullptr, error);
	auto freshServer = std::make_unique<CSslContext>();
	const bool serverBuilt = keys != nullptr &&
		freshServer->initializeContext(SslContextMode::Server, serverSettings, keys, error);

	GlobalContexts& all = globals();
	{
		Concurrency::reader_writer_lock::scoped_lock guard(all.lock);
		all.client.settings = clientSettings;
		all.client.context.swap(freshClient);
		all.client.ready.store(clientBuilt);
		all.server.settings = serverSettings;
		all.server.context.swap(freshServer);
		all.server.ready.store(serverBuilt);
	}
	// The replaced contexts are released here, outside the lock.
	return SslContextsReady{serverBuilt, clientBuilt};
}

void clearGlobalSslContexts() {
	dropSide(globals().server);
	dropSide(globals().client);
}

bool isServerSslContextReady() {
	GlobalContexts& all = globals();
	if (!all.server.ready.load())
		return false;
	Concurrency::reader_writer_lock::scoped_lock_read guard(all.lock);
	return all.server.context->isServerContext();
}

bool isClientSslContextReady() { return globals().client.ready.load(); }

std::shared_ptr<SSL_CTX> getServerSslContext() {
	GlobalContexts& all = globals();
	Concurrency::reader_writer_lock::scoped_lock_read guard(all.lock);
	return all.server.context->getContext();
}

std::shared_ptr<SSL_CTX> getSharedClientSslContext() {
	GlobalContexts& all = globals();
	Concurrency::reader_writer_lock::scoped_lock_read guard(all.lock);
	return all.client.context->getContext();
}

std::shared_ptr<SSL_CTX> getClientSslContext(bool verifyPeer) {
	std::shared_ptr<SSL_CTX> candidate(SSL_CTX_new(TLS_client_method()), OpenSSL_deleter());
	CSslSettings copy;
	{
		GlobalContexts& all = globals();
		Concurrency::reader_writer_lock::scoped_lock_read guard(all.lock);
		const bool configured = all.client.settings.hasOptions(CSslSettings::ServerVerify);
		if (verifyPeer == configured)
			return all.client.context->getContext();
		copy = all.client.settings;
		copy.setOptions(CSslSettings::ServerVerify, configured && verifyPeer);
	}
	if (candidate) {
		std::wstring error; // the builder logs its own reason
		CSslContext::initializeContext(candidate.get(), SslContextMode::Client, copy, nullptr, error);
	}
	return candidate;
}

bool curlSslContextCallback(SSL_CTX* context, bool verifyPeer) {
	const CSslSettings copy = clientSettingsFor(verifyPeer);
	std::wstring error; // the builder logs its own reason
	CSslContext::initializeContext(context, SslContextMode::Client, copy, nullptr, error);
	return copy.hasOptions(CSslSettings::ServerVerify);
}
