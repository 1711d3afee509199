// The file transfers of the FTP data connection, driven directly over a
// loopback TCP pair: restart offsets, upload limits, MODE Z in both
// directions, the kernel send path, peers that go away, termination, the
// exclusive write lock, and what the account-policy hooks see.

#include "tests/Server/Ftp/FtpTransferTestSupport.h"

#include "Server/Ftp/DataConnection.h"
#include "Server/Ftp/FtpUser.h"
#include "shared/Common/CharConvert.h"
#include "tests/Server/Ftp/FtpTestSupport.h"
#include "tests/shared/Common/LogTestAppender.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <sys/file.h>
#include <sys/inotify.h>
#include <sys/socket.h>
#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <chrono>
#include <filesystem>
#include <future>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace std::chrono_literals;
using transfertest::TransferRig;
using transfertest::patternBytes;

enum class DownloadMethod { buffered, kernel };

const char* name(DownloadMethod method) { return method == DownloadMethod::buffered ? "SendFile" : "SendFileEx"; }

using transfertest::beneathItsFolder;

int runDownloadOperation(CDataConnection& data, DownloadMethod method, const std::wstring& path, std::uint64_t offset) {
	return method == DownloadMethod::buffered ? data.SendFile(beneathItsFolder(path), L"/virtual/file.bin", offset)
										: data.SendFileEx(beneathItsFolder(path), L"/virtual/file.bin", offset);
}

// Runs the download on its own thread while the test's side reads; the
// server's side is closed afterwards as the command handler does.
std::pair<int, std::string> download(TransferRig& rig, DownloadMethod method, const std::wstring& path,
	std::uint64_t offset) {
	auto result = std::async(std::launch::async, [&] {
		const int outcome = runDownloadOperation(rig.session.dataConnection(), method, path, offset);
		rig.session.dataConnection().Close();
		return outcome;
	});
	std::string received = rig.receiveAll();
	return {result.get(), received};
}

// Sends every byte from another thread (a large upload does not fit into
// the socket buffers); closes the test's side in order when `close` is set.
std::thread sendInBackground(int fd, std::string bytes, bool close) {
	return std::thread([fd, bytes = std::move(bytes), close] {
		std::size_t sent = 0;
		while (sent < bytes.size()) {
			const ssize_t n = ::send(fd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
			if (n <= 0)
				break;
			sent += static_cast<std::size_t>(n);
		}
		if (close)
			::shutdown(fd, SHUT_WR);
	});
}

bool upload(TransferRig& rig, const std::wstring& path, std::uint64_t offset, const std::string& bytes) {
	std::thread sender = sendInBackground(rig.client.get(), bytes, true);
	const bool stored = rig.session.dataConnection().StoreFile(beneathItsFolder(path), L"/virtual/up.bin", offset);
	sender.join();
	rig.session.dataConnection().Close();
	return stored;
}

// Inflates a zlib stream that may lack its final block; `ended` tells
// whether the stream's end was reached.
std::string inflateStream(const std::string& stream, bool& ended) {
	z_stream z{};
	EXPECT_EQ(inflateInit(&z), Z_OK);
	std::string out;
	z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(stream.data()));
	z.avail_in = static_cast<uInt>(stream.size());
	int code = Z_OK;
	do {
		char chunk[65536];
		z.next_out = reinterpret_cast<Bytef*>(chunk);
		z.avail_out = sizeof chunk;
		code = inflate(&z, Z_SYNC_FLUSH);
		out.append(chunk, sizeof chunk - z.avail_out);
	} while (code == Z_OK && (z.avail_in > 0 || z.avail_out == 0));
	EXPECT_TRUE(code == Z_OK || code == Z_STREAM_END || code == Z_BUF_ERROR) << code;
	ended = code == Z_STREAM_END;
	inflateEnd(&z);
	return out;
}

