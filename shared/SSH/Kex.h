#pragma once
// The key-exchange and transport-key state of one SSH connection: both
// identification lines, the server's KEXINIT (fixed for the connection),
// the packet sequence counters and the crypto in force for each direction.

#include "shared/SSH/AlgorithmPayload.h"
#include "shared/SSH/KeyExchangeType.h"
#include "shared/SSH/SshCrypto.h"
#include "shared/Security/BigNum.h"
#include "shared/Security/DhParameters.h"
#include "shared/Security/SSLUtils.h"

#include <openssl/evp.h>

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

// A client's group-exchange request (RFC 4419), in bits; the old request
// form leaves min and max at 0.
struct CDhGroupParam {
    std::int32_t n = 1024;
    std::int32_t min = 1024;
    std::int32_t max = 8192;
};

struct CSshSettings;

class CKex {
public:
    using Bytes = std::vector<std::uint8_t>;

    // The server's identification line and KEXINIT (with the strict key
    // exchange marker), and cipher and MAC "none" both ways. True when
    // both directions could be set up.
    bool prepareServer(const CSshSettings& settings, const CSSLUtils::SshHostKeyMap& hostKeys);

    // Takes the method, host-key algorithm and the four (unkeyed) cipher
    // and MAC objects of a negotiation. False when the method is unknown.
    bool initialize(const CSshAlgorithmMatcher& matcher);
    // One key of RFC 4253 section 7.2: HASH(K || H || letter || session id)
    // extended by HASH(K || H || key so far) to at least `length` bytes
    // (whole hash outputs, not cut back).
    bool derive_key(int letter, unsigned int length, const Bytes& exchangeHash, const CBigNum& sharedSecret,
                    Bytes& out) const;
    // Keys 'A' to 'F', then keys the prepared ciphers and MACs with them.
    // True only when every derivation and keying worked.
    bool deriveKeys(const Bytes& exchangeHash, const CBigNum& sharedSecret);
    // "C2S: <read direction>, S2C: <write direction>".
    std::wstring describeProtections() const;

    std::string serverIdentification; // without CR LF
    std::string clientIdentification; // as received, without its terminator
    std::unique_ptr<CAlgorithmPayload> serverKexInit;
    std::unique_ptr<CAlgorithmPayload> clientKexInit;
    KeyExchangeType kexType = KeyExchangeType::DhGexSha1;
    std::shared_ptr<Bytes> sessionId; // the first exchange's hash
    std::shared_ptr<CDhParameters> dhParameters;
    CDhGroupParam groupRequest;
    std::uint32_t keyMaterialLength = 0;
    std::int32_t hostKeyType = 0;
    std::wstring kexName;
    std::wstring hostKeyAlgorithm;
    const EVP_MD* hashFunction = EVP_md_null();
    std::array<Bytes, 6> derivedKeys;
    std::uint32_t receiveSequence = 0;
    std::uint32_t sendSequence = 0;
    CSshCrypto readCrypto;
    CSshCrypto writeCrypto;
    // Prepared by initialize, keyed by deriveKeys, installed at NEWKEYS.
    std::shared_ptr<CCipher> cipherClientToServer;
    std::shared_ptr<CCipher> cipherServerToClient;
    std::shared_ptr<CMac> macClientToServer;
    std::shared_ptr<CMac> macServerToClient;
};
