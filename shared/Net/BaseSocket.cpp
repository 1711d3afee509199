#include "shared/Net/BaseSocket.h"

#include "platform/Concurrency.h"
#include "shared/Common/CharConvert.h"
#include "shared/Common/Loggers.h"
#include "shared/Common/xlogger.h"
#include "shared/Net/AddrInfo.h"
#include "shared/Net/SocketError.h"
#include "shared/Net/WaitInterrupt.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <memory>
#include <vector>

std::atomic<std::int32_t> CBaseSocket::s_receiveBufferSize{CBaseSocket::kDefaultBufferSize};
std::atomic<std::int32_t> CBaseSocket::s_sendBufferSize{CBaseSocket::kDefaultBufferSize};

namespace {

// Numeric host text of a socket address (never a reverse lookup).
constexpr std::size_t kHostTextCapacity = 256;

// Bytes handed to one send after the socket reported room: a blocking send
// of a larger block could wait for the peer beyond the cancel check.
constexpr std::size_t kSendSlice = 16384;

bool numericHost(const sockaddr* address, socklen_t length, std::wstring& host) {
	char text[kHostTextCapacity] = {};
	if (::getnameinfo(address, length, text, sizeof text, nullptr, 0, NI_NUMERICHOST) != 0)
		return false;
	host = convert::Utf8ToWide(text);
	return true;
}

unsigned portOf(const sockaddr_storage& address) {
	if (address.ss_family == AF_INET)
		return ntohs(reinterpret_cast<const sockaddr_in&>(address).sin_port);
	if (address.ss_family == AF_INET6)
		return ntohs(reinterpret_cast<const sockaddr_in6&>(address).sin6_port);
	return 0;
}

// Text and port of the local (getsockname) or peer (getpeername) address.
bool socketAddress(SOCKET s, bool peer, std::wstring& host, unsigned& port) {
	sockaddr_storage address{};
	socklen_t length = sizeof address;
	const int result = peer ? ::getpeername(s, reinterpret_cast<sockaddr*>(&address), &length)
	                        : ::getsockname(s, reinterpret_cast<sockaddr*>(&address), &length);
	if (result != 0 || !numericHost(reinterpret_cast<const sockaddr*>(&address), length, host))
		return false;
	port = portOf(address);
	return true;
}

void copyToBuffer(const std::wstring& text, wchar_t* buffer, std::size_t capacity) {
	if (buffer == nullptr || capacity == 0)
		return;
	const std::size_t count = std::min(text.size(), capacity - 1);
	std::copy_n(text.data(), count, buffer);
	buffer[count] = L'\0';
}

bool setBlockingMode(SOCKET s, bool blocking) {
	const int flags = ::fcntl(s, F_GETFL);
	if (flags < 0)
		return false;
	const int wanted = blocking ? (flags & ~O_NONBLOCK) : (flags | O_NONBLOCK);
	return wanted == flags || ::fcntl(s, F_SETFL, wanted) == 0;
}

// Closes s keeping errno as the caller's failing call left it.
void closeKeepingErrno(SOCKET s) {
	const int saved = errno;
	::close(s);
	errno = saved;
}

bool isSet(Concurrency::event& event) { return event.wait(0) == 0; }

// Waits until a non-blocking connect on s finishes, the deadline passes or
// terminate (when given) is set, which is looked at every wait slice; 0 on
// success, else the errno of the failure (ETIMEDOUT at the deadline,
// ECANCELED on terminate).
int finishConnect(SOCKET s, std::chrono::steady_clock::time_point deadline, Concurrency::event* terminate) {
	constexpr long long kSliceMs = 1500;
	for (;;) {
		if (terminate != nullptr && isSet(*terminate))
			return ECANCELED;
		const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
		if (left.count() <= 0)
			return ETIMEDOUT;
		pollfd entry{s, POLLOUT, 0};
		const long long wait = terminate != nullptr ? std::min<long long>(left.count(), kSliceMs) : left.count();
		const int ready = ::poll(&entry, 1, static_cast<int>(wait));
		if (ready < 0) {
			if (errno == EINTR)
				continue;
			return errno;
		}
		if (ready == 0)
			continue;
		int error = 0;
		socklen_t length = sizeof error;
		if (::getsockopt(s, SOL_SOCKET, SO_ERROR, &error, &length) != 0)
			return errno;
		return error;
	}
}

} // namespace

