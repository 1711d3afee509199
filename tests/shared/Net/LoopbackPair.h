#pragma once

// Test helpers for session sockets: a listening socket on 127.0.0.1 with a
// port the system chose, plain client sockets connected to it, and a small
// reader of what a client receives.

#include "shared/Net/BaseSocket.h"
#include "platform/UniqueFd.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <iterator>
#include <string>

namespace loopback {

// A TCP port of 127.0.0.1 nobody listens on right now (the system's choice).
inline std::uint16_t freePort()
{
	const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
	sockaddr_in address{};
	address.sin_family = AF_INET;
	address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
	socklen_t length = sizeof address;
	std::uint16_t port = 0;
	if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0
		&& ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) == 0)
		port = ntohs(address.sin_port);
	::close(fd);
	return port;
}

struct Listener
{
	CBaseSocket socket;
	unsigned port = 0;

	Listener() {
		EXPECT_EQ(socket.CreateSocket(0, L"127.0.0.1", AF_INET, SOCK_STREAM, IPPROTO_TCP, true, false), 1);
		EXPECT_TRUE(socket.Listen());
		wchar_t text[64];
		EXPECT_TRUE(socket.getLocalAddress(text, std::size(text), port));
	}
};

// A client socket connected to 127.0.0.1:port, optionally bound to `from`
// first; -1 on failure.
inline int connectClient(unsigned port, const char* from = nullptr) {
	const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
	if (fd < 0)
		return -1;
	if (from != nullptr) {
		sockaddr_in local{};
		local.sin_family = AF_INET;
		::inet_pton(AF_INET, from, &local.sin_addr);
		if (::bind(fd, reinterpret_cast<sockaddr*>(&local), sizeof local) != 0) {
			::close(fd);
			return -1;
		}
	}
	sockaddr_in peer{};
	peer.sin_family = AF_INET;
	peer.sin_port = htons(static_cast<std::uint16_t>(port));
	::inet_pton(AF_INET, "127.0.0.1", &peer.sin_addr);
	if (::connect(fd, reinterpret_cast<sockaddr*>(&peer), sizeof peer) != 0) {
		::close(fd);
		return -1;
	}
	return fd;
}

// What arrives on fd until the peer closes or nothing comes for `quiet`.
// closed tells whether the peer closed (end of stream or reset).
inline std::string readUntilQuiet(int fd, std::chrono::milliseconds quiet, bool* closed = nullptr) {
	std::string text;
	if (closed != nullptr)
		*closed = false;
	for (;;) {
		pollfd entry{fd, POLLIN, 0};
		if (::poll(&entry, 1, static_cast<int>(quiet.count())) <= 0)
			return text;
		char buffer[4096];
		const ssize_t count = ::recv(fd, buffer, sizeof buffer, 0);
		if (count <= 0) {
			if (closed != nullptr)
				*closed = true;
			return text;
		}
		text.append(buffer, static_cast<std::size_t>(count));
	}
}

// What arrives on fd until `count` bytes came, the peer closed, or `limit`
// passed.
inline std::string readAtLeast(int fd, std::size_t count, std::chrono::milliseconds limit) {
	std::string text;
	const auto end = std::chrono::steady_clock::now() + limit;
	while (text.size() < count) {
		const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
		if (left.count() <= 0)
			break;
		pollfd entry{fd, POLLIN, 0};
		if (::poll(&entry, 1, static_cast<int>(left.count())) <= 0)
			break;
		char buffer[4096];
		const ssize_t got = ::recv(fd, buffer, std::min(sizeof buffer, count - text.size()), 0);
		if (got <= 0)
			break;
		text.append(buffer, static_cast<std::size_t>(got));
	}
	return text;
}

// Waits up to `limit` for the peer to close fd (data before the close is
// ignored); true when it closed.
inline bool waitForClose(int fd, std::chrono::milliseconds limit) {
	const auto end = std::chrono::steady_clock::now() + limit;
	while (std::chrono::steady_clock::now() < end) {
		bool closed = false;
		readUntilQuiet(fd, std::chrono::milliseconds(100), &closed);
		if (closed)
			return true;
	}
	return false;
}

} // namespace loopback
