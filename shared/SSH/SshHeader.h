#pragma once
// The first five bytes of an SSH binary packet (RFC 4253 section 6),
// decoded, and the checks a received packet's lengths must pass.

#include "shared/Security/Buffer.h"

#include <cstdint>

// The largest complete packet accepted (length field included).
inline constexpr std::uint32_t kSshMaxPacketSize = 0x40000;
// RFC 4253 section 6: at least 4 bytes of padding.
inline constexpr std::uint32_t kSshMinPadding = 4;

struct CSshHeader {
    std::uint32_t packetLength = 0; // bytes after the length field, MAC or tag excluded
    std::uint8_t paddingLength = 0;

    // Needs 5 bytes at the front of the buffer.
    bool parse(const CBuffer::Bytes& buffer);

    // Packet length + 4, in 32-bit arithmetic.
    std::uint32_t completeLength() const { return packetLength + 4; }
    // Wraps to a huge value when the padding does not fit the packet.
    std::uint32_t payloadLength() const { return packetLength - paddingLength - 1; }

    // The packet is at most kSshMaxPacketSize and its padding fits inside it.
    bool validatePacketLengths() const;
    // (packet length - adjustment + 4) is a whole number of max(blockSize, 8)
    // blocks; the adjustment is 4 where the length field lies outside the
    // aligned data (authenticated ciphers).
    bool validateHeaderForBlockSize(std::uint16_t blockSize, std::uint32_t adjustment) const;
    bool validatePaddingSize() const;
    // All three; each failure is logged on "ssh" and fails the packet.
    bool validate(std::uint16_t blockSize, std::uint32_t adjustment) const;
};