int connectWithDeadline(SOCKET s, const sockaddr* address, socklen_t length,
	std::chrono::steady_clock::time_point deadline, Concurrency::event* terminate) {
	if (!setBlockingMode(s, false))
		return errno;
	int error = 0;
	if (::connect(s, address, length) != 0)
		error = errno == EINPROGRESS ? finishConnect(s, deadline, terminate) : errno;
	if (error == 0 && !setBlockingMode(s, true))
		error = errno;
	if (error == 0)
		setNoDelay(s);
	return error;
}

bool setNoDelay(SOCKET s) {
	const int on = 1;
	return ::setsockopt(s, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on) == 0;
}

CBaseSocket::CBaseSocket(CBaseSocket&& other) noexcept
	: m_socket(std::exchange(other.m_socket, INVALID_SOCKET)), m_connected(std::exchange(other.m_connected, 0)) {}

CBaseSocket& CBaseSocket::operator=(CBaseSocket&& other) noexcept {
	if (this != &other) {
		Close();
		m_socket = std::exchange(other.m_socket, INVALID_SOCKET);
		m_connected = std::exchange(other.m_connected, 0);
	}
	return *this;
}

int CBaseSocket::Attach(SOCKET s) {
	if (s == INVALID_SOCKET)
		return 0;
	Close();
	m_socket = s;
	m_connected = 1;
	return 1;
}

SOCKET CBaseSocket::Detach() {
	m_connected = 0;
	return std::exchange(m_socket, INVALID_SOCKET);
}

bool CBaseSocket::Close() {
	bool closed = true;
	if (m_socket != INVALID_SOCKET && ::close(m_socket) != 0) {
		const int error = errno;
		XLOG_DEBUG(loggers::socket(), L"closesocket failed: " << socketErrorText(error));
		closed = false;
	}
	m_socket = INVALID_SOCKET;
	m_connected = 0;
	return closed;
}

int CBaseSocket::CreateSocket(const CConnectionEndpoint& endpoint, bool exclusive, bool reuse) {
	const std::wstring address = endpoint.address;
	return CreateSocket(static_cast<unsigned>(endpoint.port), address.empty() ? nullptr : address.c_str(),
		endpoint.family, endpoint.socketType, endpoint.protocol, exclusive, reuse);
}

int CBaseSocket::CreateSocket(unsigned port, const wchar_t* address, int family, int socketType, int protocol,
	bool exclusive, bool reuse) {
	if (m_socket != INVALID_SOCKET) {
		errno = EISCONN;
		return 0;
	}
	const std::string service = std::to_string(port);
	const std::string node = address != nullptr ? convert::WideToUtf8(address) : std::string();
	const log4cxx::LoggerPtr logger = loggers::socket();

	addrinfo hints{};
	hints.ai_family = family;
	hints.ai_socktype = socketType;
	hints.ai_protocol = protocol;
	AddrInfoPtr first;
	int savedErrno = 0;
	int result = lookupAddresses(node, service, hints, first, &savedErrno);
	if (result != 0) {
		XLOG_DEBUG(logger, L"CreateSocket - getaddrinfo failed: " << lookupErrorText(result, savedErrno));
		return 0;
	}

	// Without an address the first lookup settles the family; the passive
	// lookup then gives that family's wildcard address.
	addrinfo passive{};
	passive.ai_family = first->ai_family;
	passive.ai_socktype = first->ai_socktype;
	passive.ai_protocol = first->ai_protocol;
	passive.ai_flags = AI_PASSIVE;
	first.reset();
	AddrInfoPtr list;
	result = lookupAddresses(node, service, passive, list, &savedErrno);
	if (result != 0) {
		XLOG_DEBUG(logger, L"CreateSocket - 2nd getaddrinfo failed: " << lookupErrorText(result, savedErrno));
		return 0;
	}

	const addrinfo& entry = *list;
	const SOCKET s = ::socket(entry.ai_family, entry.ai_socktype | SOCK_CLOEXEC, entry.ai_protocol);
	if (s == INVALID_SOCKET) {
		const int error = errno;
		XLOG_DEBUG(logger, L"CreateSocket - socket failed: " << socketErrorText(error));
		errno = error;
		return 0;
	}
	m_socket = s;

	// An IPv6 socket serves IPv6 only; IPv4 has listeners of its own.
	if (entry.ai_family == AF_INET6) {
		const int on = 1;
		if (::setsockopt(s, IPPROTO_IPV6, IPV6_V6ONLY, &on, sizeof on) != 0) {
			const int error = errno;
			XLOG_DEBUG(logger, L"CreateSocket - setsockopt IPv6 only failed: " << socketErrorText(error));
			closeKeepingErrno(s);
			m_socket = INVALID_SOCKET;
			return 0;
		}
	}
	// Made without SOCK_NONBLOCK, the socket blocks already.
	if (bind(entry.ai_addr, entry.ai_addrlen, exclusive, reuse) == 0)
		return 0;
	return 1;
}

