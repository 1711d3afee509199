#include "shared/Common/ListenerDefaultPort.h"

uint16_t getListenerDefaultPort(uint32_t listenerType) {
    switch (listenerType) {
    case 1: return 21;     // FTP
    case 2: return 990;    // FTPS, implicit TLS
    case 4: return 22;     // SSH (SFTP and SCP)
    case 8: return 80;     // HTTP
    case 16: return 443;   // HTTPS
    case 32: return 8080;
    case 64: return 8443;
    case 128: return 69;
    default: return 0;
    }
}
