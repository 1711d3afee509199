#pragma once
// One socket descriptor and the operations every socket object of the
// server shares: creation with binding, listening, accepting, connecting by
// address or host name, plain receive and send, a send-everything loop that
// a cancel event stops, and the address accessors of the sessions. Two
// machine-wide lookups live here too: the host name and the set of local
// addresses.
//
// Failures are reported by the return value, with errno describing the
// failing call, and logged on the "socket" logger; nothing throws. A socket
// object is used by one thread at a time and holds no lock.

#include "shared/Net/ConnectionEndpoint.h"
#include "shared/Net/IPAddress.h"

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <set>
#include <sys/socket.h>
#include <string>

namespace Concurrency {
class event;
}
class IWaitInterrupt;

using SOCKET = int;
inline constexpr SOCKET INVALID_SOCKET = -1;
inline constexpr int SOCKET_ERROR = -1;

// connect on s without blocking beyond the deadline, or beyond terminate
// being set when one is given; leaves s in blocking mode. 0 on success,
// else the errno of the failure (ETIMEDOUT, ECANCELED on terminate).
int connectWithDeadline(SOCKET s, const sockaddr* address, socklen_t length,
	std::chrono::steady_clock::time_point deadline, Concurrency::event* terminate = nullptr);

// Sends every write at once instead of holding small ones back until the
// peer acknowledges the last (Nagle): a reply that follows another reply
// would otherwise wait for the peer's delayed acknowledgement. Every
// connection the server accepts or makes gets it. False when the option
// cannot be set (not a TCP socket).
bool setNoDelay(SOCKET s);

// Which of the machine's names DiscoverHostname gives.
enum COMPUTER_NAME_FORMAT
{
	ComputerNameNetBIOS,              // the host name up to its first dot
	ComputerNameDnsHostname,          // the same
	ComputerNameDnsDomain,            // the domain part of the fully qualified name
	ComputerNameDnsFullyQualified,    // the canonical name the resolver gives
	ComputerNamePhysicalNetBIOS,
	ComputerNamePhysicalDnsHostname,
	ComputerNamePhysicalDnsDomain,
	ComputerNamePhysicalDnsFullyQualified,
};

class CBaseSocket
{
public:
	CBaseSocket() = default;
	CBaseSocket(CBaseSocket&& other) noexcept;
	// Closes this object's own socket first.
	CBaseSocket& operator=(CBaseSocket&& other) noexcept;
	CBaseSocket(const CBaseSocket&) = delete;
	CBaseSocket& operator=(const CBaseSocket&) = delete;

	// Releases nothing: the classes below close their socket when destroyed.
	virtual ~CBaseSocket() = default;

	// Takes ownership of s (closing the held socket first) and marks the
	// object connected. An invalid s changes nothing and gives 0; else 1.
	virtual int Attach(SOCKET s);
	// Gives the descriptor away without closing it.
	virtual SOCKET Detach();
	// Closes the held socket, if any; false only when close failed.
	virtual bool Close();

	// Creates a bound, blocking socket for the endpoint (no address for an
	// empty endpoint address: every local address). 1 on success, 0 on
	// failure. exclusive and reuse both allow the address to be bound again
	// while old connections on it linger (SO_REUSEADDR); neither lets a
	// second socket listen on an address that is in use.
	virtual int CreateSocket(const CConnectionEndpoint& endpoint, bool exclusive, bool reuse);
	virtual int CreateSocket(unsigned port, const wchar_t* address, int family, int socketType, int protocol,
		bool exclusive, bool reuse);

	// Connects the socket made by CreateSocket to an address. 1 or 0; on
	// failure the socket is closed and errno is that of the failing call.
	virtual int Connect(const wchar_t* address, unsigned port);
	// Closes what the object holds, resolves the host and connects to the
	// first of its addresses that answers within 30 seconds in all.
	virtual int ConnectByName(const std::wstring& host, unsigned port);

	// recv / send with the length narrowed to 32 bits (a WARN line when it
	// does not fit); the call's result unchanged (SOCKET_ERROR on failure).
	// Sends never raise SIGPIPE.
	virtual int Receive(char* buffer, std::size_t length);
	virtual int Send(const char* data, std::size_t length);