int CBaseSocket::bind(const sockaddr* address, socklen_t length, bool exclusive, bool reuse) {
	const log4cxx::LoggerPtr logger = loggers::socket();
	const auto fail = [this]() {
		closeKeepingErrno(m_socket);
		m_socket = INVALID_SOCKET;
		return 0;
	};
	const int on = 1;
	if (reuse && ::setsockopt(m_socket, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on) != 0) {
		XLOG_ERROR(logger, L"Bind setsockopt reuse failed: " << socketErrorText(errno));
		return fail();
	}
	// Exclusive use: no other socket may listen on the address (the
	// system's rule anyway), while connections that linger from an earlier
	// listener do not hold the address.
	if (exclusive && ::setsockopt(m_socket, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on) != 0) {
		XLOG_ERROR(logger, L"Bind setsockopt exclusive failed: " << socketErrorText(errno));
		return fail();
	}
	if (::bind(m_socket, address, length) != 0) {
		const int error = errno;
		if (error == EADDRINUSE)
			XLOG_ERROR(logger, L"Bind failed: Another application is already bound to the same address with exclusive access");
		else
			XLOG_ERROR(logger, L"Bind failed: " << socketErrorText(error));
		errno = error;
		return fail();
	}
	return 1;
}

int CBaseSocket::Connect(const wchar_t* address, unsigned port) {
	if (m_connected != 0) {
		errno = EISCONN;
		return 0;
	}
	const log4cxx::LoggerPtr logger = loggers::socket();
	addrinfo hints{};
	hints.ai_family = AF_UNSPEC;
	hints.ai_socktype = SOCK_STREAM;
	hints.ai_protocol = IPPROTO_TCP;
	AddrInfoPtr list;
	int savedErrno = 0;
	const int result = lookupAddresses(address != nullptr ? convert::WideToUtf8(address) : std::string(),
		std::to_string(port), hints, list, &savedErrno);
	if (result != 0) {
		XLOG_DEBUG(logger, L"Connect - getaddrinfo failed: " << lookupErrorText(result, savedErrno));
		Close();
		errno = result == EAI_SYSTEM ? savedErrno : EHOSTUNREACH;
		return 0;
	}
	const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kConnectByNameTimeoutMs);
	const int error = connectWithDeadline(m_socket, list->ai_addr, list->ai_addrlen, deadline);
	if (error != 0) {
		XLOG_DEBUG(logger, L"Connect failed: " << socketErrorText(error));
		Close();
		errno = error;
		return 0;
	}
	m_connected = 1;
	return 1;
}

