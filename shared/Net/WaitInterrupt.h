#pragma once
// What a long send or receive watches besides its own socket: a second
// descriptor whose readability wakes its waits, and the question whether it
// is to stop. A session's file transfer uses it to watch the session's
// control connection for an abort while the data flows.
//
// Asked only by the thread that runs the transfer.

class IWaitInterrupt
{
public:
	virtual ~IWaitInterrupt() = default;

	// A descriptor the waits also wake on when it is readable; -1 for none.
	virtual int wakeDescriptor() const = 0;
	// Asked after every wait and before every block; `woken` tells that the
	// wake descriptor was found readable. True stops the transfer.
	virtual bool interrupted(bool woken) = 0;
};
