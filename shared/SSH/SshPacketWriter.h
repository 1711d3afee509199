#pragma once
// Sends one SSH message as a binary packet (RFC 4253 section 6): frames it
// with random padding, computes the MAC over the plaintext packet, encrypts
// it with the write direction's cipher and hands ciphertext and MAC to the
// socket in one gathered send. No compression.

#include "shared/SSH/SshCrypto.h"
#include "shared/SSH/SshPacket.h"

#include <cstdint>
#include <array>
#include <functional>
#include <string>

class CSshPacketWriter {
public:
    using Bytes = CBuffer::Bytes;
    // Sends both buffers whole (the second may be empty); false on failure,
    // with the reason in the platform's last error.
    using SendFunction = std::function<bool(const std::uint8_t* first, std::size_t firstLength,
                                            const std::uint8_t* second, std::size_t secondLength)>;

    explicit CSshPacketWriter(SendFunction send);

    // True when the whole packet went to the socket. The message name is
    // used in the failure log line only. The crypto is used as it stands;
    // its sequence number is the caller's business.
    bool sendPacket(const std::wstring& messageName, const CSshCrypto& crypto, CSshPacket& packet);

private:
    bool seal(const CSshCrypto& crypto, CSshPacket& packet, std::array<std::uint8_t, 64>& mac);

    SendFunction m_send;
    Bytes m_output;
};