int CBaseSocket::ConnectByName(const std::wstring& host, unsigned port) {
	const log4cxx::LoggerPtr logger = loggers::socket();
	if (!Close()) {
		XLOG_DEBUG(logger, L"Failed to close existing socket: " << socketErrorText(errno));
		return 0;
	}
	if (port > 65535) {
		XLOG_DEBUG(logger, L"Invalid port range");
		return 0;
	}
	addrinfo hints{};
	hints.ai_family = AF_UNSPEC;
	hints.ai_socktype = SOCK_STREAM;
	hints.ai_protocol = IPPROTO_TCP;
	hints.ai_flags = AI_ADDRCONFIG;
	AddrInfoPtr list;
	int savedErrno = 0;
	const int result = lookupAddresses(convert::WideToUtf8(host), std::to_string(port), hints, list, &savedErrno);
	if (result != 0) {
		XLOG_DEBUG(logger, L"WSAConnectByName failed: " << lookupErrorText(result, savedErrno));
		return 0;
	}

	// Try each address of the host in turn, all within one allowance.
	const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kConnectByNameTimeoutMs);
	int lastError = ETIMEDOUT;
	for (const addrinfo* entry = list.get(); entry != nullptr; entry = entry->ai_next) {
		const SOCKET s = ::socket(entry->ai_family, entry->ai_socktype | SOCK_CLOEXEC, entry->ai_protocol);
		if (s == INVALID_SOCKET) {
			lastError = errno;
			XLOG_DEBUG(logger, L"Socket creation failed: " << socketErrorText(lastError));
			continue;
		}
		lastError = connectWithDeadline(s, entry->ai_addr, entry->ai_addrlen, deadline);
		if (lastError != 0) {
			::close(s);
			if (lastError == ETIMEDOUT)
				break;
			continue;
		}
		if (Attach(s) == 1) {
			XLOG_DEBUG(logger, L"WSAConnectByName succeeded! ");
			return 1;
		}
		XLOG_DEBUG(logger, L"Failed to attach to the socket returned by WSAConnectByName");
		if (m_socket == s)
			Detach();
		::close(s);
		return 0;
	}
	XLOG_DEBUG(logger, L"WSAConnectByName failed: " << socketErrorText(lastError));
	errno = lastError;
	return 0;
}

int CBaseSocket::Receive(char* buffer, std::size_t length) {
	const int count = log4cxx::checked_cast_logger(&loggers::socket, "nBufLen").narrow<int>(length);
	return static_cast<int>(::recv(m_socket, buffer, static_cast<std::size_t>(std::max(count, 0)), 0));
}

int CBaseSocket::Send(const char* data, std::size_t length) {
	const int count = log4cxx::checked_cast_logger(&loggers::socket, "nBufLen").narrow<int>(length);
	return static_cast<int>(::send(m_socket, data, static_cast<std::size_t>(std::max(count, 0)), MSG_NOSIGNAL));
}

bool CBaseSocket::Listen(int backlog) {
	if (m_connected != 0) {
		errno = EISCONN;
		return false;
	}
	(void)backlog; // every listener uses the same backlog
	if (::listen(m_socket, kListenBacklog) != 0) {
		const int error = errno;
		XLOG_ERROR(loggers::socket(), L"Listen failed: " << socketErrorText(error));
		errno = error;
		return false;
	}
	return true;
}

SOCKET CBaseSocket::Accept() {
	const SOCKET s = ::accept4(m_socket, nullptr, nullptr, SOCK_CLOEXEC);
	if (s == INVALID_SOCKET) {
		const int error = errno;
		XLOG_DEBUG(loggers::socket(), L"Accept failed: " << socketErrorText(error));
		errno = error;
	}
	return s;
}

int CBaseSocket::Accept(CBaseSocket& target) {
	const SOCKET s = Accept();
	return s == INVALID_SOCKET ? 0 : target.Attach(s);
}

bool CBaseSocket::waitForWritable(const char* data, std::size_t length, Concurrency::event& cancel,
	IWaitInterrupt* interrupt) {
	// A non-blocking socket is offered each slice at once and waited on only
	// when it has no room; a blocking one is waited on first, so that no send
	// blocks past a cancel request.
	const bool nonBlocking = isNonBlocking();
	bool waitFirst = !nonBlocking;
	std::size_t sent = 0;
	while (sent < length) {
		if (interrupt != nullptr && interrupt->interrupted(false)) {
			errno = ECANCELED;
			return false;
		}
		bool waited = false;
		if (waitFirst) {
			const WaitResult wait = waitForSocket(POLLOUT, cancel, interrupt);
			if (wait == WaitResult::Stop)
				return false;
			if (wait == WaitResult::Again)
				continue;
			waited = true;
		}
		const std::size_t slice = std::min(length - sent, kSendSlice);
		const int written = Send(data + sent, slice);
		if (written < 0) {
			if (errno == EINTR)
				continue;
			if (errno != EAGAIN && errno != EWOULDBLOCK)
				return false;
			if (isSet(cancel))
				return false;
			if (waited) {
				// Room was reported, yet nothing went: a TLS link that must
				// read before it can write. Wait for data.
				pollfd readable{m_socket, POLLIN, 0};
				::poll(&readable, 1, kWritableSliceMs);
			}
			waitFirst = true;
			continue;
		}
		sent += static_cast<std::size_t>(written);
		waitFirst = !nonBlocking;
	}
	return true;
}

