#pragma once
// One running session as the connected-user list shows it to
// administrators.

#include "shared/Net/IPAddress.h"

#include <cstdint>
#include <string>

struct CConnectedUser
{
	std::uint32_t id = 0;
	bool isSecure = false;
	std::int32_t interfaceID = -1;      // listener id of the session's thread
	std::wstring userName;
	std::wstring authenticationSourceId; // not part of the administration record
	std::wstring lastCommand;
	std::int64_t loginTime = 0;         // seconds since 1970
	std::wstring commandProgress;       // "Complete" or "In Progress"
	std::wstring client;
	std::uint32_t connectionType = 0;   // listener type bit
	CIPAddress ipAddr;
	std::int64_t reserved1 = 0;         // left at zero here
	std::int64_t reserved2 = 0;
};

// The administration API's connection type for a listener type bit:
// 2 -> 1, 4 -> 2, 8 -> 3, 16 -> 4, 32 -> 6, 64 -> 7, 128 -> 5, else 0.
std::int32_t connectionTypeForApi(std::uint32_t listenerType);
