#pragma once
// Listener definitions and listener documents for the listeners file tests.

#include "shared/Net/Interface.h"
#include "shared/Net/ListenerTypes.h"
#include "shared/Security/SSLUtils.h"
#include "tests/XmlSerializers/Schema/SchemaTestSupport.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace listenertest {

// Every listener type bit, in the file's enumeration order.
inline const std::vector<std::uint32_t>& allListenerTypes()
{
	static const std::vector<std::uint32_t> types{LISTENER_FTP, LISTENER_FTPS, LISTENER_SFTP, LISTENER_HTTP,
		LISTENER_HTTPS, LISTENER_TFTP, LISTENER_HTTP_ADMIN, LISTENER_HTTPS_ADMIN};
	return types;
}

// Every bit of the flag word that the listeners file carries somewhere.
inline constexpr std::uint32_t kAllFileFlags = 0x2 | 0x4 | 0x8 | 0x10 | 0x20 | 0x40 | 0x80 | 0x100 | 0x200 | 0x400 |
	0x800 | 0x1000 | 0x2000 | 0x4000 | 0x8000 | 0x10000 | 0x40000 | 0x80000 | 0x100000 | 0x200000 | 0x400000 |
	0x800000 | 0x1000000 | 0x2000000 | 0x4000000;

// A listener whose options differ from a new listener's in every field,
// with the given flag word.
inline CInterface makeListener(std::uint32_t type, const std::wstring& address, std::uint32_t port,
	std::uint32_t flags)
{
	CInterface listener;
	listener.listenerType = type;
	listener.id = 17; // never carried: read back as -1
	listener.ipAddress = address;
	CInterfaceOpts& o = listener.options;
	o.port = port;
	o.passiveAddress = L"203.0.113.9";
	o.passiveDns = L"passive.example.net";
	o.passiveMode = CInterfaceOpts::kPassiveDns;
	o.connectionLimit = 77;
	o.flags = flags;
	o.logoPath = L"/srv/branding/logo & co.png";
	o.companyName = L"Zürich & Söhne <東京>";
	o.loginIconPath = L"/srv/branding/icon.png";
	o.defaultTheme = L"dark";
	o.defaultDirList = 25;
	o.captchaPublicKey = L"site-key-123";
	o.captchaPrivateKey = L"secret-key-456";
	o.redirectToHttpsPort = 8443;
	o.isActive = 1;
	return listener;
}

// The document element around the given listener elements, in the schema's
// namespace (as a writer with a default namespace puts it).
inline std::string listenersDocument(const std::string& listeners)
{
	return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
		   "<quillmar xmlns=\"http://schemas.quillmar.net/common\" version=\"2.0\"><listeners>" +
		listeners + "</listeners></quillmar>\n";
}

// One listener element with the five required options and `moreOptions`.
inline std::string listenerElement(const std::string& type, const std::string& moreOptions,
	const std::string& address = "10.0.0.1")
{
	return "<listener ipAddress=\"" + address + "\" type=\"" + type +
		"\"><options><isActive>true</isActive><allowLogin>true</allowLogin><listenPort>2121</listenPort>"
		"<connectionLimit>9</connectionLimit><showWelcomeMsg>false</showWelcomeMsg>" +
		moreOptions + "</options></listener>";
}

// Starts the crypto library (the CAPTCHA key is protected with it).
inline void startCrypto()
{
	ASSERT_TRUE(CSSLUtils::initializeCrypto(L"/nonexistent-quillmar-folder"));
}

} // namespace listenertest
