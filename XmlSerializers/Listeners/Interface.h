#pragma once
// A listener definition: the protocol, the id the server gave it, the
// address it binds and its options. The server's listener list
// (CInterfaces), the listeners file and every listener operation carry it by
// value.

#include <cstdint>
#include <string>

// The options of a listener that the listener list and the server's
// listener operations look at.
class CInterfaceOpts
{
public:
	// Bits of the flag word.
	static constexpr std::uint32_t kRequiresSecureControl = 0x2;
	static constexpr std::uint32_t kRequiresSecureData = 0x4;
	static constexpr std::uint32_t kRedirectToHttps = 0x80;
	static constexpr std::uint32_t kHidden = 0x20000;             // an internal listener
	static constexpr std::uint32_t kRequiresSessionReuse = 0x1000000;
	static constexpr std::uint32_t kDefaultFlags = 0x8438;

	// Passive modes. Auto follows the server's detected WAN address.
	static constexpr std::int32_t kPassiveAuto = 0;
	static constexpr std::int32_t kPassiveDirectIp = 1;
	static constexpr std::int32_t kPassiveDns = 2;

	std::uint32_t port = 0;           // the listening port
	std::wstring passiveAddress;      // announced for passive-mode data connections
	std::int32_t passiveMode = kPassiveAuto;
	std::int32_t isActive = 1;        // 1 when the listener is switched on
	std::uint32_t flags = kDefaultFlags;

	bool isHidden() const { return (flags & kHidden) != 0; }
	void setHidden(bool hidden) { flags = hidden ? (flags | kHidden) : (flags & ~kHidden); }

	bool operator==(const CInterfaceOpts&) const = default;
};

class CInterface
{
public:
	std::uint32_t listenerType = 0;   // one bit of ListenerType (shared/Net/ListenerTypes.h)
	std::int32_t id = -1;             // negative until the server assigns one
	std::wstring ipAddress;           // the bound address as text, compared exactly
	CInterfaceOpts options;

	bool operator==(const CInterface&) const = default;
};
