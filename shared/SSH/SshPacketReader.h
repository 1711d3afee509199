#pragma once
// Turns the bytes one SSH connection receives into binary packets (RFC 4253
// section 6): decrypts each packet with the read direction's cipher, checks
// its MAC or tag and its length fields, and hands the payload on. It never
// blocks: it works on the bytes already appended to its input.
//
// Block and stream ciphers with a MAC over the plaintext decrypt the first
// block to learn the length, then the rest; authenticated ciphers (AES-GCM,
// chacha20-poly1305) read the length first, check the tag, then decrypt the
// packet in one step.
//
// Any fault fails the packet and records the disconnect reason to send:
// protocol error for lengths, padding and framing, MAC error for a MAC or
// tag that does not match. With a CBC cipher neither a bad length nor a bad
// MAC is answered before the packet limit's worth of bytes has arrived, so
// the answer's timing tells nothing about the decrypted length.

#include "shared/SSH/SshCrypto.h"
#include "shared/SSH/SshHeader.h"
#include "shared/SSH/SshPacket.h"

#include <cstdint>
#include <string>

enum class SshStatus : std::int32_t {
    Incomplete = 0,
    Complete = 1,
    AlreadyDone = 3,
    Failed = 5,
};

class CSSHPacketReader {
public:
    using Bytes = CBuffer::Bytes;

    CSSHPacketReader();

    void append(const std::uint8_t* data, std::size_t length) { m_input.insert(m_input.end(), data, data + length); }

    // The next complete packet, if the input holds it.
    SshStatus read(const CSshCrypto& crypto, CSshPacket& packet);

    // Moves as much of the next packet as possible from the input to the
    // output buffer; false when the packet is bad.
    bool decrypt(const CSshCrypto& crypto);
    std::uint64_t bytesNeededForDecrypt(const CSshHeader& header) const;
    // Decrypts n input bytes onto the end of out and consumes them; false,
    // consuming nothing, when the cipher fails or fewer bytes are there.
    bool decryptBytes(std::uint64_t n, Bytes& out, const CSshCrypto& crypto);

    // Takes the client's identification line off the front of the input
    // (without its CR LF or LF); the bytes after it stay for the first
    // packet. Failed for a first line that is not SSH-2.0 or SSH-1.99, that
    // is longer than 255 bytes with its terminator, or whose first 7 (8)
    // bytes already cannot begin one; AlreadyDone once a line was accepted.
    SshStatus readVersion(std::string& line);

    // Empties both buffers and forgets the identification line.
    void reset();

    Bytes& input() { return m_input; }
    const Bytes& output() const { return m_output; }
    bool identificationReceived() const { return m_identificationReceived; }
    void setIdentificationReceived(bool received) { m_identificationReceived = received; }

    // The disconnect reason of the last failure (2 protocol error, 5 MAC error).
    std::uint32_t failureReason() const { return m_failureReason; }

    // Removes the first min(n, size) bytes.
    static void consume(Bytes& buffer, std::uint64_t n);

private:
    bool decryptClassic(const CSshCrypto& crypto, std::uint16_t blockSize);
    bool decryptAead(const CSshCrypto& crypto, std::uint16_t blockSize, std::uint32_t tagLength);
    bool checkChaChaTag(const CSshCrypto& crypto, std::uint32_t packetLength, std::uint32_t tagLength);
    bool fail(std::uint32_t reason);
    // CBC: swallow input until `consumedSoFar` reaches the packet limit, then fail.
    void startDiscard(std::uint64_t consumedSoFar);
    SshStatus continueDiscard();

    Bytes m_input;
    Bytes m_output;
    bool m_identificationReceived = false;
    std::uint32_t m_failureReason = 0;
    bool m_discarding = false;
    std::uint64_t m_discardLeft = 0;
};
