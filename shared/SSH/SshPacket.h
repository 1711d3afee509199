#pragma once
// One SSH message on its way out through the connection's single send path,
// or queued by the session for its own later dispatch.

#include "shared/SSH/SshPayload.h"

#include <utility>

class CSshPacket {
public:
    CSshPacket() = default;
    explicit CSshPacket(SshPayloadPtr payload) : m_payload(std::move(payload)) {}

    const SshPayloadPtr& payload() const { return m_payload; }
    // The message number; 0 without a payload.
    std::uint8_t messageNumber() const { return m_payload ? m_payload->getType() : 0; }

private:
    SshPayloadPtr m_payload;
};
