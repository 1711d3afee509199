#pragma once
// The listening socket of one listener. The reactor waits on it and calls
// its event operations on the listener thread; every accepted connection
// is handed to the listener's handler. Held by shared ownership: the
// reactor, the server's runtime data and pending open tasks all keep it.

#include "shared/Net/ConnectionEndpoint.h"
#include "shared/Net/WinsockBase.h"

#include <memory>

class CServiceHandler;

class CAcceptor : public CWinsockBase
{
public:
	CAcceptor(std::shared_ptr<CServiceHandler> handler, unsigned listenerId);
	// Drops the handler, then closes the socket.
	~CAcceptor() override;

	// A valid socket goes straight to the handler's open on this thread.
	void OnAccept(int error) override;
	// Closes the socket; the reactor ends its loop after a close event.
	void OnClose(int error) override;
	// Tells the handler (which ignores it).
	void OnReceive(int error) override;
	void OnAddressListChanged(int error) override;
	void OnOtherEvent() override {}

	// Creates, tunes and (for stream endpoints) opens the listening socket.
	// An endpoint without an address listens on every IPv4 interface.
	virtual bool Create(const CConnectionEndpoint& endpoint);

	// Takes one pending connection, tuned for every protocol alike (no
	// Nagle delay, the process-wide buffer sizes); INVALID_SOCKET when the
	// event carries an error or there is none.
	SOCKET accept(int error);

	const std::shared_ptr<CServiceHandler>& getHandler() const { return m_handler; }
	// Whether the reactor waits on this socket's events.
	bool getWaitFlag() const { return m_wait; }
	unsigned getListenerId() const { return m_listenerId; }

	// The options every accepted connection gets: no Nagle delay and the
	// process-wide buffer sizes, each when above 0 (read at each accept, so
	// a changed setting reaches the next connection).
	static void tuneAcceptedSocket(SOCKET accepted);

private:
	std::shared_ptr<CServiceHandler> m_handler;
	bool m_wait = true;
	unsigned m_listenerId;
};
