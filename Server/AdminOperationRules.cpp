// The checks and texts of the administrative operations.

#include "Server/AdminOperationRules.h"

#include "Server/Ftp/FtpReplies.h"
#include "shared/Net/IPAccessManager.h"
#include "shared/Net/IpAccessEntry.h"

#include <string_view>

namespace adminrules {

namespace {

// Characters a virtual directory's name may not hold.
constexpr std::wstring_view kForbiddenDirectoryCharacters = L":/\\<>?*|";

std::wstring joined(const std::vector<std::wstring>& texts, std::wstring_view separator)
{
	std::wstring text;
	for (const std::wstring& piece : texts)
	{
		if (!text.empty())
			text += separator;
		text += piece;
	}
	return text;
}

} // namespace

std::wstring missingGroupsMessage(const std::wstring& userName, const std::vector<std::wstring>& groups)
{
	return L"Cannot add '" + userName + L"' to missing groups : [ '" + joined(groups, L"', '") + L"' ]";
}

std::optional<std::wstring> checkNewVirtualDirectory(const std::wstring& name, const std::wstring& path)
{
	if (name.empty())
		return L"A virtual directory name cannot be empty";
	if (path.empty())
		return L"A virtual directory path cannot be empty";
	if (name.find_first_of(kForbiddenDirectoryCharacters) != std::wstring::npos)
		return L"A directory name cannot contain : / \\ < > ? * |";
	return std::nullopt;
}

std::optional<std::wstring> checkDirectoryRemoval(const std::wstring& ownerName, const std::wstring& directoryName,
	const wchar_t* noOwner)
{
	if (ownerName.empty())
		return noOwner;
	if (directoryName.empty())
		return L"No directory name specified";
	return std::nullopt;
}

std::wstring groupMembersMessage(const std::vector<std::wstring>& members)
{
	return L"The following accounts are still members of this group: " + joined(members, L", ");
}

std::wstring groupMappingsMessage(const std::vector<std::wstring>& mappings)
{
	return L"The following mappings are using this group: \n" + joined(mappings, L", ");
}

std::optional<std::wstring> checkIpRangeOrder(const CIpAccessEntry& entry)
{
	if (entry.isRange() && entry.getAddressTo() < entry.getAddress())
		return L"When entering a range of IP Addresses, the 'From' address\nhas to be less than or equal to the "
			   L"'To' address.";
	return std::nullopt;
}

std::wstring ipRangeAddedLine(const CIpAccessEntry& entry, int outcome)
{
	const std::wstring text = entry.getAddressText();
	switch (outcome)
	{
	case kIpEntryAdded:
		return L"IP range " + text + L" added to the IP access list";
	case kIpEntryReplaced:
		return L"Existing IP range " + text + L" updated in the IP access list";
	default:
		return L"Unable to add IP range " + text + L" to the IP access list";
	}
}

std::wstring ipRangeDeletedLine(const CIpAccessEntry& entry)
{
	return L"IP address entry '" + entry.getAddressText() + L"' deleted from the IP access list";
}

std::wstring defaultFtpMessage(std::int32_t kind)
{
	switch (kind)
	{
	case ProtocolMessageWelcome:
		return ftpreply::kDefaultWelcome;
	case ProtocolMessageGoodbye:
		return ftpreply::kDefaultGoodbye;
	case ProtocolMessageRefused:
		return ftpreply::kDefaultRefused;
	case ProtocolMessageConnectionLimit:
		return ftpreply::kDefaultConnectionLimit;
	default:
		return {};
	}
}

std::wstring protocolMessageKey(std::int32_t kind)
{
	switch (kind)
	{
	case ProtocolMessageWelcome:
		return L"message.welcome";
	case ProtocolMessageGoodbye:
		return L"message.goodbye";
	case ProtocolMessageRefused:
		return L"message.welcomeDenied";
	case ProtocolMessageConnectionLimit:
		return L"message.connectionLimit";
	default:
		return {};
	}
}

} // namespace adminrules