// A zlib stream of the bytes, ended with a final block or only flushed.
std::string deflateStream(const std::string& bytes, bool finish) {
	z_stream z{};
	EXPECT_EQ(deflateInit(&z, 6), Z_OK);
	std::string out(deflateBound(&z, bytes.size()) + 64, '\0');
	z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(bytes.data()));
	z.avail_in = static_cast<uInt>(bytes.size());
	z.next_out = reinterpret_cast<Bytef*>(out.data());
	z.avail_out = static_cast<uInt>(out.size());
	EXPECT_EQ(deflate(&z, finish ? Z_FINISH : Z_SYNC_FLUSH), finish ? Z_STREAM_END : Z_OK);
	out.resize(out.size() - z.avail_out);
	deflateEnd(&z);
	return out;
}

// Bytes that compress well but not to nothing: text lines with numbers.
std::string compressibleBytes(std::size_t count) {
	std::string text;
	for (int line = 0; text.size() < count; ++line)
		text += "line " + std::to_string(line) + " of the compressible test file, value " +
			std::to_string(line * 7919 % 1000) + "\r\n";
	text.resize(count);
	return text;
}

// ---------------------------------------------------------------- downloads

class DownloadTest : public ::testing::TestWithParam<DownloadMethod>
{
};

INSTANTIATE_TEST_SUITE_P(BothPaths, DownloadTest, ::testing::Values(DownloadMethod::buffered, DownloadMethod::kernel),
	[](const auto& info) { return std::string(name(info.param)); });

TEST_P(DownloadTest, RestartOffsetsSendTheRestOfTheFileOrFail)
{
	struct Case
	{
		std::uint64_t offset;
		bool succeeds;
	};
	const std::string content = patternBytes(1000);
	for (const Case c : {Case{0, true}, Case{100, true}, Case{999, true}, Case{1000, true}, Case{1001, false}}) {
		SCOPED_TRACE("offset " + std::to_string(c.offset));
		TransferRig rig;
		rig.connect();
		const std::wstring path = rig.file("file.bin", content);
		rig.session.setLastActivity(0);
		logtest::LogCapture log(L"server.user.ftp", log4cxx::Level::getAll());

		const auto [result, received] = download(rig, GetParam(), path, c.offset);

		EXPECT_EQ(result, c.succeeds ? 1 : 0);
		EXPECT_EQ(received, c.succeeds ? content.substr(c.offset) : std::string());
		const auto started = rig.policy.started();
		ASSERT_EQ(started.size(), 1u);
		EXPECT_EQ(started[0].connectionId, TransferRig::kConnectionId);
		EXPECT_EQ(started[0].localPath, path);
		EXPECT_EQ(started[0].clientName, L"/virtual/file.bin");
		EXPECT_EQ(started[0].totalSize, 1000u);
		EXPECT_EQ(started[0].startPosition, c.offset);
		EXPECT_TRUE(started[0].download);
		EXPECT_EQ(started[0].secure, 0);

		const auto ended = rig.policy.ended();
		ASSERT_EQ(ended.size(), 1u);
		const CTransferredFileMeta& record = ended[0];
		EXPECT_EQ(record.getDirection(), CTransferredFileMeta::kSentToClient);
		EXPECT_EQ(record.getKind(), 0);
		EXPECT_EQ(record.getPath(), path);
		EXPECT_EQ(record.getName(), L"/virtual/file.bin");
		EXPECT_EQ(record.isSuccess(), c.succeeds);
		EXPECT_EQ(record.getRange().startOffset, c.offset);
		EXPECT_EQ(record.getRange().fileSize, 1000u);
		EXPECT_EQ(record.getRange().bytesTransferred, c.succeeds ? 1000 - c.offset : 0);
		EXPECT_FALSE(record.getRange().further);
		// Only the buffered sender counts the bytes it gave the socket.
		EXPECT_EQ(record.getRange().value,
			GetParam() == DownloadMethod::buffered && c.succeeds ? static_cast<std::int64_t>(1000 - c.offset) : 0);

		const std::string order = rig.policy.order();
		EXPECT_EQ(order.front(), 'N');
		EXPECT_EQ(order.back(), 'E');
		for (const auto& [id, position] : rig.policy.progress()) {
			EXPECT_EQ(id, static_cast<std::int32_t>(TransferRig::kConnectionId));
			EXPECT_GT(position, c.offset);
			EXPECT_LE(position, 1000u);
		}
		if (c.succeeds && c.offset < 1000) {
			EXPECT_FALSE(rig.policy.progress().empty()) << "the first block is always reported";
			EXPECT_GT(rig.session.getLastActivity(), 0) << "progress refreshes the session's activity";
		}
		if (!c.succeeds) {
			EXPECT_EQ(log.count(L"ERROR Exception: No more bytes available from file - Ending transfer"), 1u);
		}
	}
}

