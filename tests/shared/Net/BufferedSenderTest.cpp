#include "shared/Net/BufferedSender.h"
#include "shared/Net/BlockingSocket.h"

#include "platform/Concurrency.h"
#include "platform/Network.h"
#include "platform/ProcessSpawn.h"
#include "platform/UniqueFd.h"
#include "tests/shared/Net/LoopbackPair.h"

#include <gtest/gtest.h>

#include <sys/socket.h>

#include <chrono>
#include <future>
#include <string>

namespace {

using namespace std::chrono_literals;

class BufferedSenderTest : public ::testing::Test
{
protected:
	static void SetUpTestSuite() { platform::startNetworking(); }

	// The server end `server` connected to the client `client`.
	void connect() {
		client.reset(loopback::connectClient(listener.port));
		ASSERT_TRUE(client.valid());
		ASSERT_EQ(server.Attach(listener.socket.Accept()), 1);
	}

	loopback::Listener listener;
	CBlockingSocket server;
	platform::UniqueFd client;
	Concurrency::event abort;
};

TEST_F(BufferedSenderTest, SmallBlocksWaitForAFlush) {
	connect();
	CBufferedSender sender(server, abort, false, false, 0, 16);
	EXPECT_TRUE(sender.send("abc", 3, false));
	EXPECT_TRUE(sender.send("defgh", 5, false));
	EXPECT_EQ(loopback::readUntilQuiet(client.get(), 200ms), "");
	EXPECT_EQ(sender.getTotal(), 0u);

	EXPECT_TRUE(sender.flush());
	EXPECT_EQ(loopback::readUntilQuiet(client.get(), 300ms), "abcdefgh");
	EXPECT_EQ(sender.getTotal(), 8u);
	// Nothing pending: a flush sends nothing and succeeds.
	EXPECT_TRUE(sender.flush());
	EXPECT_EQ(sender.getTotal(), 8u);
}

TEST_F(BufferedSenderTest, ABlockThatFillsTheRestIsSentWithThePendingBytes) {
	connect();
	CBufferedSender sender(server, abort, false, false, 0, 10);
	EXPECT_TRUE(sender.send("1234", 4, false));
	// 4 + 6 == capacity: not buffered.
	EXPECT_TRUE(sender.send("567890", 6, false));
	EXPECT_EQ(sender.getTotal(), 10u);
	EXPECT_EQ(loopback::readUntilQuiet(client.get(), 300ms), "1234567890");
	// A block bigger than the buffer goes out whole.
	const std::string big(100, 'x');
	EXPECT_TRUE(sender.send(big.data(), big.size(), false));
	EXPECT_EQ(sender.getTotal(), 110u);
	EXPECT_EQ(loopback::readUntilQuiet(client.get(), 300ms), big);
}

TEST_F(BufferedSenderTest, FlushWithAnEmptyBlockSendsOnlyWhatIsPending) {
	connect();
	CBufferedSender sender(server, abort, true, false, 0, 64);
	EXPECT_TRUE(sender.getOwnerFlag());
	EXPECT_TRUE(sender.send("tail", 4, false));
	EXPECT_TRUE(sender.send(nullptr, 0, true));
	EXPECT_EQ(sender.getTotal(), 4u);
	EXPECT_EQ(loopback::readUntilQuiet(client.get(), 300ms), "tail");
	EXPECT_TRUE(sender.sendDirect(nullptr, 0));
	EXPECT_TRUE(sender.sendDirect("now", 3));
	EXPECT_EQ(sender.getTotal(), 7u);
}

TEST_F(BufferedSenderTest, CompressedStreamInflatesWithPythonZlib) {
	// Python connects, reads to the end and prints the inflated text.
	const std::string script =
		"import socket, sys, zlib\n"
		"s = socket.create_connection(('127.0.0.1', int(sys.argv[1])))\n"
		"data = b''\n"
		"while True:\n"
		"    chunk = s.recv(65536)\n"
		"    if not chunk: break\n"
		"    data += chunk\n"
		"d = zlib.decompressobj()\n"
		"out = d.decompress(data)\n"
		"sys.stdout.write(out.decode() + ('|END' if d.eof else '|OPEN'))\n";
	auto python = std::async(std::launch::async, [&] {
		int exitCode = -1;
		std::string output;
		platform::runProgram({"/usr/bin/python3", "-c", script, std::to_string(listener.port)}, exitCode, &output);
		return output;
	});
	ASSERT_EQ(server.Attach(listener.socket.Accept()), 1);

	std::string expected;
	{
		CBufferedSender sender(server, abort, false, true, 6, 64);
		for (int line = 0; line < 200; ++line) {
			const std::string text = "-rw-r--r-- 1 user group " + std::to_string(line * 37) + " file" + std::to_string(line) + ".txt\r\n";
			expected += text;
			ASSERT_TRUE(sender.send(text.data(), text.size(), false));
		}
		ASSERT_TRUE(sender.send(nullptr, 0, true));
		EXPECT_GT(sender.getTotal(), 0u);
		EXPECT_LT(sender.getTotal(), expected.size());
	}
	server.Close();
	ASSERT_EQ(python.wait_for(20s), std::future_status::ready);
	EXPECT_EQ(python.get(), expected + "|END");
}

TEST_F(BufferedSenderTest, EachSyncFlushedBlockInflatesOnItsOwn) {
	connect();
	CBufferedSender sender(server, abort, false, true, -1, 4);
	ASSERT_TRUE(sender.send("first block", 11, false));
	const std::string received = loopback::readUntilQuiet(client.get(), 300ms);
	ASSERT_FALSE(received.empty());
	// A sync flush ends with the empty stored block 00 00 ff ff.
	ASSERT_GE(received.size(), 4u);
	EXPECT_EQ(received.substr(received.size() - 4), std::string("\x00\x00\xff\xff", 4));
}

TEST_F(BufferedSenderTest, AbortStopsASendToAPeerThatDoesNotRead) {
	connect();
	server.SetSockOpt(SO_SNDBUF, 4096);
	const int small = 4096;
	::setsockopt(client.get(), SOL_SOCKET, SO_RCVBUF, &small, sizeof small);
	CBufferedSender sender(server, abort, false, false, 0, 16);
	const std::string block(8 * 1024 * 1024, 'z');
	auto sending = std::async(std::launch::async, [&] { return sender.send(block.data(), block.size(), false); });
	EXPECT_EQ(sending.wait_for(300ms), std::future_status::timeout);
	abort.set();
	ASSERT_EQ(sending.wait_for(2s), std::future_status::ready);
	EXPECT_FALSE(sending.get());
	EXPECT_LT(sender.getTotal(), block.size());
}

TEST_F(BufferedSenderTest, SendToAClosedPeerFailsInsteadOfSpinning) {
	connect();
	client.reset();
	CBufferedSender sender(server, abort, false, false, 0, 16);
	const std::string block(1024 * 1024, 'q');
	auto sending = std::async(std::launch::async, [&] {
		bool ok = true;
		for (int i = 0; i < 8 && ok; ++i)
			ok = sender.send(block.data(), block.size(), false);
		return ok;
	});
	ASSERT_EQ(sending.wait_for(5s), std::future_status::ready);
	EXPECT_FALSE(sending.get());
}

} // namespace
