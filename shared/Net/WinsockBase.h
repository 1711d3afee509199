#pragma once
// The event-driven branch of the socket classes: a socket that the reactor
// waits on and tells about its events (the listening socket of a listener
// is the one such socket). Each handler gets the error code of its event.

#include "shared/Net/BaseSocket.h"

class CWinsockBase : public CBaseSocket
{
public:
	CWinsockBase() = default;
	CWinsockBase(CWinsockBase&&) noexcept = default;
	CWinsockBase& operator=(CWinsockBase&&) noexcept = default;
	// Closes the socket.
	~CWinsockBase() override;

	virtual void OnConnect(int error);
	virtual void OnAccept(int error);
	virtual void OnClose(int error);
	virtual void OnReceive(int error);
	virtual void OnSend(int error);
	virtual void OnAddressListChanged(int error);
	virtual void OnOtherEvent();
};