TEST_P(DownloadTest, LargeFilesArriveIntactFromEveryOffset)
{
	// A few MiB with an odd tail: several kernel chunks and many buffers.
	const std::string content = patternBytes(4 * 1024 * 1024 + 12345, 3);
	for (const std::uint64_t offset : {std::uint64_t{0}, std::uint64_t{1}, std::uint64_t{262144},
			 std::uint64_t{3 * 1024 * 1024 + 17}}) {
		SCOPED_TRACE("offset " + std::to_string(offset));
		TransferRig rig;
		rig.session.options().sendBufferSize = 65535;
		rig.session.resetSessionState();
		rig.connect();
		const std::wstring path = rig.file("big.bin", content);

		const auto [result, received] = download(rig, GetParam(), path, offset);

		EXPECT_EQ(result, 1);
		ASSERT_EQ(received.size(), content.size() - offset);
		EXPECT_TRUE(received == content.substr(offset)) << "the bytes differ";
		const auto ended = rig.policy.ended();
		ASSERT_EQ(ended.size(), 1u);
		EXPECT_TRUE(ended[0].isSuccess());
		EXPECT_EQ(ended[0].getRange().bytesTransferred, content.size() - offset);
		EXPECT_EQ(ended[0].getRange().value,
			GetParam() == DownloadMethod::kernel ? 0 : static_cast<std::int64_t>(content.size() - offset));
	}
}

TEST_P(DownloadTest, APeerThatGoesAwayFailsTheDownload)
{
	TransferRig rig;
	rig.connect();
	const std::wstring path = rig.file("big.bin", patternBytes(16 * 1024 * 1024));
	logtest::LogCapture log(L"server.user.ftp", log4cxx::Level::getAll());

	auto result = std::async(std::launch::async,
		[&] { return runDownloadOperation(rig.session.dataConnection(), GetParam(), path, 0); });
	// Read a little, then reset the connection.
	EXPECT_FALSE(loopback::readAtLeast(rig.client.get(), 4096, 5s).empty());
	const linger abort{1, 0};
	::setsockopt(rig.client.get(), SOL_SOCKET, SO_LINGER, &abort, sizeof abort);
	rig.client.reset();

	ASSERT_EQ(result.wait_for(20s), std::future_status::ready);
	EXPECT_EQ(result.get(), 0);
	const auto ended = rig.policy.ended();
	ASSERT_EQ(ended.size(), 1u);
	EXPECT_FALSE(ended[0].isSuccess());
	EXPECT_LT(ended[0].getRange().bytesTransferred, 16u * 1024 * 1024);
	if (GetParam() == DownloadMethod::buffered)
		EXPECT_TRUE(log.anyStartsWith(L"ERROR Socket Exception: ")) << log.formatted().size();
	else
		EXPECT_TRUE(log.anyStartsWith(L"ERROR Exception: ")) << log.formatted().size();
}

TEST_P(DownloadTest, TerminationEndsADownloadTheClientDoesNotRead)
{
	TransferRig rig;
	rig.connect();
	const std::wstring path = rig.file("big.bin", patternBytes(32 * 1024 * 1024));
	logtest::LogCapture log(L"server.user.ftp", log4cxx::Level::getAll());

	auto result = std::async(std::launch::async,
		[&] { return runDownloadOperation(rig.session.dataConnection(), GetParam(), path, 0); });
	// The client reads nothing: the socket buffers fill and the send waits.
	EXPECT_EQ(result.wait_for(1500ms), std::future_status::timeout);
	const auto asked = std::chrono::steady_clock::now();
	rig.session.terminate();

	ASSERT_EQ(result.wait_for(10s), std::future_status::ready);
	EXPECT_LT(std::chrono::steady_clock::now() - asked, 3s);
	EXPECT_EQ(result.get(), 0);
	EXPECT_EQ(log.count(GetParam() == DownloadMethod::buffered ? L"ERROR Exception: The administrator terminated the connection"
														 : L"ERROR Exception: File Transfer canceled"),
		1u);
	ASSERT_EQ(rig.policy.ended().size(), 1u);
	EXPECT_FALSE(rig.policy.ended()[0].isSuccess());
}

