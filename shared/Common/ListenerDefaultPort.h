#pragma once
// The well-known port of each listener type. Listener types are single bits
// (1 FTP, 2 FTPS with implicit TLS, 4 SSH, 8 HTTP, 16 HTTPS, ...), the same
// bits the listener code uses.

#include <cstdint>

// The default port of a listener type bit; 0 for any other value.
uint16_t getListenerDefaultPort(uint32_t listenerType);
