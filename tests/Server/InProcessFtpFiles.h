#pragma once
// The data files of an in-process server that serves FTP on a test's own
// port: one native account with every right on its folder, and an FTP
// listener on every address the server will find.

#include "Server/Server.h"
#include "tests/TestPaths.h"

#include "shared/Common/CharConvert.h"
#include "shared/Common/QuillmarConfig.h"
#include "shared/Net/BaseSocket.h"
#include "shared/Net/ListenerTypes.h"
#include "XmlSerializers/Listeners/XMLInterfaceSerializer2.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>

namespace inprocessftp {

// The account; its plain password is hashed when the server reads the file.
inline void writeNativeUser(const std::filesystem::path& dataFolder, const std::string& user,
                            const std::string& password, const std::filesystem::path& home)
{
	std::ofstream(dataFolder / "users_8.0.xml")
	    << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
	       "<quillmar xmlns=\"http://schemas.quillmar.net/common\"><profiles version=\"2\">"
	       "<user name=\""
	    << user << "\"><password type=\"plain\" value=\"" << password
	    << "\" noExpire=\"true\"/><oldPasswords/>"
	       "<isSimpleDirectoryMode value=\"true\" priority=\"user\"/>"
	       "<rootList><root><name>home</name><path>"
	    << home.string()
	    << "</path><permissions listFiles=\"true\" listDirs=\"true\" download=\"true\" upload=\"true\""
	       " renameFiles=\"true\" renameDirs=\"true\" deleteFiles=\"true\" deleteDirs=\"true\""
	       " createDirectory=\"true\" displayHidden=\"true\"/></root></rootList>"
	       "</user></profiles></quillmar>\n";
}

// An address without a listener would get the default listeners on the
// well-known ports, so every address gets one on the port.
inline void writeFtpListeners(const std::filesystem::path& dataFolder, std::uint16_t port)
{
	const CQuillmarConfig defaults;
	std::set<CIPAddress> addresses;
	CBaseSocket::DiscoverInterfaces(addresses, L"", defaults.getBool(L"interface.autoDetectIPv6"),
	                                defaults.getBool(L"interface.detectLocal"), {});
	CXMLInterfaceSerializer2::Listeners listeners;
	for (const CIPAddress& address : addresses) {
		CInterface listener;
		listener.listenerType = LISTENER_FTP;
		listener.ipAddress = address.toString();
		listener.options.port = port;
		listeners.push_back(listener);
	}
	CXMLInterfaceSerializer2 serializer(listeners);
	std::wstring error;
	ASSERT_TRUE(serializer.save((dataFolder / "listeners_7.0.xml").wstring(), error)) << convert::WideToUtf8(error);
}

// Initializes and starts the server on the data folder with its passive
// ports in the range; the folders and files it needs are made first.
inline void startServer(CServer& server, const std::filesystem::path& appFolder,
                        const std::filesystem::path& dataFolder, std::uint16_t firstPassive,
                        std::uint16_t lastPassive)
{
	std::filesystem::create_directories(appFolder / "data" / "crypto");
	std::filesystem::create_directories(dataFolder);
	if (!std::filesystem::exists(appFolder / "data" / "crypto" / "dhx2048.pem"))
		std::filesystem::copy_file(testpaths::sourceDir() / "data" / "crypto" / "dhx2048.pem",
		                           appFolder / "data" / "crypto" / "dhx2048.pem");
	const auto [initialized, loaded] = server.initialize(appFolder.wstring(), dataFolder.wstring(), nullptr);
	ASSERT_TRUE(initialized);
	ASSERT_TRUE(loaded.has_value());
	CQuillmarConfig configuration = *loaded;
	configuration.setUInt(L"interface.ftp.passive.startPort", firstPassive);
	configuration.setUInt(L"interface.ftp.passive.nextPort", firstPassive);
	configuration.setUInt(L"interface.ftp.passive.endPort", lastPassive);
	ASSERT_TRUE(server.setConfiguration(configuration));
	ASSERT_TRUE(server.startServer());
}

} // namespace inprocessftp
