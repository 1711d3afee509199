#pragma once
// The key-exchange and transport-key state of one SSH connection: both
// identification lines, the server's KEXINIT (fixed for the connection),
// the packet sequence counters and the crypto in force for each direction.

#include "shared/SSH/AlgorithmPayload.h"
#include "shared/SSH/SshCrypto.h"
#include "shared/Security/SSLUtils.h"

#include <cstdint>
#include <memory>
#include <string>

struct CSshSettings;

class CKex {
public:
    // The server's identification line and KEXINIT (with the strict key
    // exchange marker), and cipher and MAC "none" both ways. True when
    // both directions could be set up.
    bool prepareServer(const CSshSettings& settings, const CSSLUtils::SshHostKeyMap& hostKeys);

    std::string serverIdentification; // without CR LF
    std::string clientIdentification; // as received, without its terminator
    std::unique_ptr<CAlgorithmPayload> serverKexInit;
    std::uint32_t receiveSequence = 0;
    std::uint32_t sendSequence = 0;
    CSshCrypto readCrypto;
    CSshCrypto writeCrypto;
};
