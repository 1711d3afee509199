#include "Server/ServerFileTransfer.h"

#include <algorithm>

namespace {

constexpr std::uint64_t kFullPercent = 100;

} // namespace

CServerFileTransfer::CServerFileTransfer(std::int32_t id, std::int32_t type_, const std::wstring& user_,
                                         const std::wstring& localFilename_, const std::wstring& remoteFilename_,
                                         std::uint64_t position, std::uint64_t size, bool secure,
                                         const TransferRateClock& clock)
    : CFileTransfer(id, type_, user_, localFilename_, remoteFilename_, position, size, secure), rateMeter(clock)
{
	rateMeter.start(position, size);
}

CServerFileTransfer::~CServerFileTransfer() = default;

bool CServerFileTransfer::hasKnownSize(std::uint64_t position) const
{
	return type != Upload || (totalSize != 0 && totalSize >= position);
}

std::uint64_t CServerFileTransfer::updateProgress(std::uint64_t position)
{
	const std::uint64_t previous = rateMeter.getBytesDone();
	if (hasKnownSize(position)) {
		rateMeter.update(position);
		// A file that grew while it was sent would pass 100 percent.
		percentElapsed = std::min(rateMeter.getPercentDone(), kFullPercent);
		timeLeft = rateMeter.getTimeRemainingText();
	} else {
		rateMeter.setTotal(position);
		rateMeter.update(position);
		percentElapsed = 0;
		totalSize = 0;
		timeLeft.clear();
	}
	currentPosition = position;
	transferRate = rateMeter.getLastRate();
	return position > previous ? position - previous : 0;
}
