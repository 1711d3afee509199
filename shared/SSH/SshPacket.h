#pragma once
// One SSH binary packet as read or written (RFC 4253 section 6): the
// payload and its framing values. A packet to send starts with block size 8
// and no framing; the writer sets the block size and build frames it.
// Queued self-posted messages travel in the same type.

#include "shared/SSH/SshPayload.h"

#include <cstdint>
#include <utility>

class CSshPacket {
public:
    CSshPacket() = default;
    explicit CSshPacket(SshPayloadPtr payload) : m_payload(std::move(payload)) {}

    const SshPayloadPtr& payload() const { return m_payload; }
    void setPayload(SshPayloadPtr payload) { m_payload = std::move(payload); }
    // The message number; 0 without a payload.
    std::uint8_t messageNumber() const { return m_payload ? m_payload->getType() : 0; }

    std::uint16_t blockSize = 8;
    std::uint32_t packetLength = 0;
    std::uint8_t paddingLength = 0;

    // Frames the payload: length, padding length, payload, random padding.
    // aadLength is 4 for authenticated ciphers, whose length field lies
    // outside the aligned part. The aligned part is a whole number of blocks
    // and at least 16 bytes; the padding is at least 4 bytes.
    CSshPayload::Bytes build(std::uint32_t aadLength);

private:
    SshPayloadPtr m_payload;
};
