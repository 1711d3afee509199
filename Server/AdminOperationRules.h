#pragma once
// The checks and texts of the server's administrative operations on
// accounts, listeners and the IP access list, apart from the stores they
// change, so that each rule stands on its own.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

class CIpAccessEntry;

namespace adminrules {

// "Cannot add '<user>' to missing groups : [ 'a', 'b' ]".
std::wstring missingGroupsMessage(const std::wstring& userName, const std::vector<std::wstring>& groups);

// The first thing wrong with a new virtual directory's name and path
// (the name before the path), or nothing.
std::optional<std::wstring> checkNewVirtualDirectory(const std::wstring& name, const std::wstring& path);

// Why a virtual directory cannot be removed from an account before the
// account is looked up: no owner name (noOwner says so), no directory name.
std::optional<std::wstring> checkDirectoryRemoval(const std::wstring& ownerName, const std::wstring& directoryName,
	const wchar_t* noOwner);

// The refusals of a group deletion: members, then directory mappings.
std::wstring groupMembersMessage(const std::vector<std::wstring>& members);
std::wstring groupMappingsMessage(const std::vector<std::wstring>& mappings);

// Why a from-to range cannot be added (its from address above its to
// address), or nothing for any other entry.
std::optional<std::wstring> checkIpRangeOrder(const CIpAccessEntry& entry);
// The INFO line of adding an entry, by the access list's outcome.
std::wstring ipRangeAddedLine(const CIpAccessEntry& entry, int outcome);
std::wstring ipRangeDeletedLine(const CIpAccessEntry& entry);

// The protocol texts sessions send by kind.
enum ProtocolMessageKind : std::int32_t
{
	ProtocolMessageWelcome = 0,
	ProtocolMessageGoodbye = 1,
	ProtocolMessageRefused = 2,
	ProtocolMessageConnectionLimit = 3,
};
// The reply FTP sends when none is configured; empty for other kinds.
std::wstring defaultFtpMessage(std::int32_t kind);
// The configuration key of a kind's text for the other protocols; empty for
// an unknown kind.
std::wstring protocolMessageKey(std::int32_t kind);

} // namespace adminrules