TEST_P(DownloadTest, AFileThatCannotBeOpenedCallsNoHook)
{
	TransferRig rig;
	rig.connect();
	const std::wstring path = rig.file("missing.bin");
	logtest::LogCapture log(L"server.user.ftp", log4cxx::Level::getAll());

	EXPECT_EQ(runDownloadOperation(rig.session.dataConnection(), GetParam(), path, 0), 0);

	EXPECT_TRUE(rig.policy.order().empty());
	EXPECT_TRUE(log.anyStartsWith(L"ERROR Unable to open file '" + path + L"' : "));
}

TEST(FtpDownload, AProtectedChannelIsReportedAsSecure)
{
	TransferRig rig;
	rig.connect();
	rig.session.setFlag(FtpFlag::dataProtected, true);
	const std::wstring path = rig.file("file.bin", "abc");
	// The test's socket carries no TLS: only the flag matters to the hooks.
	const auto [result, received] = download(rig, DownloadMethod::buffered, path, 0);
	EXPECT_EQ(result, 1);
	ASSERT_EQ(rig.policy.started().size(), 1u);
	EXPECT_EQ(rig.policy.started()[0].secure, 1);
}

// ----------------------------------------------------------- MODE Z download

TEST(FtpModeZDownload, TheStreamInflatesWithoutAFinalBlock)
{
	TransferRig rig;
	rig.session.setTransferMode(CFtpUser::kModeZ);
	rig.connect();
	const std::string content = compressibleBytes(300000);
	const std::wstring path = rig.file("text.txt", content);

	// MODE Z never takes the kernel path: SendFileEx falls back as well.
	for (const DownloadMethod method : {DownloadMethod::buffered, DownloadMethod::kernel}) {
		SCOPED_TRACE(name(method));
		if (method == DownloadMethod::kernel)
			rig.connect();
		const auto [result, stream] = download(rig, method, path, 100);
		EXPECT_EQ(result, 1);
		bool ended = true;
		EXPECT_EQ(inflateStream(stream, ended), content.substr(100));
		EXPECT_FALSE(ended) << "the stream must not be finished with a final block";
		EXPECT_LT(stream.size(), content.size() / 3);

		const auto records = rig.policy.ended();
		ASSERT_FALSE(records.empty());
		const CTransferredFileMeta& record = records.back();
		EXPECT_TRUE(record.isSuccess());
		EXPECT_TRUE(record.getRange().further);
		EXPECT_EQ(record.getRange().bytesTransferred, content.size() - 100);
		EXPECT_EQ(record.getRange().value, static_cast<std::int64_t>(stream.size()));

		// An independent inflater (Python's zlib) reads the same stream.
		const std::wstring streamFile = rig.file("stream.z", stream);
		const std::wstring plainFile = rig.file("plain.txt", content.substr(100));
		const std::string verdict = ftptest::runPython(
			"import sys, zlib\n"
			"data = open(sys.argv[1], 'rb').read()\n"
			"d = zlib.decompressobj()\n"
			"out = d.decompress(data)\n"
			"print('same' if out == open(sys.argv[2], 'rb').read() else 'differ', d.eof)\n",
			{convert::WideToUtf8(streamFile), convert::WideToUtf8(plainFile)});
		EXPECT_EQ(verdict, "same False\n");
	}
}

// ------------------------------------------------------------------ uploads

