#include "platform/GatheredSend.h"

#include "platform/LastError.h"

#include <gtest/gtest.h>

#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <thread>
#include <vector>

namespace {

// A connected pair of stream sockets, closed on scope exit.
struct SocketPair {
	int fds[2] = {-1, -1};
	SocketPair() { EXPECT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, fds), 0); }
	~SocketPair()
	{
		for (const int fd : fds)
			if (fd >= 0)
				::close(fd);
	}
};

std::vector<std::uint8_t> counting(std::size_t size, std::uint8_t start)
{
	std::vector<std::uint8_t> bytes(size);
	for (std::size_t i = 0; i < size; ++i)
		bytes[i] = static_cast<std::uint8_t>(start + i * 7);
	return bytes;
}

TEST(GatheredSend, LargeBuffersArriveWholeAndInOrderAcrossPartialSends)
{
	SocketPair pair;
	const auto first = counting(3 * 1024 * 1024 + 5, 1);
	const auto second = counting(12, 200);
	std::vector<std::uint8_t> received;
	std::thread readerThread([&] {
		std::uint8_t buffer[8192];
		for (;;)
		{
			const ssize_t got = ::read(pair.fds[1], buffer, sizeof buffer);
			if (got <= 0)
				break;
			received.insert(received.end(), buffer, buffer + got);
		}
	});
	const bool sent = platform::sendGathered(pair.fds[0], {first.data(), first.size()}, {second.data(), second.size()},
		[] { return false; }, 20);
	::shutdown(pair.fds[0], SHUT_WR);
	readerThread.join();
	EXPECT_TRUE(sent);
	auto expected = first;
	expected.insert(expected.end(), second.begin(), second.end());
	EXPECT_EQ(received, expected);
}

TEST(GatheredSend, AnEmptySecondBufferAndNothingAtAllAreFine)
{
	SocketPair pair;
	const auto first = counting(40, 3);
	EXPECT_TRUE(platform::sendGathered(pair.fds[0], {first.data(), first.size()}, {}, nullptr));
	EXPECT_TRUE(platform::sendGathered(pair.fds[0], {}, {}, nullptr));
	std::uint8_t buffer[64];
	EXPECT_EQ(::read(pair.fds[1], buffer, sizeof buffer), 40);
}

TEST(GatheredSend, AStalledPeerIsGivenUpWhenTheSessionEnds)
{
	SocketPair pair;
	const auto big = counting(8 * 1024 * 1024, 9);
	std::atomic<int> waits{0};
	// The peer never reads: the send stops at the first wait after asked to.
	const bool sent = platform::sendGathered(pair.fds[0], {big.data(), big.size()}, {}, [&waits] {
		return waits.fetch_add(1) >= 2;
	}, 10);
	EXPECT_FALSE(sent);
	EXPECT_GE(waits.load(), 3);
}

TEST(GatheredSend, AClosedPeerIsAnErrorNotASignal)
{
	SocketPair pair;
	::close(pair.fds[1]);
	pair.fds[1] = -1;
	const auto data = counting(100, 1);
	EXPECT_FALSE(platform::sendGathered(pair.fds[0], {data.data(), data.size()}, {}, nullptr));
	EXPECT_NE(platform::getLastError(), 0u);
}

} // namespace
