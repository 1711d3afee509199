#include "Server/Ftp/FileRangeReader.h"

#include "platform/LastError.h"
#include "platform/UniqueFd.h"
#include "shared/Common/Crc32Static.h"

#include <algorithm>
#include <cerrno>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace filerange {

namespace {

// Reads up to size bytes at the offset, retrying interrupted calls; -1 with
// errno on failure.
ssize_t readAt(int fd, unsigned char* buffer, std::size_t size, std::uint64_t offset)
{
	for (;;) {
		const ssize_t got = ::pread(fd, buffer, size, static_cast<off_t>(offset));
		if (got >= 0 || errno != EINTR)
			return got;
	}
}

// The range check against the size, in the order the CRC of a file range
// reports its failures: a start past the end, an end below the start, an
// end past the end.
DWORD checkRange(std::uint64_t size, std::uint64_t start, std::uint64_t end)
{
	if (start > size)
		return CCrc32Static::kErrorHandleEof;
	if (end != 0 && end < start)
		return CCrc32Static::kErrorCrc;
	if (end > size)
		return CCrc32Static::kErrorHandleEof;
	return ERROR_SUCCESS;
}

DWORD readOpenFile(int fd, std::uint64_t start, std::uint64_t end, const StopTest& stop, const BlockConsumer& consume)
{
	struct stat status {};
	if (::fstat(fd, &status) != 0)
		return platform::win32FromErrno(errno);
	if (!S_ISREG(status.st_mode))
		return ERROR_ACCESS_DENIED;
	const auto size = static_cast<std::uint64_t>(status.st_size);
	if (const DWORD rangeError = checkRange(size, start, end); rangeError != ERROR_SUCCESS)
		return rangeError;
	const std::uint64_t last = end == 0 ? size : end;
	::posix_fadvise(fd, static_cast<off_t>(start), 0, POSIX_FADV_SEQUENTIAL);

	std::vector<unsigned char> block(kBlockSize);
	std::uint64_t offset = start;
	while (offset < last) {
		if (stop && stop())
			return kCancelled;
		const auto want = static_cast<std::size_t>(std::min<std::uint64_t>(last - offset, block.size()));
		const ssize_t got = readAt(fd, block.data(), want, offset);
		if (got < 0)
			return platform::win32FromErrno(errno);
		if (got == 0)
			return CCrc32Static::kErrorHandleEof; // the file shrank under us
		consume(block.data(), static_cast<std::size_t>(got));
		offset += static_cast<std::uint64_t>(got);
	}
	return ERROR_SUCCESS;
}

} // namespace

DWORD readFileRange(const CRootedPath& file, std::uint64_t start, std::uint64_t end, const StopTest& stop,
	const BlockConsumer& consume)
{
	// The open is non-blocking, so that a FIFO cannot wait for a writer.
	platform::UniqueFd opened;
	if (const int error = file.openForReading(opened))
		return error == EISDIR ? ERROR_ACCESS_DENIED : platform::win32FromErrno(error);
	return readOpenFile(opened.get(), start, end, stop, consume);
}

} // namespace filerange