CBaseSocket::WaitResult CBaseSocket::waitForSocket(short events, Concurrency::event& cancel, IWaitInterrupt* interrupt) {
	const int wake = interrupt != nullptr ? interrupt->wakeDescriptor() : -1;
	pollfd entries[2] = {{m_socket, events, 0}, {wake, POLLIN, 0}};
	const int ready = ::poll(entries, wake >= 0 ? 2 : 1, kWritableSliceMs);
	if (ready < 0)
		return errno == EINTR ? WaitResult::Again : WaitResult::Stop;
	if (wake >= 0 && entries[1].revents != 0 && interrupt->interrupted(true)) {
		errno = ECANCELED;
		return WaitResult::Stop;
	}
	if (entries[0].revents != 0)
		return WaitResult::Ready;
	if (isSet(cancel))
		return WaitResult::Stop;
	return WaitResult::Again;
}

bool CBaseSocket::sendText(const wchar_t* text, int count, Concurrency::event& cancel) {
	if (text == nullptr || count <= 0)
		return true;
	const std::string utf8 = convert::WideToUtf8(std::wstring_view(text, static_cast<std::size_t>(count)));
	return waitForWritable(utf8.data(), utf8.size(), cancel);
}

bool CBaseSocket::getLocalAddress(CIPAddress& address) const {
	std::wstring host;
	unsigned port = 0;
	if (!socketAddress(m_socket, false, host, port))
		return false;
	address.setAddress(host);
	return true;
}

bool CBaseSocket::getLocalAddress(wchar_t* buffer, std::size_t capacity, unsigned& port) const {
	std::wstring host;
	if (!socketAddress(m_socket, false, host, port))
		return false;
	copyToBuffer(host, buffer, capacity);
	return true;
}

bool CBaseSocket::getPeerAddress(CIPAddress& address, unsigned& port) const {
	std::wstring host;
	if (!socketAddress(m_socket, true, host, port))
		return false;
	address.setAddress(host);
	return true;
}

bool CBaseSocket::getPeerAddress(wchar_t* buffer, std::size_t capacity, unsigned& port) const {
	std::wstring host;
	if (!socketAddress(m_socket, true, host, port))
		return false;
	copyToBuffer(host, buffer, capacity);
	return true;
}

bool CBaseSocket::GetSockOpt(int level, int option, void* value, socklen_t* length) const {
	return ::getsockopt(m_socket, level, option, value, length) == 0;
}

bool CBaseSocket::SetSockOpt(int option, int value) {
	return ::setsockopt(m_socket, SOL_SOCKET, option, &value, sizeof value) == 0;
}

namespace {

// The fully qualified name of this machine as the resolver knows it, or
// the plain host name when it knows no better.
std::string canonicalHostName(const std::string& host) {
	addrinfo hints{};
	hints.ai_family = AF_UNSPEC;
	hints.ai_flags = AI_CANONNAME;
	AddrInfoPtr list;
	if (lookupAddresses(host, std::string(), hints, list, nullptr) == 0 && list->ai_canonname != nullptr &&
	    *list->ai_canonname != '\0')
		return list->ai_canonname;
	return host;
}

bool hostNameIn(COMPUTER_NAME_FORMAT format, std::string& name) {
	char buffer[HOST_NAME_MAX + 1] = {};
	if (::gethostname(buffer, sizeof buffer - 1) != 0)
		return false;
	const std::string host = buffer;
	switch (format) {
	case ComputerNameDnsFullyQualified:
	case ComputerNamePhysicalDnsFullyQualified:
		name = canonicalHostName(host);
		return true;
	case ComputerNameDnsDomain:
	case ComputerNamePhysicalDnsDomain: {
		const std::string full = canonicalHostName(host);
		const std::size_t dot = full.find('.');
		name = dot == std::string::npos ? std::string() : full.substr(dot + 1);
		return true;
	}
	default:
		name = host.substr(0, host.find('.'));
		return true;
	}
}

} // namespace

bool CBaseSocket::DiscoverHostname(std::wstring& name, COMPUTER_NAME_FORMAT format) {
	std::string host;
	if (!hostNameIn(format, host)) {
		XLOG_ERROR(loggers::socket(), L"DiscoverHostname error: " << socketErrorText(errno));
		return false;
	}
	name = convert::Utf8ToWide(host);
	return true;
}

