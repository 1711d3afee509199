#pragma once
// The crypto state of one direction of an SSH connection: the packet
// sequence number and the cipher and MAC in force. Before the first key
// exchange both directions use cipher "none" and MAC "none".

#include "shared/SSH/Cipher.h"
#include "shared/SSH/Mac.h"

#include <cstdint>
#include <memory>
#include <string>

class CSshCrypto {
public:
    // Cipher and MAC "none"; true when both could be set up.
    bool initNone();
    // Puts new keys in force; the sequence number is kept.
    void install(std::shared_ptr<CCipher> cipher, std::shared_ptr<CMac> mac);

    // Bytes of MAC sent after each packet: 0 for authenticated ciphers,
    // which carry a tag instead, and without a cipher.
    std::uint32_t macLength() const;
    // The alignment unit of packets: the cipher's block size, else 8.
    std::uint16_t blockSize() const;
    // The tag length of an authenticated cipher, else 0.
    std::uint32_t tagLength() const;
    bool isChaChaPoly() const;
    // "aes256-ctr, hmac-sha2-256"; the cipher name alone without a MAC.
    std::wstring describe() const;

    const std::shared_ptr<CCipher>& cipher() const { return m_cipher; }
    const std::shared_ptr<CMac>& mac() const { return m_mac; }

    std::uint32_t sequence = 0;

private:
    std::shared_ptr<CCipher> m_cipher;
    std::shared_ptr<CMac> m_mac;
};
