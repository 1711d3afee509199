#pragma once
// The finite-field Diffie-Hellman group and key of one SSH key exchange.
// Only the standard MODP groups (RFC 2409 group 2, RFC 3526 groups 14 to
// 18, generator 2) are offered; nothing is generated or read from files.
// An object serves one exchange on one connection's thread.

#include "shared/Security/openssl_unique_ptr.h"

#include <memory>
#include <string>

class CBigNum;

class CDhParameters {
public:
    // Returns a new library big number holding a group's prime.
    using PrimeSource = BIGNUM* (*)(BIGNUM*);

    // The group of the prime and the generator (decimal text); empty when it
    // cannot be built.
    static std::shared_ptr<CDhParameters> fromPrime(PrimeSource primeSource, const std::string& generator);

    static std::shared_ptr<CDhParameters> group1();  // 1024-bit, RFC 2409 Oakley group 2
    static std::shared_ptr<CDhParameters> group14(); // 2048-bit, RFC 3526
    static std::shared_ptr<CDhParameters> group15(); // 3072-bit
    static std::shared_ptr<CDhParameters> group16(); // 4096-bit
    static std::shared_ptr<CDhParameters> group17(); // 6144-bit
    static std::shared_ptr<CDhParameters> group18(); // 8192-bit

    // The group for a group exchange: the smallest of 2048, 4096, 6144 and
    // 8192 bits that holds the larger of the two sizes (8192 above that).
    static std::shared_ptr<CDhParameters> selectGroupExchangeGroup(int minimumBits, int preferredBits);

    // Generates the server's key pair over the group and derives the shared
    // secret with the peer's public value (which is validated first). On
    // success sharedSecret and serverPublic receive copies of the new values.
    bool computeKey(CBigNum& sharedSecret, CBigNum& serverPublic, const CBigNum& peerPublic);

    // The group's prime and generator.
    bool getParameters(CBigNum& p, CBigNum& g) const;
    // The same, and q = p - 1.
    bool getParameters(CBigNum& p, CBigNum& g, CBigNum& q) const;

    explicit CDhParameters(openssl_unique_ptr<EVP_PKEY> parameters);

private:
    openssl_unique_ptr<EVP_PKEY> key; // the group, then the generated key pair
};
