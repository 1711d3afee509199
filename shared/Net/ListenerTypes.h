#pragma once
// The protocol type of a listener, one bit per type, and what the listener
// pages, serializers and reports turn it into: default port, names,
// description, the advice for a port that belongs to another protocol, and
// the address request of the listening socket.
//
// The default port itself lives with the configuration defaults
// (shared/Common/ListenerDefaultPort.h), which the listener defaults use too.

#include "shared/Common/ListenerDefaultPort.h"
#include "shared/Net/ConnectionEndpoint.h"

#include <cstdint>
#include <string>

enum ListenerType : std::uint32_t
{
	LISTENER_FTP = 1,          // plain FTP or explicit TLS
	LISTENER_FTPS = 2,         // implicit TLS
	LISTENER_SFTP = 4,         // SSH: SFTP and SCP
	LISTENER_HTTP = 8,         // web client
	LISTENER_HTTPS = 16,       // web client over TLS
	LISTENER_HTTP_ADMIN = 32,  // web administration
	LISTENER_HTTPS_ADMIN = 64, // web administration over TLS
	LISTENER_TFTP = 128,
};

// Short name ("FTP", "HTTPS Admin", ...); "UNKNOWN" for any other value.
std::wstring getListenerTypeName(std::uint32_t type);

// The type bit of a short name or one of the SFTP spellings ("SSH SFTP",
// "SSH/SFTP"), whole name compared without regard to case; 0 when none.
std::uint32_t getListenerTypeFromName(const std::wstring& name);

// The enumerator names ("FTP", "HTTPS_ADMIN", ...) of the set bits of a
// mask, lowest bit first, joined by ","; empty for 0.
std::wstring getListenerTypeNames(std::uint32_t mask);

// The description shown beside a type; "Unknown protocol selection" for
// any other value.
std::wstring getListenerTypeDescription(std::uint32_t type);

// When `port` is the default port of another protocol, writes the advice
// into `advice` and returns 0; otherwise returns 1 and leaves `advice` as it
// was (also for an unknown type).
int getListenerPortAdvice(std::uint32_t type, std::uint32_t port, std::wstring& advice);

// The address request of a listening socket: unspecified family, datagram
// over UDP for TFTP, stream over TCP for every other type.
CConnectionEndpoint getListenerEndpointKind(std::uint32_t type, const std::wstring& host, std::int32_t port);
