// The writer that hands an upload to its file in whole pages: what reaches
// the file, and where each write begins and ends, for receives of every
// size and for uploads that resume inside a page.

#include "Server/Ftp/PagedFileWriter.h"

#include "tests/Server/Ftp/FtpTransferTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace {

using transfertest::patternBytes;

// One write the writer made: where in the file, and how much.
struct Write
{
	std::uint64_t offset;
	std::size_t count;
};

// A file as the writer sees it: the bytes and the writes.
struct RecordingFile
{
	explicit RecordingFile(std::uint64_t start) : position(start) {}

	CPagedFileWriter::Sink sink()
	{
		return [this](const char* data, std::size_t count) {
			writes.push_back({position, count});
			bytes.append(data, count);
			position += count;
		};
	}

	std::uint64_t position;
	std::string bytes;
	std::vector<Write> writes;
};

// Receives of these sizes in turn, again and again, until the data is used up.
void receiveInto(CPagedFileWriter& writer, const std::string& data, const std::vector<std::size_t>& sizes)
{
	std::size_t at = 0;
	for (std::size_t turn = 0; at < data.size(); ++turn) {
		const std::span<char> room = writer.space();
		ASSERT_FALSE(room.empty());
		const std::size_t count = std::min({sizes[turn % sizes.size()], room.size(), data.size() - at});
		std::memcpy(room.data(), data.data() + at, count);
		writer.commit(count);
		at += count;
	}
}

TEST(PagedFileWriter, WritesWholePagesWhateverTheReceivesAre)
{
	const std::size_t page = CPagedFileWriter::pageSize();
	struct Case
	{
		const char* what;
		std::uint64_t start;
		std::vector<std::size_t> receives;
	};
	const std::vector<Case> cases{
		{"odd receives from the start", 0, {1, 1448, 7000, 65536, 3}},
		{"receives of one page", 0, {page}},
		{"resumed inside a page", 100, {1448, 333}},
		{"resumed at a page boundary", 3 * page, {10000}},
	};
	const std::string data = patternBytes(40 * page + 123);
	for (const Case& c : cases) {
		SCOPED_TRACE(c.what);
		RecordingFile file(c.start);
		CPagedFileWriter writer(file.sink(), c.start, 4 * page);

		receiveInto(writer, data, c.receives);
		const std::size_t beforeEnd = file.writes.size();
		writer.flush();

		EXPECT_EQ(file.bytes, data);
		EXPECT_EQ(writer.written(), data.size());
		ASSERT_GT(beforeEnd, 1u);
		// Every write before the end stops at a page boundary and covers
		// whole pages unless it began inside one (only the first can).
		for (std::size_t i = 0; i < beforeEnd; ++i) {
			const Write& write = file.writes[i];
			EXPECT_EQ((write.offset + write.count) % page, 0u) << "write " << i;
			if (i > 0) {
				EXPECT_EQ(write.count % page, 0u) << "write " << i;
			}
		}
		// The end writes the rest in one go.
		EXPECT_EQ(file.writes.size(), beforeEnd + 1);
	}
}

// The data connection receives at most its receive size, which need not be
// whole pages (65535 by default): the room it is offered next must not
// shrink to the odd byte left over.
TEST(PagedFileWriter, ReceivesOfTheBufferSizeLessOneByteAreNeverFollowedByTinyOnes)
{
	const std::size_t page = CPagedFileWriter::pageSize();
	const std::size_t receiveSize = 16 * page - 1;
	const std::string data = patternBytes(100 * page);
	RecordingFile file(0);
	CPagedFileWriter writer(file.sink(), 0, receiveSize);

	std::size_t at = 0;
	std::size_t receives = 0;
	while (at < data.size()) {
		const std::span<char> room = writer.space();
		ASSERT_GE(room.size(), page) << "after " << at << " bytes";
		const std::size_t count = std::min({receiveSize, room.size(), data.size() - at});
		std::memcpy(room.data(), data.data() + at, count);
		writer.commit(count);
		at += count;
		++receives;
	}
	writer.flush();
	EXPECT_EQ(file.bytes, data);
	EXPECT_LE(receives, data.size() / (receiveSize - page) + 1);
}

TEST(PagedFileWriter, KeepsTheBytesUntilItHoldsWholePagesOrIsFlushed)
{
	const std::size_t page = CPagedFileWriter::pageSize();
	RecordingFile file(0);
	CPagedFileWriter writer(file.sink(), 0, page);
	const std::string data = patternBytes(page / 2);

	writer.append(data.data(), data.size());
	EXPECT_TRUE(file.writes.empty());

	writer.flush();
	writer.flush();
	ASSERT_EQ(file.writes.size(), 1u) << "a second flush with nothing held writes nothing";
	EXPECT_EQ(file.bytes, data);

	// After a pause's partial write the next writes find the page boundary again.
	const std::string more = patternBytes(3 * page, 5);
	writer.append(more.data(), more.size());
	writer.flush();
	EXPECT_EQ(file.bytes, data + more);
	ASSERT_GE(file.writes.size(), 3u);
	EXPECT_EQ((file.writes[1].offset + file.writes[1].count) % page, 0u);
}

TEST(PagedFileWriter, TheBufferIsRoundedUpToWholePages)
{
	const std::size_t page = CPagedFileWriter::pageSize();
	RecordingFile file(0);
	CPagedFileWriter writer(file.sink(), 0, page + 1);
	EXPECT_EQ(writer.space().size(), 2 * page);
	CPagedFileWriter tiny(file.sink(), 0, 0);
	EXPECT_EQ(tiny.space().size(), page);
}

} // namespace
