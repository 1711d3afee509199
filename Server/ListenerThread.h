#pragma once
// The "Listener Thread": runs the reactor's loop for every listening socket
// of the server. The owner creates it suspended (InitInstance), resumes it,
// waits for its started signal, and at the end sets the stop event and
// waits for the thread.

#include "shared/Common/ThreadBase.h"
#include "shared/Net/Reactor.h"

#include "platform/Concurrency.h"

#include <memory>

class CListenerThread : public CThreadBase
{
public:
	// Room the reactor's wait list gets up front.
	static constexpr std::size_t kReservedWaitHandles = 24;
	// How long destruction waits for the thread after setting the stop event.
	static constexpr DWORD kDestructionWaitMs = 10000;

	CListenerThread();
	~CListenerThread() override;

	// Creates the thread suspended, resets the started signal and creates a
	// fresh stop event. 0 when the thread or the event cannot be made.
	int InitInstance(int priority) override;
	int Run() override;
	int ExitInstance() override;

	// Waits up to the time-out for the loop to start; true when it did.
	bool waitForStart(unsigned timeoutMs);
	// Makes the reactor loop return.
	void stop();

	CReactor& getReactor() { return m_reactor; }

private:
	CReactor m_reactor;
	Concurrency::event m_started;
	// Made by InitInstance and kept until the next one or destruction, so a
	// stop after the thread ended still finds it; the thread holds its own
	// reference.
	std::shared_ptr<CReactorEvent> m_stop;
};
