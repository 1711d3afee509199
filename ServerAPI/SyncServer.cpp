#include "ServerAPI/SyncServer.h"

#include <utility>

CSyncServer::CSyncServer(std::wstring partnerGuid, std::wstring partnerHost, std::int32_t partnerPort, bool tls,
	std::wstring user, std::wstring secret)
	: guid(std::move(partnerGuid)), host(std::move(partnerHost)), port(partnerPort), useSSL(tls),
	  username(std::move(user)), password(std::move(secret))
{
}

std::int32_t CSyncServer::includeMaskFrom(const std::optional<CSyncIncludeAttributes>& element)
{
	if (!element)
		return kIncludeEverything;
	const CSyncIncludeAttributes& a = *element;
	const auto setUnlessFalse = [](const std::optional<bool>& attribute) { return attribute.value_or(true); };
	std::int32_t mask = 0;
	if (setUnlessFalse(a.users) || setUnlessFalse(a.groups))
		mask |= kIncludeAccounts;
	const std::pair<const std::optional<bool>*, std::int32_t> bits[] = {
		{&a.configuration, kIncludeConfiguration},
		{&a.authentication, kIncludeAuthentication},
		{&a.requestedAccounts, kIncludeRequestedAccounts},
		{&a.ipSettings, kIncludeIpSettings},
		{&a.events, kIncludeEvents},
		{&a.sharedFiles, kIncludeSharedFiles},
		{&a.admins, kIncludeAdmins},
		{&a.folderMonitors, kIncludeFolderMonitors},
		{&a.userCustomSettings, kIncludeUserCustomSettings},
		{&a.savedReports, kIncludeSavedReports},
	};
	for (const auto& [attribute, bit] : bits)
		if (setUnlessFalse(*attribute))
			mask |= bit;
	if (a.storageOverrides.value_or(false))
		mask |= kIncludeStorageOverrides;
	return mask;
}
