#pragma once

// Helpers for the data-connection tests: one FTP session object on a
// loopback control connection that the test drives directly, a passive
// listening socket for it, and a small blocking TLS client end (control or
// data) over the crypto library.

#include "Server/Ftp/FtpUser.h"
#include "platform/UniqueFd.h"
#include "shared/Security/openssl_unique_ptr.h"
#include "tests/Server/Ftp/FtpTestSupport.h"
#include "tests/shared/Net/LoopbackPair.h"

#include <gtest/gtest.h>

#include <openssl/err.h>
#include <openssl/ssl.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/time.h>

#include <chrono>
#include <memory>
#include <string>

namespace dataconntest {

using namespace std::chrono_literals;

// The local port of a socket.
inline unsigned localPort(int fd)
{
	sockaddr_in address{};
	socklen_t length = sizeof address;
	::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
	return ntohs(address.sin_port);
}

// The peer port of a connected socket.
inline unsigned peerPort(int fd)
{
	sockaddr_in address{};
	socklen_t length = sizeof address;
	::getpeername(fd, reinterpret_cast<sockaddr*>(&address), &length);
	return ntohs(address.sin_port);
}

// A TCP socket on 127.0.0.1 at the port (0: the system's choice),
// listening when asked; invalid when the port is taken.
inline platform::UniqueFd boundSocket(unsigned port, bool listen)
{
	platform::UniqueFd fd(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
	sockaddr_in address{};
	address.sin_family = AF_INET;
	address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
	address.sin_port = htons(static_cast<std::uint16_t>(port));
	if (::bind(fd.get(), reinterpret_cast<sockaddr*>(&address), sizeof address) != 0
		|| (listen && ::listen(fd.get(), 8) != 0))
		return platform::UniqueFd();
	return fd;
}

// Accepts one connection on a listening socket within the limit.
inline platform::UniqueFd acceptWithin(int listener, std::chrono::milliseconds limit)
{
	pollfd entry{listener, POLLIN, 0};
	if (::poll(&entry, 1, static_cast<int>(limit.count())) <= 0)
		return platform::UniqueFd();
	return platform::UniqueFd(::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC));
}

// One FTP session object on a loopback control connection, driven by the
// test thread (no connection thread, no server).
class LoopbackSession
{
public:
	// The control connection comes from the address `from` (127.0.0.1 when
	// null).
	template <typename Configure>
	explicit LoopbackSession(Configure configure, const char* from = nullptr)
	{
		loopback::Listener listener;
		client = std::make_unique<ftptest::FtpClient>(listener.port, from);
		session = std::make_unique<CFtpUser>(nullptr);
		EXPECT_EQ(session->Attach(listener.socket.Accept()), 1);
		configure(session->options());
		session->initialize();
	}
	LoopbackSession() : LoopbackSession([](CFtpSessionOptions&) {}) {}

	// Opens the passive listening socket on 127.0.0.1 as PASV would and
	// sets passive mode; its port.
	unsigned openPassive()
	{
		CConnectionEndpoint endpoint;
		endpoint.init(L"127.0.0.1", 0, SOCK_STREAM, IPPROTO_TCP);
		CDataConnection& listener = session->passiveListener();
		EXPECT_EQ(listener.CreateSocket(endpoint, false, true), 1);
		EXPECT_TRUE(listener.Listen());
		session->setFlag(FtpFlag::passiveMode, true);
		return localPort(listener.getHandle());
	}

	// Marks the session logged in as the user, as a successful PASS does.
	void logIn(const std::wstring& user)
	{
		session->setUserName(user);
		session->setFlag(FtpFlag::loggedIn, true);
		session->publishTlsLogin();
	}

	// Sets the active endpoint to 127.0.0.1:port as PORT would.
	void setActive(unsigned port)
	{
		session->setActiveEndpoint(CConnectionEndpoint(L"127.0.0.1", static_cast<std::int32_t>(port)));
		session->setFlag(FtpFlag::passiveMode, false);
	}

	std::unique_ptr<ftptest::FtpClient> client;
	std::unique_ptr<CFtpUser> session;
};

// A client-side TLS end on a connected socket, blocking with a read
// time-out so a test never hangs.
class TlsEnd
{
public:
	explicit TlsEnd(int fd) : m_fd(fd)
	{
		const timeval limit{10, 0};
		::setsockopt(m_fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
		::setsockopt(m_fd, SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof limit);
	}

	// Ends quietly: a TLS object freed without a shutdown would make its
	// session unresumable for the next connection.
	~TlsEnd()
	{
		if (m_ssl)
			SSL_set_shutdown(m_ssl.get(), SSL_SENT_SHUTDOWN | SSL_RECEIVED_SHUTDOWN);
	}
	TlsEnd(const TlsEnd&) = delete;
	TlsEnd& operator=(const TlsEnd&) = delete;

	// The client handshake, offering the session when given.
	bool handshake(SSL_CTX* context, SSL_SESSION* session = nullptr)
	{
		m_ssl.reset(SSL_new(context));
		if (!m_ssl || SSL_set_fd(m_ssl.get(), m_fd) != 1)
			return false;
		if (session != nullptr && SSL_set_session(m_ssl.get(), session) != 1)
			return false;
		const bool done = SSL_connect(m_ssl.get()) == 1;
		ERR_clear_error();
		return done;
	}

	// One line up to CR LF; what came when the peer closed or the time-out
	// passed.
	std::string readLine()
	{
		std::string line;
		char byte = 0;
		while (line.size() < 4096 && SSL_read(m_ssl.get(), &byte, 1) == 1) {
			line += byte;
			if (line.size() >= 2 && line.compare(line.size() - 2, 2, "\r\n") == 0)
				break;
		}
		ERR_clear_error();
		return line;
	}

	// True when the peer ended its sending side (TLS close notification or
	// end of stream) rather than the read timing out.
	bool peerClosed()
	{
		char byte = 0;
		const int result = SSL_read(m_ssl.get(), &byte, 1);
		const int error = SSL_get_error(m_ssl.get(), result);
		ERR_clear_error();
		return result <= 0 && (error == SSL_ERROR_ZERO_RETURN || (error == SSL_ERROR_SYSCALL && errno != EAGAIN));
	}

	bool write(const std::string& text) { return SSL_write(m_ssl.get(), text.data(), static_cast<int>(text.size())) > 0; }

	openssl_unique_ptr<SSL_SESSION> session() const
	{
		return openssl_unique_ptr<SSL_SESSION>(SSL_get1_session(m_ssl.get()));
	}
	bool reused() const { return m_ssl && SSL_session_reused(m_ssl.get()) == 1; }

private:
	int m_fd;
	openssl_unique_ptr<SSL> m_ssl;
};

// A client context of one TLS version that does not check the server.
inline openssl_unique_ptr<SSL_CTX> clientContext(int version, bool noTickets = false)
{
	openssl_unique_ptr<SSL_CTX> context(SSL_CTX_new(TLS_client_method()));
	SSL_CTX_set_verify(context.get(), SSL_VERIFY_NONE, nullptr);
	SSL_CTX_set_min_proto_version(context.get(), version);
	SSL_CTX_set_max_proto_version(context.get(), version);
	if (noTickets)
		SSL_CTX_set_options(context.get(), SSL_OP_NO_TICKET);
	return context;
}

} // namespace dataconntest
