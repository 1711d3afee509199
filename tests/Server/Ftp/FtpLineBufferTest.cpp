#include "Server/Ftp/FtpLineBuffer.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

std::vector<std::string> takeLines(CFtpLineBuffer& buffer, CFtpLineBuffer::Next& last)
{
	std::vector<std::string> lines;
	std::string line;
	while ((last = buffer.next(line)) == CFtpLineBuffer::Next::Line)
		lines.push_back(line);
	return lines;
}

void append(CFtpLineBuffer& buffer, const std::string& bytes)
{
	buffer.append(bytes.data(), bytes.size());
}

// The reads of one connection and what the buffer makes of them.
struct FramingCase
{
	const char* label;
	std::vector<std::string> reads;
	std::vector<std::string> lines; // every line taken after the last read
	std::size_t pending;            // bytes left waiting
};

TEST(FtpLineBufferTest, LinesEndAtCrLfOrABareLfAndALoneCrIsData)
{
	const FramingCase cases[] = {
		{"CR LF", {"USER bob\r\nPASS  secret\r\n\r\n"}, {"USER bob", "PASS  secret", ""}, 0},
		{"bare LF", {"USER bob\nNOOP\n\n"}, {"USER bob", "NOOP", ""}, 0},
		{"both mixed", {"USER bob\nPASS x\r\nNOOP\n"}, {"USER bob", "PASS x", "NOOP"}, 0},
		{"a CR inside a line", {"NO\rOP\r\n"}, {"NO\rOP"}, 0},
		{"CRs before CR LF", {"STOR a\r\r\r\n"}, {"STOR a\r\r"}, 0},
		{"a CR alone at the end waits", {"NOOP\r"}, {}, 5},
		{"CR at the end of one read, LF in the next", {"NOOP\r", "\n"}, {"NOOP"}, 0},
		{"LF first in the next read after a split line", {"OPTS HA", "SH\r", "\nQUIT"}, {"OPTS HASH"}, 4},
		{"one byte a read", {"Q", "U", "I", "T", "\r", "\n"}, {"QUIT"}, 0},
		{"a tail without a line end waits", {"NOOP\r\nLIST"}, {"NOOP"}, 4},
		{"LF alone", {"\n"}, {""}, 0},
		{"NUL and other bytes are data", {std::string("A\0B\x01\n", 5)}, {std::string("A\0B\x01", 4)}, 0},
	};
	for (const FramingCase& c : cases) {
		CFtpLineBuffer buffer;
		std::vector<std::string> lines;
		CFtpLineBuffer::Next last{};
		for (const std::string& read : c.reads) {
			append(buffer, read);
			for (const std::string& line : takeLines(buffer, last))
				lines.push_back(line);
		}
		EXPECT_EQ(lines, c.lines) << c.label;
		EXPECT_EQ(last, CFtpLineBuffer::Next::Incomplete) << c.label;
		EXPECT_EQ(buffer.size(), c.pending) << c.label;
	}
}

TEST(FtpLineBufferTest, LinesTakenOneByOneLeaveTheRestForLater)
{
	CFtpLineBuffer buffer;
	append(buffer, "USER bob\r\nPASS x\nNO");
	std::string line;
	ASSERT_EQ(buffer.next(line), CFtpLineBuffer::Next::Line);
	EXPECT_EQ(line, "USER bob");
	EXPECT_EQ(buffer.size(), 9u);
	append(buffer, "OP\r\n");
	ASSERT_EQ(buffer.next(line), CFtpLineBuffer::Next::Line);
	EXPECT_EQ(line, "PASS x");
	ASSERT_EQ(buffer.next(line), CFtpLineBuffer::Next::Line);
	EXPECT_EQ(line, "NOOP");
	EXPECT_TRUE(buffer.empty());
}

TEST(FtpLineBufferTest, ExactlyTheLimitStillWaitsOneByteMoreOverflows)
{
	CFtpLineBuffer buffer;
	append(buffer, std::string(CFtpLineBuffer::kMaxPending, 'a'));
	std::string line;
	EXPECT_EQ(buffer.next(line), CFtpLineBuffer::Next::Incomplete);
	append(buffer, "a");
	EXPECT_EQ(buffer.next(line), CFtpLineBuffer::Next::Overflow);
	buffer.clear();
	EXPECT_TRUE(buffer.empty());
	append(buffer, "QUIT\r\n");
	EXPECT_EQ(buffer.next(line), CFtpLineBuffer::Next::Line);
	EXPECT_EQ(line, "QUIT");
}

TEST(FtpLineBufferTest, CarriageReturnsWithoutLineFeedsOverflowAfterTheLines)
{
	CFtpLineBuffer buffer;
	// Lines taken count no more; only the unfinished tail does.
	append(buffer, "NOOP\r\n" + std::string(CFtpLineBuffer::kMaxPending, '\r'));
	CFtpLineBuffer::Next last{};
	EXPECT_EQ(takeLines(buffer, last), (std::vector<std::string>{"NOOP"}));
	EXPECT_EQ(last, CFtpLineBuffer::Next::Incomplete);
	append(buffer, "\r");
	EXPECT_TRUE(takeLines(buffer, last).empty());
	EXPECT_EQ(last, CFtpLineBuffer::Next::Overflow);
}

} // namespace
