#pragma once
// A listener definition: the protocol, the id the server gave it, the
// address it binds and its options. The server's listener list, the
// listeners file and every listener operation carry it by value.

#include "shared/Net/InterfaceOpts.h"

#include <cstdint>
#include <string>

class CInterface
{
public:
	std::uint32_t listenerType = 0; // one bit of ListenerType (shared/Net/ListenerTypes.h)
	std::int32_t id = -1;           // negative until the server assigns one
	std::wstring ipAddress;         // the bound address as text, compared exactly
	CInterfaceOpts options;

	bool operator==(const CInterface&) const = default;
};