TEST(FtpUpload, RestartOffsetsCutTheFileThere)
{
	struct Case
	{
		const char* what;
		std::optional<std::string> existing;
		std::uint64_t offset;
		std::string data;
		std::string expected;
	};
	const std::string thousand = patternBytes(1000);
	const std::string fifty = patternBytes(50, 99);
	const std::vector<Case> cases{
		{"offset 100 of a 1000-byte file", thousand, 100, fifty, thousand.substr(0, 100) + fifty},
		{"offset 0 replaces a longer file", thousand, 0, fifty, fifty},
		{"new file", std::nullopt, 0, fifty, fifty},
		{"offset at the end continues the file", std::string("abc"), 3, "xyz", "abcxyz"},
		{"empty upload at offset 100", thousand, 100, "", thousand.substr(0, 100)},
	};
	for (const Case& c : cases) {
		SCOPED_TRACE(c.what);
		TransferRig rig;
		rig.connect();
		const std::wstring path = rig.file("up.bin", c.existing);

		EXPECT_TRUE(upload(rig, path, c.offset, c.data));

		EXPECT_EQ(rig.contents(path), c.expected);
		const auto started = rig.policy.started();
		ASSERT_EQ(started.size(), 1u);
		EXPECT_FALSE(started[0].download);
		EXPECT_EQ(started[0].totalSize, c.offset);
		EXPECT_EQ(started[0].startPosition, c.offset);
		const auto ended = rig.policy.ended();
		ASSERT_EQ(ended.size(), 1u);
		EXPECT_EQ(ended[0].getDirection(), CTransferredFileMeta::kReceivedFromClient);
		EXPECT_TRUE(ended[0].isSuccess());
		EXPECT_EQ(ended[0].getPath(), path);
		EXPECT_EQ(ended[0].getName(), L"/virtual/up.bin");
		EXPECT_EQ(ended[0].getRange().startOffset, c.offset);
		EXPECT_EQ(ended[0].getRange().fileSize, c.expected.size());
		EXPECT_EQ(ended[0].getRange().bytesTransferred, c.data.size());
		EXPECT_FALSE(ended[0].getRange().further);
		EXPECT_EQ(ended[0].getRange().value, 0);
	}
}

TEST(FtpUpload, RestartOffsetsPastTheEndAreRefusedBeforeAnythingIsWritten)
{
	struct Case
	{
		const char* what;
		std::optional<std::string> existing;
		std::uint64_t offset;
	};
	for (const Case& c : {Case{"past the end of a file", std::string("abc"), 10},
			 Case{"into a file that is not there", std::nullopt, 5}}) {
		SCOPED_TRACE(c.what);
		TransferRig rig;
		rig.connect();
		const std::wstring path = rig.file("up.bin", c.existing);
		logtest::LogCapture log(L"server.user.ftp", log4cxx::Level::getAll());

		EXPECT_FALSE(upload(rig, path, c.offset, "xyz"));

		EXPECT_EQ(std::filesystem::exists(std::filesystem::path(path)), c.existing.has_value())
			<< "no file is left where there was none";
		if (c.existing) {
			EXPECT_EQ(rig.contents(path), *c.existing);
		}
		EXPECT_EQ(log.count(L"ERROR Exception: The restart offset is beyond the end of the file"), 1u);
		const auto ended = rig.policy.ended();
		ASSERT_EQ(ended.size(), 1u);
		EXPECT_FALSE(ended[0].isSuccess());
	}
}

// An upload into a file it has just created must not cut that file: on
// ext4 a file cut to nothing is written out in full when it is closed. A
// cut shows as a change of the file, which an empty upload makes no other
// way; the existing file's case shows that the watch sees a cut.
TEST(FtpUpload, ANewFileIsNotCutAfterItsCreation)
{
	for (const bool existing : {false, true}) {
		SCOPED_TRACE(existing ? "replacing an existing file" : "a new file");
		TransferRig rig;
		rig.connect();
		const std::wstring path = rig.file("new.bin", existing ? std::optional<std::string>("old") : std::nullopt);
		const platform::UniqueFd watch(::inotify_init1(IN_NONBLOCK | IN_CLOEXEC));
		ASSERT_GE(watch.get(), 0);
		ASSERT_GE(::inotify_add_watch(watch.get(), rig.folder.path().c_str(), IN_MODIFY), 0);

		EXPECT_TRUE(upload(rig, path, 0, ""));

		alignas(inotify_event) char events[4096];
		const ssize_t read = ::read(watch.get(), events, sizeof events);
		EXPECT_EQ(read > 0, existing) << "the file was changed after it was opened";
		EXPECT_EQ(rig.contents(path), "");
	}
}

