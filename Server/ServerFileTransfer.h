#pragma once
// The server's record of one running transfer: what the administration
// tools see of it (the CFileTransfer part) and the rate meter from which
// the progress figures are worked out each time the session reports a new
// byte position. The server keeps one per session while the transfer runs,
// in memory only, and changes it only under its transfer lock; the record
// has no lock of its own. A copy handed out is a copy of the CFileTransfer
// part, without the meter.

#include "ServerAPI/FileTransfer.h"
#include "shared/Common/TransferRateMeter.h"

#include <cstdint>
#include <string>

class CServerFileTransfer : public CFileTransfer {
public:
	// The user name comes before the two file names and the secure flag
	// last; the meter starts now at `position` of `size`. The clock must
	// outlive the record.
	CServerFileTransfer(std::int32_t id, std::int32_t type, const std::wstring& user, const std::wstring& localFilename,
	                    const std::wstring& remoteFilename, std::uint64_t position, std::uint64_t size, bool secure,
	                    const TransferRateClock& clock = TransferRateClock::system());
	~CServerFileTransfer() override;

	// The session reached absolute byte `position`. A download (or an upload
	// of a size the position has not passed) gets its percentage and time
	// left against the total; an upload of unknown size, or one that has
	// grown past the size it announced, keeps 0 percent, size 0 and an
	// empty time left from then on. Returns the bytes moved since the
	// previous position (0 if the position went back), for the server's own
	// rate meters.
	std::uint64_t updateProgress(std::uint64_t position);

	CTransferRateMeter rateMeter;

private:
	bool hasKnownSize(std::uint64_t position) const;
};
