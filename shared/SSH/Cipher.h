#pragma once
// The packet cipher of one direction of an SSH connection, and the tables
// that turn a negotiated encryption name into its definition: every cipher
// the transport knows, and the names whose cipher carries its own integrity
// tag (authenticated encryption).
//
// The tables are filled once by initDefinitions during the server's
// initialisation, before any SSH connection exists, and are only read
// afterwards, without locking, from every connection thread.

#include "shared/SSH/CipherDef.h"
#include "shared/Security/openssl_unique_ptr.h"

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

class CCipher {
public:
    // Built by create: holds a shared reference to its definition for its
    // whole life; not keyed.
    explicit CCipher(std::shared_ptr<const CCipherDef> definition);

    const CCipherDef& definition() const { return *m_definition; }
    // The unencrypted state: the definition's number is 0.
    bool isNone() const { return m_definition->number == kCipherNumberNone; }

    // Fills the cipher table and the authenticated-encryption table, each
    // only when it is empty. Always true.
    static bool initDefinitions();

    // A new, unkeyed cipher for the name; empty when the name has no row.
    static std::shared_ptr<CCipher> create(std::wstring_view name);
    // A copy of the name's row; false, leaving `out` alone, when it has none.
    static bool getDefinition(std::wstring_view name, CCipherDef& out);
    // Whether the name's cipher is authenticated encryption.
    static bool isAead(std::wstring_view name);

    static std::size_t definitionCount() { return s_definitions.size(); }
    static std::size_t aeadNameCount() { return s_aeadNames.size(); }

    using Bytes = std::vector<std::uint8_t>;

    // Directions of init.
    static constexpr int kDecrypt = 0; // client to server
    static constexpr int kEncrypt = 1; // server to client

    // Keys the cipher for one direction. The key and IV must be at least as
    // long as the definition asks; longer ones are cut. False, after an
    // error line on the logger "ssh", when the cipher cannot be keyed.
    bool init(const Bytes& key, const Bytes& iv, int mode);
    int mode() const { return m_mode; }

    // Transforms one packet. src holds aadLength bytes of additional data
    // (the packet length on authenticated paths), then length bytes to
    // transform, then, when decrypting with a tag, tagLength bytes of tag;
    // dst receives the additional data, the transformed bytes and, when
    // encrypting with a tag, the tag. A length that is not a whole number
    // of blocks, a failed transform and a tag that does not match are
    // failures. For chacha20-poly1305 decryption, dst's first 4 bytes get
    // the length (already read with getChaChaLength) and src's 4 length
    // bytes are skipped.
    bool crypt(std::uint8_t* dst, const std::uint8_t* src, std::uint64_t length, std::uint32_t aadLength,
               std::uint32_t tagLength, std::uint32_t sequence);

    // chacha20-poly1305 (OpenSSH PROTOCOL.chacha20poly1305): the packet
    // length is sealed with the header key, the packet with the main key at
    // block counter 1, and the Poly1305 key is block 0 of the main key.
    bool getChaChaLength(std::uint32_t sequence, const std::uint8_t* src, std::uint32_t& length);
    bool putChaChaLength(std::uint32_t sequence, std::uint8_t* dst, const std::uint8_t* src, std::uint32_t count);
    bool setChaChaIV(std::uint32_t sequence);
    // The packet's 32-byte Poly1305 key; the bytes are returned even when
    // the flag is false.
    std::pair<bool, Bytes> genChaChaPolyMacKey(std::uint32_t sequence);

private:
    void setKeyLength(const Bytes& key);
    bool discardKeystream();
    bool initChaChaHeader(const EVP_CIPHER* cipher, const Bytes& key);
    bool cryptGcmPrologue(const std::uint8_t* src, std::uint64_t length, std::uint32_t aadLength,
                          std::uint32_t tagLength, std::uint8_t* dst);
    bool cryptGcmEpilogue(std::uint8_t* dst, std::uint64_t length, std::uint32_t aadLength, std::uint32_t tagLength);

    std::shared_ptr<const CCipherDef> m_definition;
    int m_mode = kDecrypt;
    openssl_unique_ptr<EVP_CIPHER_CTX> m_context;
    openssl_unique_ptr<EVP_CIPHER_CTX> m_headerContext; // chacha20-poly1305 only
    openssl_unique_ptr<EVP_CIPHER> m_fetchedCipher;     // the FIPS "none" only

    using DefinitionTable = std::map<std::wstring, std::shared_ptr<CCipherDef>, std::less<>>;
    static DefinitionTable s_definitions;
    static std::map<std::wstring, bool, std::less<>> s_aeadNames;
};
