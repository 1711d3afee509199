#pragma once
// Scope guard that initialises COM on the calling thread and balances its own
// successful initialisation when the scope ends. It must end on the thread
// that made it.
//
//   CCoInitializer com(COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE);

#include "platform/Com.h"

using platform::com::COINIT_APARTMENTTHREADED;
using platform::com::COINIT_DISABLE_OLE1DDE;
using platform::com::COINIT_MULTITHREADED;

class CCoInitializer {
public:
    // Initialises COM with the concurrency model flags. COM already set up on
    // this thread with the other model still counts as usable (nothing is
    // logged); any other failure is logged at WARN on "server".
    explicit CCoInitializer(DWORD flags);
    ~CCoInitializer();

    CCoInitializer(const CCoInitializer&) = delete;
    CCoInitializer& operator=(const CCoInitializer&) = delete;

    // This guard's own initialisation succeeded and will be balanced.
    bool initialized() const { return m_initialized; }

private:
    bool m_initialized = false;
};