TEST(FtpUpload, TheUploadLimitRefusesTheBlockThatPassesIt)
{
	struct Case
	{
		std::uint64_t limit;
		std::uint64_t offset;
		std::size_t bytes;
		bool succeeds;
	};
	for (const Case c : {Case{1000, 0, 1000, true}, Case{1000, 0, 1001, false}, Case{1000, 900, 100, true},
			 Case{1000, 900, 101, false}, Case{0, 0, 300000, true}}) {
		SCOPED_TRACE("limit " + std::to_string(c.limit) + " offset " + std::to_string(c.offset) + " bytes " +
			std::to_string(c.bytes));
		TransferRig rig;
		rig.loginWithUploadLimit(c.limit);
		rig.connect();
		const std::string existing = patternBytes(c.offset, 5);
		const std::wstring path = rig.file("up.bin", existing);
		const std::string data = patternBytes(c.bytes, 11);
		logtest::LogCapture log(L"server.user.ftp", log4cxx::Level::getAll());

		EXPECT_EQ(upload(rig, path, c.offset, data), c.succeeds);

		const std::string stored = rig.contents(path);
		if (c.succeeds) {
			EXPECT_EQ(stored, existing + data);
		} else {
			// Nothing of the refused upload stays; the bytes before it do.
			EXPECT_EQ(stored, existing);
			EXPECT_EQ(log.count(L"ERROR Exception: Maximum upload file size quota exceeded for user"), 1u);
		}
		const auto ended = rig.policy.ended();
		ASSERT_EQ(ended.size(), 1u);
		EXPECT_EQ(ended[0].isSuccess(), c.succeeds);
		// An upload that ended with an exception reports no size.
		EXPECT_EQ(ended[0].getRange().fileSize, c.succeeds ? c.offset + c.bytes : 0);
	}
}

TEST(FtpUpload, AnUploadRefusedForItsSizeLeavesNoPartialFile)
{
	struct Case
	{
		const char* what;
		std::optional<std::string> existing; // the file before the upload
		std::uint64_t offset;
		std::size_t bytes;
		std::optional<std::string> left;     // the file after the refusal
	};
	const std::string half = patternBytes(500, 3);
	for (const Case& c : {
			 Case{"a new file", std::nullopt, 0, 300000, std::nullopt},
			 Case{"a continued file", half, 500, 300000, half},
			 Case{"a continued file cut at the offset", half, 200, 300000, half.substr(0, 200)},
			 Case{"a replaced file", half, 0, 300000, std::string()},
		 }) {
		SCOPED_TRACE(c.what);
		TransferRig rig;
		rig.loginWithUploadLimit(1000);
		rig.connect();
		const std::wstring path = rig.file("up.bin", c.existing);

		EXPECT_FALSE(upload(rig, path, c.offset, patternBytes(c.bytes, 11)));

		const bool there = std::filesystem::exists(std::filesystem::path(path));
		EXPECT_EQ(there, c.left.has_value());
		if (there && c.left) {
			EXPECT_EQ(rig.contents(path), *c.left);
		}
	}
}

TEST(FtpUpload, AnOffsetPastTheLimitIsRefusedEvenForAnEmptyUpload)
{
	TransferRig rig;
	rig.loginWithUploadLimit(1000);
	rig.connect();
	const std::wstring path = rig.file("far.bin");
	logtest::LogCapture log(L"server.user.ftp", log4cxx::Level::getAll());

	EXPECT_FALSE(upload(rig, path, 1001, ""));

	EXPECT_FALSE(std::filesystem::exists(std::filesystem::path(path)));
	EXPECT_TRUE(rig.policy.order().empty()) << "nothing was opened";
	EXPECT_EQ(log.count(L"ERROR Exception: Maximum upload file size quota exceeded for user"), 1u);
}

