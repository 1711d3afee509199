#pragma once
// The service dispatcher of this platform. A service here is a process that
// its manager (systemd or our built-in one) starts and stops with signals:
// SIGTERM and SIGINT are the stop request. The dispatcher runs the service's
// main function on a thread of its own and, on the calling thread, turns
// each stop signal into a call of the control handler, until the main
// function returns.
//
// For the signals to reach the dispatcher and no other thread, they are
// blocked in the whole process (blockStopSignals) before its first thread
// starts; the dispatcher takes them with sigtimedwait.
//
// Status reports go to systemd's notification socket when the process runs
// under a unit that asked for them (NOTIFY_SOCKET); elsewhere nobody listens
// and a report does nothing.

#include "platform/Win32Types.h"

#include <functional>
#include <signal.h>
#include <string>

namespace platform {

// Service states and control codes, as the service manager numbers them.
constexpr DWORD SERVICE_STOPPED = 1;
constexpr DWORD SERVICE_START_PENDING = 2;
constexpr DWORD SERVICE_STOP_PENDING = 3;
constexpr DWORD SERVICE_RUNNING = 4;
constexpr DWORD SERVICE_CONTROL_STOP = 1;
constexpr DWORD SERVICE_CONTROL_PAUSE = 2;
constexpr DWORD SERVICE_CONTROL_CONTINUE = 3;
constexpr DWORD SERVICE_CONTROL_INTERROGATE = 4;
constexpr DWORD SERVICE_CONTROL_SHUTDOWN = 5;
constexpr DWORD SERVICE_CONTROL_PRESHUTDOWN = 15;
constexpr DWORD ERROR_CALL_NOT_IMPLEMENTED = 120;

// Blocks SIGTERM and SIGINT in the calling thread and every thread it
// starts afterwards; `previous` receives the mask before. Call it first
// thing in main.
bool blockStopSignals(sigset_t* previous = nullptr);
// Puts back a mask saved by blockStopSignals (for a process that turns out
// not to run the service, so that programs it starts get the usual mask).
void restoreSignalMask(const sigset_t& previous);

// Runs serviceMain on a new thread and hands every stop signal to the
// handler (with SERVICE_CONTROL_STOP) on the calling thread until
// serviceMain returns. False, with nothing run, when the thread cannot be
// started.
bool runServiceDispatcher(const std::function<void()>& serviceMain,
                          const std::function<DWORD(DWORD control)>& controlHandler);

// One status report of the service.
struct ServiceStatusReport {
    DWORD currentState = SERVICE_STOPPED;
    DWORD checkPoint = 0;
    DWORD waitHintMs = 0;
    DWORD win32ExitCode = 0;
};

// Tells the service manager the status: "READY=1" when running,
// "STOPPING=1" with a time extension of the wait hint when stopping. True
// when a manager took the report, false when none listens.
bool reportServiceStatus(const ServiceStatusReport& status);

// The notification text a report becomes (empty when the state has none).
std::string serviceStatusNotification(const ServiceStatusReport& status);

} // namespace platform
