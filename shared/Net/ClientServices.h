#pragma once
// The account-policy hooks that sessions and listener handlers call: the
// start and end of a session and each finished transfer. The server's
// account policy implements them; every operation may be called from any
// thread.

#include <cstdint>

class CConnectionMeta;
class CTransferredFileMeta;

class IClientServices
{
public:
	// Session hook kinds.
	static constexpr std::int32_t kLoggedIn = 0;
	static constexpr std::int32_t kLoggedOff = 2;

	virtual ~IClientServices() = default;

	// A session logged in (kLoggedIn) or ended (kLoggedOff).
	virtual void sessionEvent(std::int32_t kind, const CConnectionMeta& session) = 0;
	// A transfer of the session has finished.
	virtual void fileTransferEnded(const CConnectionMeta& session, const CTransferredFileMeta& transfer) = 0;
};
