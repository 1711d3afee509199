#pragma once
// The SSH algorithm allow-lists a settings upgrade writes: a configured
// comma-separated list narrowed to the algorithms the SSH catalogue offers
// in that category and carries no warning about (SHA-1 or 1024-bit key
// exchange, Triple-DES, no encryption...). Configured order is kept; empty
// items, unknown names and warned names are dropped.
//
// An empty allow-list makes a listener offer every algorithm of its
// category, warned ones included, so a list that narrows to nothing becomes
// the catalogue's whole unwarned set instead.
//
// Pure functions over constant tables: any thread may call them.

#include <string>
#include <string_view>

namespace sshAllowList {

// For "secure.ssh.keyExchangeListV2".
std::wstring keyExchange(std::wstring_view configured);
// For "secure.ssh.cipherListV2".
std::wstring cipher(std::wstring_view configured);

} // namespace sshAllowList