TEST(FtpUpload, ModeZUploadsMustEndTheirStream)
{
	struct Case
	{
		const char* what;
		std::string plain;
		bool finish;
		bool succeeds;
	};
	const std::string text = compressibleBytes(200000);
	for (const Case& c : {Case{"complete stream", text, true, true}, Case{"stream without final block", text, false, false},
			 Case{"empty upload", "", true, true}}) {
		SCOPED_TRACE(c.what);
		TransferRig rig;
		rig.session.setTransferMode(CFtpUser::kModeZ);
		rig.connect();
		const std::wstring path = rig.file("up.txt");
		const std::string stream = c.plain.empty() ? std::string() : deflateStream(c.plain, c.finish);

		EXPECT_EQ(upload(rig, path, 0, stream), c.succeeds);

		// The inflated bytes are in the file either way; the record tells.
		EXPECT_EQ(rig.contents(path), c.plain);
		const auto ended = rig.policy.ended();
		ASSERT_EQ(ended.size(), 1u);
		EXPECT_EQ(ended[0].isSuccess(), c.succeeds);
		EXPECT_TRUE(ended[0].getRange().further);
		EXPECT_EQ(ended[0].getRange().bytesTransferred, c.plain.size());
		EXPECT_EQ(ended[0].getRange().value, static_cast<std::int64_t>(stream.size()));
		EXPECT_EQ(ended[0].getRange().fileSize, c.plain.size());
	}
}

TEST(FtpUpload, CorruptModeZDataFails)
{
	TransferRig rig;
	rig.session.setTransferMode(CFtpUser::kModeZ);
	rig.connect();
	const std::wstring path = rig.file("up.txt");
	EXPECT_FALSE(upload(rig, path, 0, "this is not a zlib stream at all"));
	ASSERT_EQ(rig.policy.ended().size(), 1u);
	EXPECT_FALSE(rig.policy.ended()[0].isSuccess());
}

TEST(FtpUpload, AResetConnectionFailsTheUpload)
{
	TransferRig rig;
	rig.connect();
	const std::wstring path = rig.file("up.bin");
	logtest::LogCapture log(L"server.user.ftp", log4cxx::Level::getAll());
	ASSERT_EQ(::send(rig.client.get(), "partial", 7, MSG_NOSIGNAL), 7);
	const linger abort{1, 0};
	::setsockopt(rig.client.get(), SOL_SOCKET, SO_LINGER, &abort, sizeof abort);
	rig.client.reset();

	EXPECT_FALSE(rig.session.dataConnection().StoreFile(beneathItsFolder(path), L"/up.bin", 0));
	EXPECT_TRUE(log.anyStartsWith(L"ERROR The data connection did not close cleanly: "));
	ASSERT_EQ(rig.policy.ended().size(), 1u);
	EXPECT_FALSE(rig.policy.ended()[0].isSuccess());
}

TEST(FtpUpload, TerminationEndsAnUploadAtTheNextProgressPoint)
{
	TransferRig rig;
	rig.connect();
	const std::wstring path = rig.file("slow.bin");
	logtest::LogCapture log(L"server.user.ftp", log4cxx::Level::getAll());

	// The client trickles data until the server side stops taking it.
	std::atomic<bool> stop{false};
	std::atomic<std::size_t> trickled{0};
	std::thread client([&] {
		const std::string block = patternBytes(512);
		while (!stop) {
			if (::send(rig.client.get(), block.data(), block.size(), MSG_NOSIGNAL) <= 0)
				break;
			trickled += block.size();
			std::this_thread::sleep_for(50ms);
		}
	});
	auto result = std::async(std::launch::async,
		[&] { return rig.session.dataConnection().StoreFile(beneathItsFolder(path), L"/slow.bin", 0); });

	// Wait for the first progress report, then ask the session to end.
	const auto deadline = std::chrono::steady_clock::now() + 5s;
	while (rig.policy.progress().empty() && std::chrono::steady_clock::now() < deadline)
		std::this_thread::sleep_for(20ms);
	ASSERT_FALSE(rig.policy.progress().empty());
	// A later progress point refreshes the session's activity, so an upload
	// that keeps going is never taken for an idle session.
	rig.session.setLastActivity(0);
	const auto refreshBy = std::chrono::steady_clock::now() + 8s;
	while (rig.session.getLastActivity() == 0 && std::chrono::steady_clock::now() < refreshBy)
		std::this_thread::sleep_for(20ms);
	EXPECT_GT(rig.session.getLastActivity(), 0) << "the next progress point did not refresh the activity";
	rig.session.terminate();

	const bool ended = result.wait_for(6s) == std::future_status::ready;
	stop = true;
	client.join();
	ASSERT_TRUE(ended);
	EXPECT_FALSE(result.get());
	EXPECT_EQ(log.count(L"ERROR Exception: File transfer canceled"), 1u);
	const auto records = rig.policy.ended();
	ASSERT_EQ(records.size(), 1u);
	EXPECT_FALSE(records[0].isSuccess());
	// What arrived before the end stays in the file.
	const std::string stored = rig.contents(path);
	EXPECT_GT(stored.size(), 0u);
	EXPECT_EQ(stored.size(), records[0].getRange().bytesTransferred);
	std::string expected;
	while (expected.size() < stored.size())
		expected += patternBytes(512);
	expected.resize(stored.size());
	EXPECT_TRUE(stored == expected) << "the stored bytes are not what the client sent";
	EXPECT_LE(stored.size(), trickled.load());
}

