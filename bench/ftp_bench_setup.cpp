// Writes the data folder of a benchmark server before its first start:
// settings.xml (the defaults, every client local, IPv6 autodetection off),
// listeners_7.0.xml (on every address the server will find, one plain FTP
// listener and one explicit-TLS FTP listener that requires protected
// control and data channels) and users_8.0.xml (one native user in simple
// directory mode with every permission on its home folder).
//
// Not a test: bench/ftp_vs_vsftpd.sh builds and runs it.
//   ftp_bench_setup <data folder> <home folder> <user> <password> <plain port> <explicit TLS port>

#include "XmlSerializers/Listeners/XMLInterfaceSerializer2.h"
#include "XmlSerializers/XmlSerializers/XMLConfigSerializer.h"
#include "shared/Common/CharConvert.h"
#include "shared/Common/QuillmarConfig.h"
#include "shared/Net/BaseSocket.h"
#include "shared/Net/InterfaceOpts.h"
#include "shared/Net/ListenerTypes.h"
#include "shared/Security/SSLUtils.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>

namespace {

namespace fs = std::filesystem;

std::string xmlEscape(const std::string& text)
{
	std::string escaped;
	for (const char c : text) {
		switch (c) {
		case '&': escaped += "&amp;"; break;
		case '<': escaped += "&lt;"; break;
		case '>': escaped += "&gt;"; break;
		case '"': escaped += "&quot;"; break;
		default: escaped += c;
		}
	}
	return escaped;
}

bool writeSettings(const fs::path& dataFolder, const fs::path& identity)
{
	CQuillmarConfig configuration;
	// The server makes its first-run certificate only without a settings
	// file, so the TLS identity (certificate and key in one PEM file) is named.
	configuration.setString(L"secure.enableSSL", L"true");
	configuration.setString(L"secure.certificateFile", identity.wstring());
	configuration.setString(L"secure.privateKeyFile", identity.wstring());
	configuration.setBool(L"interface.autoDetectIPv6", false);
	configuration.setBool(L"interface.detectLocal", true);
	std::wstring error;
	if (CXMLConfigSerializer().save((dataFolder / "settings.xml").wstring(), &configuration, error))
		return true;
	std::fprintf(stderr, "settings.xml: %s\n", convert::WideToUtf8(error).c_str());
	return false;
}

// Every address the server will listen on gets both listeners, so that it
// adds no default listeners (on the well-known ports) of its own.
bool writeListeners(const fs::path& dataFolder, std::uint16_t plainPort, std::uint16_t explicitPort)
{
	std::set<CIPAddress> addresses;
	CBaseSocket::DiscoverInterfaces(addresses, L"", false, true, {});
	constexpr std::uint32_t kSecure = InterfaceOptionFlag::requiresSecureControl
		| InterfaceOptionFlag::requiresSecureData | InterfaceOptionFlag::requiresSessionReuse;
	CXMLInterfaceSerializer2::Listeners listeners;
	for (const CIPAddress& address : addresses) {
		for (const auto& [port, flags] : {std::pair{plainPort, 0u}, std::pair{explicitPort, kSecure}}) {
			CInterface listener;
			listener.listenerType = LISTENER_FTP;
			listener.ipAddress = address.toString();
			listener.options.port = port;
			listener.options.flags = InterfaceOptionFlag::defaults | flags;
			listeners.push_back(listener);
		}
	}
	CXMLInterfaceSerializer2 serializer(listeners);
	std::wstring error;
	if (serializer.save((dataFolder / "listeners_7.0.xml").wstring(), error))
		return true;
	std::fprintf(stderr, "listeners_7.0.xml: %s\n", convert::WideToUtf8(error).c_str());
	return false;
}

// The password is written in clear; the server stores it hashed at its
// next save of the users file.
bool writeUsers(const fs::path& dataFolder, const fs::path& home, const std::string& user, const std::string& password)
{
	std::ofstream out(dataFolder / "users_8.0.xml", std::ios::binary);
	out << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
		   "<quillmar xmlns=\"http://schemas.quillmar.net/common\"><profiles version=\"2\">"
		   "<user name=\"" << xmlEscape(user) << "\"><password type=\"plain\" value=\"" << xmlEscape(password)
		<< "\" noExpire=\"true\"/><oldPasswords/>"
		   "<isSimpleDirectoryMode value=\"true\" priority=\"user\"/>"
		   "<rootList><root><name>home</name><path>" << xmlEscape(home.string())
		<< "</path><permissions listFiles=\"true\" listDirs=\"true\" download=\"true\" upload=\"true\""
		   " renameFiles=\"true\" renameDirs=\"true\" deleteFiles=\"true\" deleteDirs=\"true\""
		   " createDirectory=\"true\" displayHidden=\"true\" zip=\"true\" unzip=\"true\"/></root></rootList>"
		   "</user></profiles></quillmar>\n";
	return static_cast<bool>(out.flush());
}

} // namespace

int main(int argc, char** argv)
{
	if (argc != 8) {
		std::fprintf(stderr,
			"usage: %s <data folder> <home> <user> <password> <plain port> <explicit TLS port> <identity PEM>\n",
			argv[0]);
		return 2;
	}
	const fs::path dataFolder = argv[1];
	const fs::path home = argv[2];
	const auto plainPort = static_cast<std::uint16_t>(std::atoi(argv[5]));
	const auto explicitPort = static_cast<std::uint16_t>(std::atoi(argv[6]));
	fs::create_directories(dataFolder);
	fs::create_directories(home);
	CSSLUtils::initializeCrypto(L"/nonexistent-quillmar-folder");
	const bool written = writeSettings(dataFolder, argv[7]) && writeListeners(dataFolder, plainPort, explicitPort)
		&& writeUsers(dataFolder, home, argv[3], argv[4]);
	return written ? 0 : 1;
}
