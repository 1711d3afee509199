#pragma once
// The backup servers the configuration is copied to, and when. The list has
// no lock of its own: the server guards its copy with its own lock.

#include "ServerAPI/SyncServer.h"

#include <cstdint>
#include <string>
#include <vector>

class CSyncServerSettings {
public:
	static constexpr std::int32_t kDefaultIntervalMinutes = 60;

	// The first partner with exactly that guid; null when none.
	CSyncServer* findServerByGuid(const std::wstring& guid);
	const CSyncServer* findServerByGuid(const std::wstring& guid) const;
	// True when a partner other than the one with that guid (guids compared
	// without regard to case) has the host (letter case ignored) and port.
	bool hasOtherServerWithHostAndPort(const std::wstring& guid, const std::wstring& host, std::int32_t port) const;
	// Removes every partner with exactly that guid; the others keep their
	// order. True when one was removed.
	bool removeServerByGuid(const std::wstring& guid);

	bool enable = false;
	std::int32_t syncIntervalMinutes = kDefaultIntervalMinutes;
	bool syncOnServerChange = false;
	std::vector<CSyncServer> servers; // in the order they were added
};