TEST(FtpUpload, AFileThatCannotBeOpenedCallsNoHook)
{
	TransferRig rig;
	rig.connect();
	const std::wstring path = rig.file("no-such-folder/up.bin");
	logtest::LogCapture log(L"server.user.ftp", log4cxx::Level::getAll());

	EXPECT_FALSE(rig.session.dataConnection().StoreFile(beneathItsFolder(path), L"/up.bin", 0));

	EXPECT_TRUE(rig.policy.order().empty());
	EXPECT_TRUE(log.anyStartsWith(L"ERROR Unable to open file '" + path + L"' : "));
}

TEST(FtpUpload, TheExclusiveWriteLockHoldsOffOtherWritersUnlessSwitchedOff)
{
	for (const bool noExclusiveLock : {false, true}) {
		SCOPED_TRACE(noExclusiveLock ? "noExclusiveWriteLock on" : "noExclusiveWriteLock off");
		TransferRig first;
		first.session.setFlag(FtpFlag::noExclusiveWriteLock, noExclusiveLock);
		first.connect();
		const std::wstring path = first.file("shared.bin", "original content");

		// The first upload is running: its client has sent a part.
		ASSERT_EQ(::send(first.client.get(), "first", 5, MSG_NOSIGNAL), 5);
		auto running = std::async(std::launch::async,
			[&] { return first.session.dataConnection().StoreFile(beneathItsFolder(path), L"/shared.bin", 0); });
		const auto deadline = std::chrono::steady_clock::now() + 5s;
		while (first.contents(path) != "first" && std::chrono::steady_clock::now() < deadline)
			std::this_thread::sleep_for(10ms);
		ASSERT_EQ(first.contents(path), "first");

		// Another program that honours advisory locks.
		const platform::UniqueFd other(::open(std::filesystem::path(path).c_str(), O_RDONLY | O_CLOEXEC));
		ASSERT_GE(other.get(), 0);
		const bool otherLocked = ::flock(other.get(), LOCK_EX | LOCK_NB) == 0;
		EXPECT_EQ(otherLocked, noExclusiveLock);
		if (otherLocked)
			::flock(other.get(), LOCK_UN);

		// A second upload into the same file.
		TransferRig second;
		second.session.setFlag(FtpFlag::noExclusiveWriteLock, noExclusiveLock);
		second.connect();
		if (!noExclusiveLock) {
			logtest::LogCapture log(L"server.user.ftp", log4cxx::Level::getAll());
			EXPECT_FALSE(second.session.dataConnection().StoreFile(beneathItsFolder(path), L"/shared.bin", 0));
			EXPECT_TRUE(second.policy.order().empty());
			EXPECT_TRUE(log.anyStartsWith(L"ERROR Unable to open file '" + path + L"' : "));
			EXPECT_EQ(first.contents(path), "first") << "the refused upload changed nothing";
		}

		first.sendAndClose("-done");
		ASSERT_EQ(running.wait_for(10s), std::future_status::ready);
		EXPECT_TRUE(running.get());
		EXPECT_EQ(first.contents(path), "first-done");
	}
}

} // namespace
