#pragma once
// Waits for network events on every listening socket of the server with one
// thread (the listener thread) and hands each event to the socket object
// that registered it. An accepted connection is taken on the listener
// thread; the handler's open runs as a task on the shared thread pool, so a
// slow admission never stalls the other listeners.
//
// The registry is process-wide. Registration and removal run on any thread
// while the loop runs; one lock guards the registry and the wait list, and
// neither the wait nor the calls into socket objects hold it.
//
// On this platform the wait is an epoll set plus an eventfd stop event. A
// wait covers at most 64 handles and always includes the stop event, so at
// most 63 listeners are waited on: registering one more is refused.

#include "shared/Net/WinsockBase.h"

#include <cstddef>
#include <memory>

// A manual-reset event the reactor's wait can include.
class CReactorEvent
{
public:
	CReactorEvent();
	~CReactorEvent();
	CReactorEvent(const CReactorEvent&) = delete;
	CReactorEvent& operator=(const CReactorEvent&) = delete;

	// False when the event could not be made.
	bool valid() const { return m_fd >= 0; }
	void set();
	void reset();
	bool isSet() const;
	int fd() const { return m_fd; }

private:
	int m_fd; // eventfd; readable while set
};

class CReactor
{
public:
	// Handles one wait covers, the stop event included.
	static constexpr std::size_t kMaxWaitHandles = 64;
	// Length of one wait; a new pass picks up registrations made meanwhile.
	static constexpr int kWaitMs = 3000;

	// Registers the object (or re-arms it when registered already). False
	// when its socket cannot be waited on or the listener limit is reached.
	bool registerSocket(const std::shared_ptr<CWinsockBase>& socket);
	// Removes the object's entry; harmless for an unknown object. The socket
	// itself is left alone.
	void unregisterSocket(const std::shared_ptr<CWinsockBase>& socket);
	// Runs until the stop event is set, a close event was dispatched or the
	// wait fails (false). Returns after every open task it started is done.
	bool eventLoop(CReactorEvent& stop);

	// Room in the process-wide wait list.
	static void reserveWaitList(std::size_t handles);
	static std::size_t waitListCapacity();
	// Registered objects, and those waited on.
	static std::size_t registeredCount();
	static std::size_t waitedCount();
};
