#pragma once
// The packet MAC of one direction of an SSH connection, and the table that
// turns a negotiated MAC name into its definition. The table also holds the
// authenticated-encryption names, whose MAC slot carries the cipher's name
// and computes nothing of its own.
//
// The table is filled once by initDefinitions during the server's
// initialisation, before any SSH connection exists, and is only read
// afterwards, without locking, from every connection thread.

#include "shared/SSH/MacDef.h"
#include "shared/Security/openssl_unique_ptr.h"

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

class CMac {
public:
    // Copies what it needs from the definition and keeps no reference to it.
    // A truncating definition gives an output of truncateBits / 8 bytes.
    explicit CMac(const CMacDef& definition);
    ~CMac();
    CMac(const CMac&) = delete;
    CMac& operator=(const CMac&) = delete;

    const std::wstring& name() const { return m_name; }
    std::int32_t type() const { return m_type; }
    const EVP_MD* digest() const { return m_digest; }
    std::uint32_t keyLength() const { return m_keyLength; }
    // Bytes sent and compared on the wire.
    std::uint32_t macLength() const { return m_macLength; }

    using Bytes = std::vector<std::uint8_t>;

    // Stores the key cut or zero-padded to the key length, then init; the
    // initialised flag.
    bool setKey(const Bytes& key);
    // Takes the key over as it is, without init (the per-packet Poly1305
    // key). True.
    bool takeKey(Bytes key);
    // Prepares the MAC context once; true when it is ready.
    bool init();
    // The MAC of one packet into output: HMAC over the sequence number
    // (4 bytes big-endian) and the data, Poly1305 over the data alone.
    // Writes the whole digest when capacity allows, never fewer than
    // macLength bytes; false after an error line when capacity is below
    // macLength or the computation fails.
    bool compute(std::uint32_t sequence, const std::uint8_t* data, std::uint64_t length, std::uint8_t* output,
                 std::uint32_t capacity);
    bool isInitialised() const { return m_initialised; }
    const Bytes& key() const { return m_key; }

    // Fills the MAC table when it is empty. Always true.
    static bool initDefinitions();

    // A new, unkeyed MAC for the name; empty when the name has no row.
    static std::shared_ptr<CMac> create(std::wstring_view name);

    static std::size_t definitionCount() { return s_definitions.size(); }

private:
    std::wstring m_name;
    std::int32_t m_type = 0;
    const EVP_MD* m_digest = nullptr;
    std::uint32_t m_keyLength = 0;
    std::uint32_t m_macLength = 0;
    Bytes m_key;
    openssl_unique_ptr<EVP_MAC_CTX> m_context;
    std::string m_digestName;
    bool m_initialised = false;

    static std::map<std::wstring, std::shared_ptr<CMacDef>, std::less<>> s_definitions;
};
