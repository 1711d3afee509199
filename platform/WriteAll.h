#pragma once
// Writing a whole buffer to a file descriptor.

#include <cerrno>
#include <string_view>

#include <unistd.h>

namespace platform {

// Writes every byte, going on after interrupted and partial writes. False,
// with errno set, when a write fails or writes nothing.
inline bool writeAll(int fd, std::string_view bytes)
{
	while (!bytes.empty()) {
		const ssize_t written = ::write(fd, bytes.data(), bytes.size());
		if (written < 0 && errno == EINTR)
			continue;
		if (written <= 0)
			return false;
		bytes.remove_prefix(static_cast<std::size_t>(written));
	}
	return true;
}

} // namespace platform
