#pragma once
// One file transfer in progress as the administration tools see it: whose
// session, which file, which way, whether encrypted, how far, how fast and
// how long still. The server keeps a richer record per running transfer and
// hands out copies of this part.

#include <cstdint>
#include <string>

class CFileTransfer {
public:
	// The direction, numbered as the administration API numbers it.
	enum TransferType : std::int32_t {
		Download = 0, // server to client
		Upload = 1,   // client to server
	};

	// Shown until the first progress report.
	static constexpr const wchar_t* kTimeLeftUnknown = L"Unknown";

	CFileTransfer() = default;
	// A transfer that starts now at `position` of `size` bytes (0 when the
	// size is unknown): 0 percent, no rate, time left unknown.
	CFileTransfer(std::int32_t id, std::int32_t type, std::wstring user, std::wstring localFilename,
	              std::wstring remoteFilename, std::uint64_t position, std::uint64_t size, bool secure);
	CFileTransfer(const CFileTransfer&) = default;
	CFileTransfer& operator=(const CFileTransfer&) = default;
	CFileTransfer(CFileTransfer&&) = default;
	CFileTransfer& operator=(CFileTransfer&&) = default;
	virtual ~CFileTransfer();

	// Equal, and ordered, by the session id alone (compared unsigned).
	bool operator==(const CFileTransfer& other) const;
	bool operator<(const CFileTransfer& other) const;

	std::int32_t ID = 0;          // connection id of the session
	std::int32_t type = Download; // TransferType
	std::int32_t isSecure = 0;    // 1 when the data channel is encrypted
	std::wstring localFilename;   // the file's real path on the server
	std::wstring remoteFilename;  // the path as the client named it
	std::wstring user;
	std::uint64_t percentElapsed = 0; // 0 to 100
	std::uint64_t currentPosition = 0;
	std::uint64_t totalSize = 0; // 0: unknown
	double transferRate = 0.0;   // bytes per second
	// "hh:mm:ss" (more hour digits when needed); empty for an upload of
	// unknown size.
	std::wstring timeLeft = kTimeLeftUnknown;
};
