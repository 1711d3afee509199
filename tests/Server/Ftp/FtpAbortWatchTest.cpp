// Every transfer loop of the data connection watches the control connection
// for ABOR: downloads through the buffered sender and through the kernel,
// uploads, and listings. The session's control connection is one end of a
// socket pair the test writes to; the data connection's client never reads
// (or never sends), so only the watch can end the transfer.

#include "tests/Server/Ftp/FtpTransferTestSupport.h"

#include "Server/Ftp/DataConnection.h"
#include "Server/Ftp/FtpUser.h"
#include "Server/Ftp/ListFormatter.h"
#include "ServerAPI/FilePermissions.h"
#include "tests/shared/Common/LogTestAppender.h"

#include <gtest/gtest.h>

#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <future>
#include <string>

namespace {

using namespace std::chrono_literals;
using transfertest::TransferRig;

// The session of a rig gets a control connection: the test's end of it.
platform::UniqueFd attachControl(TransferRig& rig)
{
	int pair[2] = {-1, -1};
	EXPECT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair), 0);
	EXPECT_EQ(rig.session.Attach(pair[0]), 1);
	return platform::UniqueFd(pair[1]);
}

void sendLine(int fd, const std::string& line)
{
	const std::string bytes = line + "\r\n";
	ASSERT_EQ(::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL), static_cast<ssize_t>(bytes.size()));
}

struct Case
{
	const char* what;
	// Runs the transfer on the rig; true when it succeeded.
	std::function<bool(TransferRig&)> transfer;
};

TEST(FtpAbortWatch, EveryTransferLoopStopsAtAnAbor)
{
	constexpr std::uintmax_t kBigFile = 64ull * 1024 * 1024;
	const Case cases[] = {
		{"download through the buffered sender",
			[](TransferRig& rig) {
				const std::wstring path = rig.file("big.bin", "");
				std::filesystem::resize_file(std::filesystem::path(path), kBigFile);
				return rig.session.dataConnection().SendFile(transfertest::beneathItsFolder(path), L"/big.bin", 0) == 1;
			}},
		{"download through the kernel",
			[](TransferRig& rig) {
				const std::wstring path = rig.file("big.bin", "");
				std::filesystem::resize_file(std::filesystem::path(path), kBigFile);
				return rig.session.dataConnection().SendFileEx(transfertest::beneathItsFolder(path), L"/big.bin", 0) == 1;
			}},
		{"upload the client no longer feeds",
			[](TransferRig& rig) {
				const std::string part(100000, 'u');
				EXPECT_EQ(::send(rig.client.get(), part.data(), part.size(), MSG_NOSIGNAL),
					static_cast<ssize_t>(part.size()));
				return rig.session.dataConnection().StoreFile(transfertest::beneathItsFolder(rig.file("up.bin")), L"/up.bin", 0);
			}},
		{"listing",
			[](TransferRig& rig) {
				const std::filesystem::path folder = rig.folder.path() / "many";
				std::filesystem::create_directories(folder);
				for (int i = 0; i < 3000; ++i)
					logtest::writeFile(folder / ("entry-with-a-long-name-" + std::to_string(i)), "");
				CListFormatter formatter;
				return rig.session.dataConnection().SendDirectory(transfertest::beneathItsFolder(folder.wstring()),
						   FilePermission::ListFiles | FilePermission::ListDir, 0, formatter)
					== 1;
			}},
	};
	for (const Case& c : cases) {
		SCOPED_TRACE(c.what);
		TransferRig rig;
		rig.connect();
		const platform::UniqueFd control = attachControl(rig);
		// The client's data socket takes as little as it can.
		const int small = 4096;
		::setsockopt(rig.client.get(), SOL_SOCKET, SO_RCVBUF, &small, sizeof small);
		sendLine(control.get(), "NOOP");
		sendLine(control.get(), "ABOR");

		CFtpAbortWatch::Scope watching(rig.session.abortWatch());
		auto running = std::async(std::launch::async, [&] { return c.transfer(rig); });
		ASSERT_EQ(running.wait_for(30s), std::future_status::ready) << "the transfer did not stop";
		EXPECT_FALSE(running.get());
		EXPECT_TRUE(rig.session.abortWatch().aborted());
		// The NOOP before the ABOR waits for after the transfer.
		EXPECT_FALSE(rig.session.takeQueuedAbort());
	}
}

TEST(FtpAbortWatch, WithoutAnAborTheTransferRunsToItsEnd)
{
	TransferRig rig;
	rig.connect();
	const platform::UniqueFd control = attachControl(rig);
	sendLine(control.get(), "NOOP");
	const std::string data = transfertest::patternBytes(300000);
	const std::wstring path = rig.file("up.bin");

	CFtpAbortWatch::Scope watching(rig.session.abortWatch());
	std::thread sender([&] {
		rig.sendAndClose(data);
	});
	EXPECT_TRUE(rig.session.dataConnection().StoreFile(transfertest::beneathItsFolder(path), L"/up.bin", 0));
	sender.join();
	EXPECT_FALSE(rig.session.abortWatch().aborted());
	EXPECT_EQ(rig.contents(path), data);
}

TEST(FtpAbortWatch, ADisarmedWatchNeverReadsTheControlConnection)
{
	TransferRig rig;
	const platform::UniqueFd control = attachControl(rig);
	sendLine(control.get(), "ABOR");
	CFtpAbortWatch& watch = rig.session.abortWatch();
	EXPECT_EQ(watch.wakeDescriptor(), -1);
	EXPECT_FALSE(watch.check());
	EXPECT_FALSE(watch.interrupted(true));
	// The line is still there for the session to read.
	char byte = 0;
	EXPECT_EQ(::recv(rig.session.getHandle(), &byte, 1, MSG_PEEK | MSG_DONTWAIT), 1);
}

} // namespace
