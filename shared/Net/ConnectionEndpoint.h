#pragma once
// An address request for one socket: host or address text, port and the
// socket parameters the address lookup is asked for (FTP data connections,
// listener endpoints, HTTP peer lists).

#include <sys/socket.h>
#include <netinet/in.h>

#include <cstdint>
#include <string>
#include <utility>

struct CConnectionEndpoint
{
	std::wstring address;               // host or address text; empty for every local address
	std::int32_t port = 0;
	std::int32_t family = AF_UNSPEC;    // AF_UNSPEC (0) or AF_INET (2)
	std::int32_t socketType = SOCK_STREAM;
	std::int32_t protocol = IPPROTO_TCP;

	CConnectionEndpoint() = default;

	// An IPv4 stream endpoint over TCP.
	CConnectionEndpoint(std::wstring addressText, std::int32_t portNumber)
		: address(std::move(addressText)), port(portNumber), family(AF_INET)
	{
	}

	// Stores the four values; the family becomes unspecified so the lookup
	// decides it.
	void init(std::wstring addressText, std::int32_t portNumber, std::int32_t type, std::int32_t proto)
	{
		address = std::move(addressText);
		port = portNumber;
		family = AF_UNSPEC;
		socketType = type;
		protocol = proto;
	}
};
