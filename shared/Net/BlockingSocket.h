#pragma once
// A blocking stream socket that can carry TLS: every session connection and
// every outgoing connection of the program is one.
//
// Server side: SecureAccept runs the handshake on an attached socket,
// waiting in 1.5-second slices that a termination event cuts short, for at
// most the wait limit (90 seconds). Client side: ConnectByName, then
// SecureConnect, which sends the server name and, when the context verifies
// the server, checks the certificate against the host name (or the address,
// for a peer given by address). A handshake watch refuses every
// renegotiation after the first handshake and reports the attempt.
//
// A socket object is used by the one thread that runs its session or
// client; the termination event is set by other threads and only tested.

#include "shared/Net/BaseSocket.h"
#include "shared/Security/openssl_unique_ptr.h"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

class CCertSubject;

class CBlockingSocket : public CBaseSocket
{
public:
	// Handshake and data-connection waits end after this long.
	static constexpr std::chrono::seconds kDefaultWaitLimit{90};
	// One slice of those waits: a terminate request is seen within it.
	static constexpr int kWaitSliceMs = 1500;
	// Length of a TLS master key.
	static constexpr std::size_t kMasterKeyLength = 48;

	explicit CBlockingSocket(std::shared_ptr<SSL_CTX> context = {});
	CBlockingSocket(CBlockingSocket&& other) noexcept;
	// Closes this object's own socket and TLS object first.
	CBlockingSocket& operator=(CBlockingSocket&& other) noexcept;
	~CBlockingSocket() override;

	// Takes s (closing the held socket first), marks it connected and puts it
	// into blocking mode; an invalid s works on the held socket. 1, or 0 when
	// the blocking mode cannot be set (the handle stays held).
	int Attach(SOCKET s) override;
	// Shuts the TLS session down (without waiting for the peer), closes the
	// socket and releases the TLS object.
	bool Close() override;
	// Remember the address or host as the host name (when none is stored)
	// before connecting.
	int Connect(const wchar_t* address, unsigned port) override;
	int ConnectByName(const std::wstring& host, unsigned port) override;
	// Through TLS while secured, else plain.
	int Receive(char* buffer, std::size_t length) override;
	// Through TLS while secured, else plain. A TLS link that is closed or
	// failed gives SOCKET_ERROR (errno EPIPE), never 0.
	int Send(const char* data, std::size_t length) override;

	// Reports a protocol violation by the peer: {reported, blocked}. Nothing
	// is reported here; sessions hand it to the server's abuse counting.
	virtual std::pair<bool, bool> reportViolation(const std::wstring& reason);

	// Changes the mode only when it differs from the one this object last
	// set, so a session that switches before every read or reply costs no
	// system call once the mode is settled.
	bool setBlocking(bool blocking);
	// The remote host for the server name and the certificate check.
	void setHostname(const std::wstring& host);
	const std::string& getHostname() const { return m_hostname; }

	// Server side of the handshake on an attached socket: {success, the
	// negotiated protocol and cipher}. With a subject owner, the subject of a
	// client certificate is stored there. noTickets: no session tickets.
	std::tuple<bool, std::wstring> SecureAccept(Concurrency::event& terminate,
		std::unique_ptr<CCertSubject>* subject = nullptr, bool noTickets = false);
	bool secureAcceptWithTimeout(Concurrency::event& terminate);
	bool oldSecureAccept(Concurrency::event& terminate);

	// A new TLS object on the socket's context, watched by the handshake
	// callback; empty without a context.
	openssl_unique_ptr<SSL> newSSL();
	// Called with each TLS object newSSL makes, before its handshake, so a
	// session can attach what its handshake needs; nothing here.
	virtual void prepareTlsObject(SSL* ssl);
	static void SSL_callback_CBSHandshake(const SSL* ssl, int where, int ret);

	// Client side of the handshake on a connected socket; false with a
	// description in error (left alone when the host check cannot be set up).
	// Succeeds only when the handshake has finished.
	bool SecureConnect(std::wstring& error);
	bool setupServerNameIndication();
	bool setupHostnameVerification();

	// "<version> (<cipher>), <bits> bit" of the cipher in use.
	std::optional<std::string> getCipherDescription() const;

	// Waits on this listening socket for one connection and attaches it to
	// target.
	bool AcceptWithTimeout(CBlockingSocket& target, Concurrency::event& terminate);

	// Sends the close notification; with waitForPeer also waits for the
	// peer's. 1 when the shutdown is complete or there was nothing to do.
	int SecureShutdown(bool waitForPeer);
	bool Shutdown(int how);
	// Drops the connection at once: no TLS close notification, unsent bytes
	// discarded, the peer sees a reset. For a transfer the client aborted.
	void Abort();

	bool isSessionReused() const;
	static std::vector<std::uint8_t> getMasterKey(const SSL_SESSION* session);
	bool hasSameSession(const CBlockingSocket& other) const;
	bool applySessionTimeout();

	bool isSecured() const { return m_secured; }
	SSL* getSSL() const { return m_ssl.get(); }
	std::uint32_t getHandshakeCount() const { return m_handshakeCount; }
	void setSessionTimeout(std::int32_t seconds) { m_sessionTimeout = seconds; }
	std::int32_t getSessionTimeout() const { return m_sessionTimeout; }
	// How long handshake and data-connection waits may take.
	void setWaitLimit(std::chrono::milliseconds limit) { m_waitLimit = limit; }
	std::chrono::milliseconds getWaitLimit() const { return m_waitLimit; }

	// The older handshake wait (configuration compatibility.ssl.useOldAccept).
	static void setUseOldSecureAccept(bool on) { s_oldSecureAccept.store(on); }
	static bool getUseOldSecureAccept() { return s_oldSecureAccept.load(); }

protected:
	bool isNonBlocking() const override { return m_blockingMode == 0; }

private:
	// Runs a non-blocking handshake (`step` is SSL_accept or SSL_connect)
	// until it finishes, fails, the wait limit passes or terminate is set;
	// on failure `failure` says why. Only the server side logs TLS errors.
	bool driveHandshake(int (*step)(SSL*), Concurrency::event* terminate, bool serverSide, std::wstring& failure);
	// Takes the TLS object and makes it ready for a handshake on the socket.
	bool prepareSSL(std::wstring& error);
	void logClientCertificate(std::unique_ptr<CCertSubject>* subject);
	void releaseSSL();

	std::uint32_t m_handshakeCount = 0;
	openssl_unique_ptr<SSL> m_ssl;
	std::shared_ptr<SSL_CTX> m_context;
	bool m_secured = false;
	std::string m_hostname;          // remote host of an outgoing connection
	std::int32_t m_sessionTimeout = 0; // seconds; 0 or less: the library's default
	std::chrono::milliseconds m_waitLimit = kDefaultWaitLimit;
	// The blocking mode this object last gave the socket: -1 unknown (no
	// socket yet, or one made or closed since), 0 non-blocking, 1 blocking.
	std::int8_t m_blockingMode = -1;
	// The socket's file status flags as this object last read or set them
	// while m_blockingMode is known, so a change of mode costs one call.
	int m_statusFlags = 0;

	static std::atomic<bool> s_oldSecureAccept;
};
