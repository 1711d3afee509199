#pragma once
// COM initialisation of a thread. This platform has no COM runtime: the XML
// and firewall stand-ins need none, so initialisation only keeps the
// per-thread bookkeeping that callers balance (a count and the concurrency
// model of the first initialisation) and always leaves COM "usable".

#include "platform/Win32Types.h"

namespace platform::com {

constexpr HRESULT S_OK = 0;
constexpr HRESULT S_FALSE = 1;
// COM was already initialised on this thread with the other concurrency model.
constexpr HRESULT RPC_E_CHANGED_MODE = static_cast<HRESULT>(0x80010106u);

constexpr DWORD COINIT_MULTITHREADED = 0x0;
constexpr DWORD COINIT_APARTMENTTHREADED = 0x2;
constexpr DWORD COINIT_DISABLE_OLE1DDE = 0x4;
constexpr DWORD COINIT_SPEED_OVER_MEMORY = 0x8;

constexpr bool succeeded(HRESULT hr) { return hr >= 0; }

namespace detail {
struct ThreadState {
    unsigned count = 0;        // successful initialisations not yet balanced
    bool apartment = false;    // model of the first one
};
inline thread_local ThreadState t_state;
} // namespace detail

// S_OK for the thread's first initialisation, S_FALSE for a further one with
// the same model, RPC_E_CHANGED_MODE (not counted) for the other model.
inline HRESULT coInitializeEx(DWORD flags) {
    auto& state = detail::t_state;
    const bool apartment = (flags & COINIT_APARTMENTTHREADED) != 0;
    if (state.count == 0) {
        state.apartment = apartment;
        state.count = 1;
        return S_OK;
    }
    if (state.apartment != apartment)
        return RPC_E_CHANGED_MODE;
    ++state.count;
    return S_FALSE;
}

// Balances one successful coInitializeEx of the calling thread.
inline void coUninitialize() {
    auto& state = detail::t_state;
    if (state.count > 0)
        --state.count;
}

// How many successful initialisations of the calling thread are unbalanced.
inline unsigned initializationCount() { return detail::t_state.count; }

} // namespace platform::com
