#pragma once
// A blocking send of two buffers in one call, the stand-in for Winsock's
// gathered WSASend: sendmsg of two iovecs (MSG_NOSIGNAL, so a closed peer
// gives an error rather than a signal), repeated after a partial send until
// everything is out. The socket is never left blocked in the kernel: while
// it cannot take more the call waits in slices and gives up as soon as
// shouldStop says so (a session being ended). On failure the last error is
// set from errno (platform::getLastError).

#include <cstddef>
#include <cstdint>
#include <functional>

namespace platform {

struct SendBuffer {
	const std::uint8_t* data = nullptr;
	std::size_t length = 0;
};

// True when both buffers were sent whole.
bool sendGathered(int fd, SendBuffer first, SendBuffer second, const std::function<bool()>& shouldStop,
	int waitSliceMs = 500);

} // namespace platform
