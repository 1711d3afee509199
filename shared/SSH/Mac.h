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

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>

class CMac {
public:
    // Copies what it needs from the definition and keeps no reference to it.
    // A truncating definition gives an output of truncateBits / 8 bytes.
    explicit CMac(const CMacDef& definition);

    const std::wstring& name() const { return m_name; }
    std::int32_t type() const { return m_type; }
    const EVP_MD* digest() const { return m_digest; }
    std::uint32_t keyLength() const { return m_keyLength; }
    // Bytes sent and compared on the wire.
    std::uint32_t macLength() const { return m_macLength; }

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

    static std::map<std::wstring, std::shared_ptr<CMacDef>, std::less<>> s_definitions;
};
