#include "shared/Net/ListenerTypes.h"

#include "shared/Common/StringUtil.h"

#include <array>
#include <string_view>

namespace {

struct ListenerTypeInfo
{
	std::uint32_t type;
	std::wstring_view shortName;
	std::wstring_view enumeratorName;
	std::wstring_view adviceName;        // as the chosen type
	std::wstring_view otherAdviceName;   // as the protocol a port belongs to
	std::wstring_view description;
};

constexpr std::array<ListenerTypeInfo, 8> kListenerTypes = {{
	{LISTENER_FTP, L"FTP", L"FTP", L"FTP", L"FTP",
	 L"FTP supports both FTP with explicit SSL/TLS encryption (FTPES), as well as plain FTP."},
	{LISTENER_FTPS, L"FTPS", L"FTPS", L"implicit FTPS", L"implicit FTPS",
	 L"FTP over SSL/TLS (FTPS) secures the connection using SSL or TLS encryption, before any user or file data is "
	 L"exchanged."},
	{LISTENER_SFTP, L"SFTP", L"SFTP", L"SSH SFTP", L"SSH SFTP",
	 L"SFTP is a file transfer protocol that provides secure encryption and integrity checking using the SSH2 "
	 L"protocol. Also allows SCP access over SSH2."},
	{LISTENER_HTTP, L"HTTP", L"HTTP", L"HTTP", L"HTTP",
	 L"An HTTP listener provides an unencrypted endpoint that allows users the ability to connect to the server with "
	 L"a desktop or mobile web browser to perform file operations. Can also be configured to redirect to an HTTPS "
	 L"listener."},
	{LISTENER_HTTPS, L"HTTPS", L"HTTPS", L"HTTPS", L"HTTPS",
	 L"An HTTPS listener provides a secure endpoint that allows users the ability to connect to the server with a "
	 L"desktop or mobile web browser to perform file operations."},
	{LISTENER_HTTP_ADMIN, L"HTTP Admin", L"HTTP_ADMIN", L"HTTP", L"HTTP",
	 L"An HTTP administration listener provides an unencrypted endpoint for administrators to connect to the server "
	 L"over HTTP. Can also be configured to redirect to an HTTPS admin listener."},
	{LISTENER_HTTPS_ADMIN, L"HTTPS Admin", L"HTTPS_ADMIN", L"HTTPS", L"HTTPS",
	 L"An HTTPS administration listener provides a secure endpoint for administrators to connect to the server over "
	 L"secure HTTPS."},
	{LISTENER_TFTP, L"TFTP", L"TFTP", L"TFTP", L"Trivial File Transfer Protocol (TFTP)",
	 L"A nonfunctional implementation of TFTP that is currently only available in DEBUG mode."},
}};

const ListenerTypeInfo* findType(std::uint32_t type) {
	for (const ListenerTypeInfo& info : kListenerTypes)
		if (info.type == type)
			return &info;
	return nullptr;
}

// The other protocols whose default port a listener of a type is warned
// about, in the order they are compared. Never the type's own port, never
// the administration ports, and an administration type is not compared with
// the web-client type of its own scheme.
struct PortAdviceRule
{
	std::uint32_t types; // the chosen types the rule applies to
	std::array<std::uint32_t, 5> others;
};

constexpr std::array<PortAdviceRule, 6> kPortAdviceRules = {{
	{LISTENER_FTP, {LISTENER_SFTP, LISTENER_TFTP, LISTENER_HTTP, LISTENER_HTTPS, LISTENER_FTPS}},
	{LISTENER_FTPS, {LISTENER_FTP, LISTENER_SFTP, LISTENER_HTTP, LISTENER_HTTPS, LISTENER_TFTP}},
	{LISTENER_SFTP, {LISTENER_FTP, LISTENER_FTPS, LISTENER_HTTP, LISTENER_HTTPS, LISTENER_TFTP}},
	{LISTENER_HTTP | LISTENER_HTTP_ADMIN, {LISTENER_FTP, LISTENER_FTPS, LISTENER_SFTP, LISTENER_HTTPS, LISTENER_TFTP}},
	{LISTENER_HTTPS | LISTENER_HTTPS_ADMIN, {LISTENER_FTP, LISTENER_FTPS, LISTENER_SFTP, LISTENER_HTTP, LISTENER_TFTP}},
	{LISTENER_TFTP, {LISTENER_FTP, LISTENER_FTPS, LISTENER_SFTP, LISTENER_HTTP, LISTENER_HTTPS}},
}};

} // namespace

std::wstring getListenerTypeName(std::uint32_t type) {
	const ListenerTypeInfo* info = findType(type);
	return info != nullptr ? std::wstring(info->shortName) : L"UNKNOWN";
}

std::uint32_t getListenerTypeFromName(const std::wstring& name) {
	for (const ListenerTypeInfo& info : kListenerTypes)
		if (equalsIgnoreCase(name, info.shortName))
			return info.type;
	if (equalsIgnoreCase(name, L"SSH SFTP") || equalsIgnoreCase(name, L"SSH/SFTP"))
		return LISTENER_SFTP;
	return 0;
}

std::wstring getListenerTypeNames(std::uint32_t mask) {
	std::wstring names;
	for (const ListenerTypeInfo& info : kListenerTypes) {
		if ((mask & info.type) == 0)
			continue;
		if (!names.empty())
			names += L',';
		names += info.enumeratorName;
	}
	return names;
}

std::wstring getListenerTypeDescription(std::uint32_t type) {
	const ListenerTypeInfo* info = findType(type);
	return info != nullptr ? std::wstring(info->description) : L"Unknown protocol selection";
}

int getListenerPortAdvice(std::uint32_t type, std::uint32_t port, std::wstring& advice) {
	const ListenerTypeInfo* chosen = findType(type);
	if (chosen == nullptr)
		return 1;
	for (const PortAdviceRule& rule : kPortAdviceRules) {
		if ((rule.types & type) == 0)
			continue;
		for (std::uint32_t other : rule.others) {
			if (getListenerDefaultPort(other) != port)
				continue;
			const std::wstring_view otherName = findType(other)->otherAdviceName;
			advice = L"You have selected an ";
			advice += chosen->adviceName;
			advice += L" listener but the port you have chosen, " + std::to_wstring(port) +
			          L", is the default port for ";
			advice += otherName;
			advice += L".  You will not be able to establish an ";
			advice += otherName;
			advice += L" connection on this port.";
			return 0;
		}
	}
	return 1;
}

CConnectionEndpoint getListenerEndpointKind(std::uint32_t type, const std::wstring& host, std::int32_t port) {
	CConnectionEndpoint endpoint;
	if (type == LISTENER_TFTP)
		endpoint.init(host, port, SOCK_DGRAM, IPPROTO_UDP);
	else
		endpoint.init(host, port, SOCK_STREAM, IPPROTO_TCP);
	return endpoint;
}