bool CBaseSocket::DiscoverHostname(wchar_t* buffer, std::size_t capacity, COMPUTER_NAME_FORMAT format) {
	std::string host;
	if (!hostNameIn(format, host)) {
		XLOG_ERROR(loggers::socket(), L"DiscoverHostname error: " << socketErrorText(errno));
		return false;
	}
	const std::wstring name = convert::Utf8ToWide(host);
	if (buffer == nullptr || name.size() >= capacity) {
		XLOG_ERROR(loggers::socket(), L"DiscoverHostname error: " << socketErrorText(ENAMETOOLONG));
		return false;
	}
	copyToBuffer(name, buffer, capacity);
	return true;
}

namespace {

void logDiscoveryFailure(const wchar_t* host, int family, const std::wstring& error) {
	const std::wstring name = host != nullptr ? host : L"";
	if (family == AF_INET6)
		XLOG_DEBUG(loggers::socket(), L"Unable to discover IPv6 addresses for '" << name << L"' : " << error);
	else if (family == AF_INET)
		XLOG_DEBUG(loggers::socket(), L"Unable to discover IPv4 addresses for  '" << name << L"' : " << error);
}

void insertAddress(std::set<CIPAddress>& addresses, const sockaddr* address, socklen_t length) {
	std::wstring text;
	if (!numericHost(address, length, text)) {
		XLOG_DEBUG(loggers::socket(), L"Unable to retrieve IP address for interface: " << socketErrorText(errno));
		return;
	}
	CIPAddress ip;
	ip.setAddress(text);
	addresses.insert(ip);
}

// The addresses of the machine's interfaces that are up, loopback aside.
int discoverLocalInterfaces(std::set<CIPAddress>& addresses, int family) {
	ifaddrs* raw = nullptr;
	if (::getifaddrs(&raw) != 0) {
		logDiscoveryFailure(L"", family, socketErrorText(errno));
		return 0;
	}
	const std::unique_ptr<ifaddrs, void (*)(ifaddrs*)> list(raw, ::freeifaddrs);
	for (const ifaddrs* entry = list.get(); entry != nullptr; entry = entry->ifa_next) {
		if (entry->ifa_addr == nullptr || entry->ifa_addr->sa_family != family)
			continue;
		if ((entry->ifa_flags & IFF_UP) == 0 || (entry->ifa_flags & IFF_LOOPBACK) != 0)
			continue;
		const socklen_t length = family == AF_INET6 ? sizeof(sockaddr_in6) : sizeof(sockaddr_in);
		insertAddress(addresses, entry->ifa_addr, length);
	}
	return 1;
}

} // namespace

int CBaseSocket::DiscoverInterfaces(std::set<CIPAddress>& addresses, const wchar_t* host, int family) {
	if (host == nullptr || *host == L'\0')
		return discoverLocalInterfaces(addresses, family);
	addrinfo hints{};
	hints.ai_family = family;
	hints.ai_socktype = SOCK_STREAM;
	hints.ai_protocol = IPPROTO_TCP;
	hints.ai_flags = AI_ALL;
	AddrInfoPtr list;
	int savedErrno = 0;
	const int result = lookupAddresses(convert::WideToUtf8(host), std::string(), hints, list, &savedErrno);
	if (result != 0) {
		logDiscoveryFailure(host, family, lookupErrorText(result, savedErrno));
		return 0;
	}
	for (const addrinfo* entry = list.get(); entry != nullptr; entry = entry->ai_next)
		insertAddress(addresses, entry->ai_addr, entry->ai_addrlen);
	return 1;
}

int CBaseSocket::DiscoverInterfaces(std::set<CIPAddress>& addresses, const wchar_t* host, bool withIPv6,
	bool withLoopback, const std::set<CIPAddress>& extra) {
	int result = DiscoverInterfaces(addresses, host, AF_INET);
	if (withIPv6)
		result |= DiscoverInterfaces(addresses, host, AF_INET6);
	if (withLoopback) {
		addresses.insert(CIPAddress(L"127.0.0.1"));
		if (withIPv6)
			addresses.insert(CIPAddress(L"::1"));
	}
	addresses.insert(extra.begin(), extra.end());
	return result;
}
