#pragma once
// The account-policy hooks that sessions and listener handlers call: the
// start and end of a session, the file-extension rule, and the three steps
// of every transfer (its start once the file is open, its progress, its
// end). The server's account policy implements them; every operation may be
// called from any thread.

#include <cstdint>
#include <string>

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
	// A transfer of the session has finished, successfully or not; called
	// once the file is closed.
	virtual void fileTransferEnded(const CConnectionMeta& session, const CTransferredFileMeta& transfer) = 0;

	// A transfer has its file open: the real path, the path the client
	// named, the size (an upload passes its start offset), the start offset,
	// whether it is a download and whether its channel is protected. Hooks
	// that do not follow transfers ignore it.
	virtual void newTransfer(const CConnectionMeta& session, const std::wstring& localPath,
		const std::wstring& clientName, std::uint64_t totalSize, std::uint64_t startPosition, bool download,
		std::int32_t secure);
	// The running transfer of the connection has reached the position
	// (start offset plus bytes moved).
	virtual void updateTransferProgress(std::int32_t connectionId, std::uint64_t position);
	// Whether the server's file-extension rule lets the name through; hooks
	// without a rule let every name through.
	virtual bool isFileExtensionAllowed(const std::wstring& path) const;
};

inline void IClientServices::newTransfer(const CConnectionMeta&, const std::wstring&, const std::wstring&,
	std::uint64_t, std::uint64_t, bool, std::int32_t)
{
}

inline void IClientServices::updateTransferProgress(std::int32_t, std::uint64_t) {}

inline bool IClientServices::isFileExtensionAllowed(const std::wstring&) const
{
	return true;
}
