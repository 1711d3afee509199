#pragma once
// Settings that connection threads read on every use, published process-wide
// by the server each time it applies its configuration: the optional HTTP
// response headers and whether responses name the server, the smallest
// Diffie-Hellman group accepted, and whether a client certificate's common
// name must match the user. Each value is atomic and replaced on its own,
// so a reader may see a mixture of old and new values during an apply.

#include <cstdint>

namespace published {

// The optional HTTP response headers.
struct HttpHeaderFlags {
    bool xContentTypeOptions = false;
    bool xFrameOptions = false;
    bool xssProtection = false;
    bool contentSecurityPolicy = false;
    bool referrerPolicy = false;
    bool nameServer = true; // the Server header names the product
};

void setHttpHeaderFlags(const HttpHeaderFlags& flags);
HttpHeaderFlags getHttpHeaderFlags();
// Set once the server has published the header flags for the first time.
bool areHttpHeaderFlagsInitialized();

void setMinimumDhParamBits(std::int32_t bits);
std::int32_t getMinimumDhParamBits();

void setVerifyClientCommonName(bool verify);
bool getVerifyClientCommonName();

} // namespace published
