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

#include <cstddef>
#include <map>
#include <memory>
#include <string>
#include <string_view>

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

private:
    std::shared_ptr<const CCipherDef> m_definition;

    using DefinitionTable = std::map<std::wstring, std::shared_ptr<CCipherDef>, std::less<>>;
    static DefinitionTable s_definitions;
    static std::map<std::wstring, bool, std::less<>> s_aeadNames;
};
