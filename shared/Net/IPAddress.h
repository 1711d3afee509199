#pragma once
// The one value type for an IPv4 or IPv6 address: sockets report peers and
// local interfaces in it, and admission, the IP access lists and the abuse
// monitor carry it.
//
// The address is kept as the text it was given (trimmed, without an IPv6
// zone suffix) and interpreted on demand. An IPv4-mapped IPv6 address
// (::ffff:a.b.c.d) is stored as its dotted IPv4 text, so a client reaching a
// dual-stack socket is the same address as over IPv4, in every list and
// every comparison.
//
// Comparison is by value: two addresses are equal when they have the same
// family and the same bytes (::1 and 0:0::1 are one address). Ordering is
// by family first (IPv4 below IPv6), then numerically; text that is not an
// address orders below every address, by its text. A standard ordered set
// of addresses therefore holds each address once.
//
//   CIPAddress peer(L"::ffff:10.0.0.1");   // stored as 10.0.0.1
//   if (peer.isPrivate()) ...

#include "shared/Security/openssl_unique_ptr.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>

class CIPAddress
{
public:
	// Owner of a big number made by toBigNum.
	using BigNumPtr = openssl_unique_ptr<BIGNUM>;

	CIPAddress() = default;
	explicit CIPAddress(const wchar_t* text) { setAddress(text); }
	explicit CIPAddress(const char* text) { setAddress(text); }
	explicit CIPAddress(const std::wstring& text) { setAddress(text); }
	explicit CIPAddress(std::wstring&& text) { setAddress(std::move(text)); }
	explicit CIPAddress(const std::string& text) { setAddress(text); }

	// Each setter trims space, tab, CR and LF at both ends, cuts the text at
	// the first '%', turns an IPv4-mapped address into its IPv4 text and
	// returns whether the result is a valid address.
	//
	// Wide C string: invalid text is kept (as normalised); null changes
	// nothing. Every other form clears the address on invalid text (a null
	// narrow C string too). Narrow text is decoded as UTF-8.
	bool setAddress(const wchar_t* text);
	bool setAddress(const char* text);
	bool setAddress(const std::string& text);
	bool setAddress(std::string&& text);
	bool setAddress(const std::wstring& text);
	bool setAddress(std::wstring&& text);

	// The dotted text of a 32-bit number in host order (top byte first).
	void setFromNumber(std::uint32_t number);
	// "a.b.c.d", each value masked to its low 8 bits.
	void setFromOctets(unsigned a, unsigned b, unsigned c, unsigned d);

	// The text, or "0.0.0.0" when there is no address.
	std::wstring toString() const;
	// The text in the ANSI code page, or "0.0.0.0" when there is no address.
	std::string toNarrowString() const;
	// The text into a caller's buffer of `capacity` characters, truncated to
	// fit and always terminated (nothing is written when capacity is 0).
	void copyTo(wchar_t* buffer, std::size_t capacity) const;
	// toNarrowString into a caller's buffer, truncated to fit and terminated.
	void copyToNarrow(char* buffer, std::size_t capacity) const;

	// The dotted IPv4 text as a number in host order (first octet in the top
	// byte); 0 when the text does not have four dot-separated parts or a
	// part before the last dot is longer than three characters.
	std::uint32_t toIPv4Number() const;
	// The address as a number owned by the caller: the 16 bytes of an IPv6
	// address, the 32-bit value of an IPv4 address; zero for text that is
	// not an address. Null only when the library cannot allocate.
	BigNumPtr toBigNum() const;

	bool isValid() const;
	// The text contains a colon.
	bool isIPv6() const;
	bool isEmpty() const { return m_text.empty(); }
	// The text is exactly "0.0.0.0" (a listener bound to every address).
	bool isUnspecified() const;
	// IPv4 127.x.x.x, or exactly the IPv6 loopback address.
	bool isLoopback() const;
	// IPv4: 10/8, 127/8, 169.254/16, 172.16/12, 192.168/16. IPv6: every
	// address whose first four bits are 0000 or 1111 (unspecified, loopback,
	// unique-local, link- and site-local, multicast).
	bool isPrivate() const;

	bool operator==(const CIPAddress& other) const;
	bool operator!=(const CIPAddress& other) const { return !(*this == other); }
	bool operator<(const CIPAddress& other) const;
	bool operator>(const CIPAddress& other) const { return other < *this; }
	bool operator<=(const CIPAddress& other) const { return !(other < *this); }
	bool operator>=(const CIPAddress& other) const { return !(*this < other); }

	// Against a 32-bit IPv4 number: toIPv4Number compared unsigned.
	bool operator<(std::uint32_t number) const { return toIPv4Number() < number; }
	bool operator>(std::uint32_t number) const { return toIPv4Number() > number; }
	bool operator<=(std::uint32_t number) const { return toIPv4Number() <= number; }
	bool operator>=(std::uint32_t number) const { return toIPv4Number() >= number; }

	// --- 32-bit IPv4 numbers (host order, first octet in the top byte)

	static std::uint32_t numberFromOctets(unsigned a, unsigned b, unsigned c, unsigned d);
	static unsigned octet1(std::uint32_t number) { return (number >> 24) & 0xFF; }
	static unsigned octet2(std::uint32_t number) { return (number >> 16) & 0xFF; }
	static unsigned octet3(std::uint32_t number) { return (number >> 8) & 0xFF; }
	static unsigned octet4(std::uint32_t number) { return number & 0xFF; }
	static std::wstring numberToString(std::uint32_t number);
	static std::string numberToNarrowString(std::uint32_t number);
	// "a.b.c.d" into a caller's buffer, truncated to fit and terminated.
	static void formatNumber(wchar_t* buffer, std::size_t capacity, std::uint32_t number);
	static void formatNumberNarrow(char* buffer, std::size_t capacity, std::uint32_t number);
	// toIPv4Number of a C string; 0 for null.
	static std::uint32_t textToIPv4Number(const wchar_t* text);
	static bool isPrivateNumber(std::uint32_t number);
	// A dotted-quad IPv4 address; null is not.
	static bool isValidIPv4(const wchar_t* text);

private:
	// The parsed value of the text: family 4 (bytes 0..3), 6 (bytes 0..15)
	// or 0 when the text is not an address.
	struct Parsed
	{
		int family = 0;
		std::array<std::uint8_t, 16> bytes{};
	};

	static Parsed parse(const std::wstring& text);
	// Trims, cuts at '%' and rewrites an IPv4-mapped address; returns validity.
	bool normalise();

	std::wstring m_text;
};
