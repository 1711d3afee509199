#include "platform/GatheredSend.h"

#include "platform/LastError.h"

#include <cerrno>
#include <poll.h>
#include <sys/socket.h>
#include <sys/uio.h>

namespace platform {

namespace {

// Waits until fd can take more bytes; false when asked to stop or the wait fails.
bool waitWritable(int fd, const std::function<bool()>& shouldStop, int waitSliceMs)
{
	for (;;)
	{
		if (shouldStop && shouldStop())
			return false;
		pollfd entry{fd, POLLOUT, 0};
		const int ready = ::poll(&entry, 1, waitSliceMs);
		if (ready > 0)
			return true;
		if (ready < 0 && errno != EINTR)
			return false;
	}
}

} // namespace

bool sendGathered(int fd, SendBuffer first, SendBuffer second, const std::function<bool()>& shouldStop,
	int waitSliceMs)
{
	iovec parts[2] = {{const_cast<std::uint8_t*>(first.data), first.length},
		{const_cast<std::uint8_t*>(second.data), second.length}};
	std::size_t index = 0;
	const auto skipSent = [&parts, &index] {
		while (index < 2 && parts[index].iov_len == 0)
			++index;
	};
	skipSent();
	while (index < 2)
	{
		msghdr message{};
		message.msg_iov = parts + index;
		message.msg_iovlen = 2 - index;
		const ssize_t sent = ::sendmsg(fd, &message, MSG_NOSIGNAL | MSG_DONTWAIT);
		if (sent < 0)
		{
			if (errno == EINTR)
				continue;
			if ((errno == EAGAIN || errno == EWOULDBLOCK) && waitWritable(fd, shouldStop, waitSliceMs))
				continue;
			setLastErrorFromErrno();
			return false;
		}
		auto remaining = static_cast<std::size_t>(sent);
		while (index < 2 && remaining > 0)
		{
			const std::size_t taken = remaining < parts[index].iov_len ? remaining : parts[index].iov_len;
			parts[index].iov_base = static_cast<std::uint8_t*>(parts[index].iov_base) + taken;
			parts[index].iov_len -= taken;
			remaining -= taken;
			skipSent();
		}
		skipSent();
	}
	return true;
}

} // namespace platform
