#include "shared/Net/ListenerTypes.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

TEST(ListenerTypesTest, NamesAndPortsOfEveryType) {
	struct Case { std::uint32_t type; const wchar_t* name; std::uint16_t port; };
	const std::vector<Case> cases = {
		{1, L"FTP", 21}, {2, L"FTPS", 990}, {4, L"SFTP", 22}, {8, L"HTTP", 80}, {16, L"HTTPS", 443},
		{32, L"HTTP Admin", 8080}, {64, L"HTTPS Admin", 8443}, {128, L"TFTP", 69},
		{0, L"UNKNOWN", 0}, {3, L"UNKNOWN", 0}, {256, L"UNKNOWN", 0}};
	for (const Case& c : cases) {
		EXPECT_EQ(getListenerTypeName(c.type), c.name) << c.type;
		EXPECT_EQ(getListenerDefaultPort(c.type), c.port) << c.type;
		if (c.port != 0) {
			EXPECT_EQ(getListenerTypeFromName(c.name), c.type) << c.type;
		}
		EXPECT_FALSE(getListenerTypeDescription(c.type).empty());
	}
	EXPECT_EQ(getListenerTypeDescription(1),
	          L"FTP supports both FTP with explicit SSL/TLS encryption (FTPES), as well as plain FTP.");
	EXPECT_EQ(getListenerTypeDescription(128),
	          L"A nonfunctional implementation of TFTP that is currently only available in DEBUG mode.");
	EXPECT_EQ(getListenerTypeDescription(5), L"Unknown protocol selection");
}

TEST(ListenerTypesTest, TypeFromName) {
	struct Case { const wchar_t* name; std::uint32_t type; };
	const std::vector<Case> cases = {
		{L"https admin", 64}, {L"ssh/sftp", 4}, {L"SSH SFTP", 4}, {L"sftp", 4}, {L"http", 8}, {L"Https", 16},
		{L"ftps", 2}, {L"tftp", 128}, {L"FTP ", 0}, {L"", 0}, {L"HTTP_ADMIN", 0}, {L"SSH", 0}};
	for (const Case& c : cases)
		EXPECT_EQ(getListenerTypeFromName(c.name), c.type) << std::string(c.name, c.name + wcslen(c.name));
}

TEST(ListenerTypesTest, NamesOfAMask) {
	EXPECT_EQ(getListenerTypeNames(1 + 4 + 64), L"FTP,SFTP,HTTPS_ADMIN");
	EXPECT_EQ(getListenerTypeNames(0), L"");
	EXPECT_EQ(getListenerTypeNames(0xFF), L"FTP,FTPS,SFTP,HTTP,HTTPS,HTTP_ADMIN,HTTPS_ADMIN,TFTP");
	EXPECT_EQ(getListenerTypeNames(32 | 0x100), L"HTTP_ADMIN");
}

TEST(ListenerTypesTest, PortAdvice) {
	std::wstring advice = L"untouched";
	EXPECT_EQ(getListenerPortAdvice(LISTENER_FTP, 22, advice), 0);
	EXPECT_EQ(advice, L"You have selected an FTP listener but the port you have chosen, 22, is the default port for "
	                  L"SSH SFTP.  You will not be able to establish an SSH SFTP connection on this port.");
	EXPECT_EQ(getListenerPortAdvice(LISTENER_HTTPS, 69, advice), 0);
	EXPECT_EQ(advice, L"You have selected an HTTPS listener but the port you have chosen, 69, is the default port for "
	                  L"Trivial File Transfer Protocol (TFTP).  You will not be able to establish an Trivial File "
	                  L"Transfer Protocol (TFTP) connection on this port.");
	EXPECT_EQ(getListenerPortAdvice(LISTENER_SFTP, 990, advice), 0);
	EXPECT_NE(advice.find(L"an SSH SFTP listener"), std::wstring::npos);
	EXPECT_NE(advice.find(L"default port for implicit FTPS."), std::wstring::npos);
	EXPECT_EQ(getListenerPortAdvice(LISTENER_HTTPS_ADMIN, 21, advice), 0);
	EXPECT_NE(advice.find(L"an HTTPS listener"), std::wstring::npos);

	// No advice: own port, the web-client port of an admin type's own
	// scheme, the admin ports, unknown types.
	struct Case { std::uint32_t type; std::uint32_t port; };
	const std::vector<Case> quiet = {
		{LISTENER_HTTP_ADMIN, 80}, {LISTENER_HTTPS_ADMIN, 443}, {LISTENER_FTP, 8443}, {LISTENER_HTTP, 8080},
		{LISTENER_FTP, 21}, {LISTENER_TFTP, 69}, {LISTENER_FTP, 2121}, {0, 22}, {3, 22}};
	for (const Case& c : quiet) {
		advice = L"untouched";
		EXPECT_EQ(getListenerPortAdvice(c.type, c.port, advice), 1) << c.type << " " << c.port;
		EXPECT_EQ(advice, L"untouched");
	}
}

TEST(ListenerTypesTest, EndpointKind) {
	const CConnectionEndpoint tftp = getListenerEndpointKind(LISTENER_TFTP, L"127.0.0.1", 6969);
	EXPECT_EQ(tftp.address, L"127.0.0.1");
	EXPECT_EQ(tftp.port, 6969);
	EXPECT_EQ(tftp.family, 0);
	EXPECT_EQ(tftp.socketType, 2);
	EXPECT_EQ(tftp.protocol, 17);
	const CConnectionEndpoint ftp = getListenerEndpointKind(LISTENER_FTP, L"", 21);
	EXPECT_EQ(ftp.family, 0);
	EXPECT_EQ(ftp.socketType, 1);
	EXPECT_EQ(ftp.protocol, 6);
	const CConnectionEndpoint ipv4(L"10.0.0.1", 20);
	EXPECT_EQ(ipv4.family, 2);
	EXPECT_EQ(ipv4.socketType, 1);
	EXPECT_EQ(ipv4.protocol, 6);
}

} // namespace
