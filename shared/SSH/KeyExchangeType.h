#pragma once
// The numbered key exchange methods a connection can negotiate. The
// "@libssh.org" spellings of the curve25519 and curve448 methods share the
// numbers of their standard names.

#include <cstdint>

enum class KeyExchangeType : std::int32_t {
    DhGroup1Sha1 = 0,
    DhGroup14Sha1 = 1,
    DhGroup14Sha256 = 2,
    DhGroup15Sha512 = 3,
    DhGroup16Sha512 = 4,
    DhGroup17Sha512 = 5,
    DhGroup18Sha512 = 6,
    DhGexSha1 = 7,
    DhGexSha256 = 8,
    EcdhNistp256 = 9,
    EcdhNistp384 = 10,
    EcdhNistp521 = 11,
    Curve25519Sha256 = 12,
    Curve448Sha512 = 13,
};
