#include "ServerAPI/SyncServerSettings.h"

#include "shared/Common/StringUtil.h"

#include <algorithm>

CSyncServer* CSyncServerSettings::findServerByGuid(const std::wstring& guid)
{
	const auto found =
		std::find_if(servers.begin(), servers.end(), [&](const CSyncServer& server) { return server.guid == guid; });
	return found == servers.end() ? nullptr : &*found;
}

const CSyncServer* CSyncServerSettings::findServerByGuid(const std::wstring& guid) const
{
	return const_cast<CSyncServerSettings*>(this)->findServerByGuid(guid);
}

bool CSyncServerSettings::hasOtherServerWithHostAndPort(const std::wstring& guid, const std::wstring& host,
	std::int32_t port) const
{
	return std::any_of(servers.begin(), servers.end(), [&](const CSyncServer& server) {
		return !equalsIgnoreCase(server.guid, guid) && equalsIgnoreCase(server.host, host) && server.port == port;
	});
}

bool CSyncServerSettings::removeServerByGuid(const std::wstring& guid)
{
	return std::erase_if(servers, [&](const CSyncServer& server) { return server.guid == guid; }) != 0;
}
