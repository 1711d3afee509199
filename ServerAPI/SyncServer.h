#pragma once
// One backup server this server copies its configuration and accounts to:
// where it is, how to log in to it, which kinds of data it receives, and how
// the last synchronisation went. The password is a secret: it is kept
// encrypted wherever it is stored and never written to a log.

#include <cstdint>
#include <optional>
#include <string>

// The attributes of a backup server's "include" element; an attribute the
// element leaves out is empty.
struct CSyncIncludeAttributes {
	std::optional<bool> users;
	std::optional<bool> groups;
	std::optional<bool> configuration;
	std::optional<bool> authentication;
	std::optional<bool> requestedAccounts;
	std::optional<bool> ipSettings;
	std::optional<bool> events;
	std::optional<bool> sharedFiles;
	std::optional<bool> admins;
	std::optional<bool> folderMonitors;
	std::optional<bool> userCustomSettings;
	std::optional<bool> savedReports;
	std::optional<bool> storageOverrides;
};

class CSyncServer {
public:
	// The kinds of data sent, one bit each.
	static constexpr std::int32_t kIncludeAccounts = 0x1; // users and groups
	static constexpr std::int32_t kIncludeConfiguration = 0x2;
	static constexpr std::int32_t kIncludeAuthentication = 0x4;
	static constexpr std::int32_t kIncludeRequestedAccounts = 0x8;
	static constexpr std::int32_t kIncludeIpSettings = 0x10;
	static constexpr std::int32_t kIncludeEvents = 0x20;
	static constexpr std::int32_t kIncludeSharedFiles = 0x40;
	static constexpr std::int32_t kIncludeAdmins = 0x80;
	static constexpr std::int32_t kIncludeFolderMonitors = 0x100;
	static constexpr std::int32_t kIncludeUserCustomSettings = 0x200;
	static constexpr std::int32_t kIncludeSavedReports = 0x400;
	static constexpr std::int32_t kIncludeStorageOverrides = 0x800;
	static constexpr std::int32_t kIncludeEverything = -1;

	// Outcomes of the last synchronisation.
	static constexpr std::int32_t kSyncStatusUnknown = 0;
	static constexpr std::int32_t kSyncStatusSuccess = 1;
	static constexpr std::int32_t kSyncStatusFail = 2;

	// A new partner connects with TLS; a stored record that says otherwise
	// keeps its choice.
	CSyncServer() = default;
	CSyncServer(std::wstring guid, std::wstring host, std::int32_t port, bool useSSL, std::wstring username,
		std::wstring password);

	// True when every bit of the mask is in the include mask.
	bool includes(std::int32_t mask) const { return (include & mask) == mask; }

	// The include mask an "include" element gives: every kind when there is
	// no element; with one, a left-out attribute counts as set, except
	// storageOverrides, and users and groups share one bit that either sets.
	static std::int32_t includeMaskFrom(const std::optional<CSyncIncludeAttributes>& element);

	bool enableSync = false;
	std::wstring guid;
	std::wstring host;
	std::int32_t port = 0;
	bool useSSL = true;
	bool includePassivePortRange = false;
	std::wstring username;
	std::wstring password;
	std::int64_t lastSyncTime = 0; // seconds since 1970
	std::int32_t lastSyncStatus = kSyncStatusUnknown;
	std::wstring lastSyncStatusMessage;
	std::int32_t include = kIncludeEverything;
};