	// Starts listening; false with errno EISCONN on a connected object.
	bool Listen(int backlog = kListenBacklog);
	// accept without the peer address; INVALID_SOCKET on failure.
	SOCKET Accept();
	// accept and hand the new socket to target.Attach; its result, 0 on failure.
	int Accept(CBaseSocket& target);

	// Sends every byte, waiting in 500 ms slices for the socket to become
	// writable; false when a wait or a send fails, when `cancel` is set
	// while the peer does not read, or when the interrupt (if any) stops the
	// send (errno ECANCELED).
	bool waitForWritable(const char* data, std::size_t length, Concurrency::event& cancel,
		IWaitInterrupt* interrupt = nullptr);
	// The first `count` characters of text in UTF-8 through waitForWritable.
	bool sendText(const wchar_t* text, int count, Concurrency::event& cancel);

	bool getLocalAddress(CIPAddress& address) const;
	bool getLocalAddress(wchar_t* buffer, std::size_t capacity, unsigned& port) const;
	bool getPeerAddress(CIPAddress& address, unsigned& port) const;
	bool getPeerAddress(wchar_t* buffer, std::size_t capacity, unsigned& port) const;
	bool GetSockOpt(int level, int option, void* value, socklen_t* length) const;
	// Sets a 4-byte socket-level option.
	bool SetSockOpt(int option, int value);

	SOCKET getHandle() const { return m_socket; }
	bool isConnected() const { return m_connected != 0; }

	// The machine's host name in the given form.
	static bool DiscoverHostname(std::wstring& name, COMPUTER_NAME_FORMAT format);
	// The same into a caller's buffer of `capacity` characters; false when
	// it does not fit.
	static bool DiscoverHostname(wchar_t* buffer, std::size_t capacity, COMPUTER_NAME_FORMAT format);

	// Adds the addresses of `host` for one family (AF_INET or AF_INET6) to
	// the set: the empty host gives the machine's own (non-loopback)
	// interface addresses, any other name is resolved. 1, or 0 when the
	// lookup fails.
	static int DiscoverInterfaces(std::set<CIPAddress>& addresses, const wchar_t* host, int family);
	// IPv4 and, with withIPv6, IPv6 addresses of host; then the loopback
	// addresses when asked and the extra addresses. 1 when a lookup succeeded.
	static int DiscoverInterfaces(std::set<CIPAddress>& addresses, const wchar_t* host, bool withIPv6,
		bool withLoopback, const std::set<CIPAddress>& extra);

	// Buffer sizes of the connections listeners accept; 0 or less keeps the
	// system default (and its automatic tuning).
	static std::int32_t getReceiveBufferSize() { return s_receiveBufferSize.load(); }
	static std::int32_t getSendBufferSize() { return s_sendBufferSize.load(); }
	static void setReceiveBufferSize(std::int32_t bytes) { s_receiveBufferSize.store(bytes); }
	static void setSendBufferSize(std::int32_t bytes) { s_sendBufferSize.store(bytes); }

	static constexpr int kListenBacklog = 100;
	static constexpr int kDefaultBufferSize = 262144;
	static constexpr int kWritableSliceMs = 500;
	static constexpr int kConnectByNameTimeoutMs = 30000;

protected:
	// Whether the socket is known to be in non-blocking mode, so that a send
	// may be tried before waiting for room; false when it is not known.
	virtual bool isNonBlocking() const { return false; }

	enum class WaitResult
	{
		Ready, // the socket reported the events
		Again, // a slice passed (or a signal came) without them
		Stop,  // the wait failed, `cancel` is set or the interrupt stopped it
	};
	// One slice of waiting for the events on the socket, waking also on the
	// interrupt's descriptor.
	WaitResult waitForSocket(short events, Concurrency::event& cancel, IWaitInterrupt* interrupt);

	// The option and bind step of creation: closes the socket and resets the
	// handle on failure. 1 or 0.
	int bind(const sockaddr* address, socklen_t length, bool exclusive, bool reuse);

	SOCKET m_socket = INVALID_SOCKET;
	std::int32_t m_connected = 0; // 1 while an attached or connected socket is held

private:
	static std::atomic<std::int32_t> s_receiveBufferSize;
	static std::atomic<std::int32_t> s_sendBufferSize;
};
