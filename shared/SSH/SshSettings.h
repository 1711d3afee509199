#pragma once
// The settings record of SSH sessions, copied whole into each new session.

#include "shared/SSH/SshAlgorithms.h"

#include <cstdint>
#include <string>

struct CSshSettings
{
	// SFTP option bits.
	static constexpr std::uint32_t kOwnerGroupInfo = 2;
	static constexpr std::uint32_t kLegacyHandles = 4;
	static constexpr std::uint32_t kNoExclusiveWriteLock = 8;

	bool requireEncryption = false;
	bool ignoreWindowSize = false;
	bool allowDES = false;
	bool maskServerIdentifier = false;
	bool requireStrictKex = false;
	bool duoEnabled = false;
	std::wstring duoHost;
	std::wstring duoIntegrationKey;
	std::wstring duoSecretKey;
	std::uint32_t sftpOptions = 0;
	ssh::SshEnabledAlgorithms algorithms; // key exchange, host key, cipher, MAC
};
