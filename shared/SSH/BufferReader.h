#pragma once
// A read cursor over one SSH blob: the bytes and the offset of the next
// read. Each read is the matching CBuffer reader applied at the offset; it
// advances the offset, or sets it to CBuffer::kFailed, after which every
// further read fails too. A read given a field name throws
// std::out_of_range carrying that name when it fails, so a parser names the
// field that was missing or truncated.

#include "shared/Security/Buffer.h"

#include <cstdint>
#include <string>

#include <openssl/bn.h>
#include <openssl/ec.h>

class CBufferReader {
public:
    explicit CBufferReader(CBuffer::Bytes data);

    std::uint64_t getString(std::string& out, const char* fieldName = nullptr);
    std::uint64_t getUint32(std::uint32_t& out, const char* fieldName = nullptr);
    std::uint64_t getMpint(BIGNUM* out, const char* fieldName = nullptr);
    // n raw bytes, appended to out.
    std::uint64_t getBytes(std::uint64_t n, CBuffer::Bytes& out, const char* fieldName = nullptr);
    // An uncompressed point on the group's curve; out receives its octets.
    std::uint64_t getEcpointOctetString(const EC_GROUP* group, CBuffer::Bytes& out);

    std::uint64_t offset() const { return m_offset; }
    bool failed() const { return m_offset == CBuffer::kFailed; }

private:
    std::uint64_t advance(std::uint64_t next, const char* fieldName);

    CBuffer::Bytes m_data;
    std::uint64_t m_offset = 0;
};
