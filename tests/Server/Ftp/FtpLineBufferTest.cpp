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

TEST(FtpLineBufferTest, LinesSentTogetherComeOutInOrderAndTheTailWaits)
{
	CFtpLineBuffer buffer;
	append(buffer, "USER bob\r\nPASS  secret\r\n\r\nNOOP");
	CFtpLineBuffer::Next last{};
	EXPECT_EQ(takeLines(buffer, last), (std::vector<std::string>{"USER bob", "PASS  secret", ""}));
	EXPECT_EQ(last, CFtpLineBuffer::Next::Incomplete);
	EXPECT_EQ(buffer.size(), 4u);

	// A CR alone at the end waits for its LF in a later read.
	append(buffer, "\r");
	EXPECT_TRUE(takeLines(buffer, last).empty());
	append(buffer, "\n");
	EXPECT_EQ(takeLines(buffer, last), (std::vector<std::string>{"NOOP"}));
	EXPECT_TRUE(buffer.empty());
}

TEST(FtpLineBufferTest, ABareCarriageReturnNeverCompletesAndTheLimitEndsIt)
{
	CFtpLineBuffer buffer;
	append(buffer, "NO\rOP\r\n");
	CFtpLineBuffer::Next last{};
	EXPECT_TRUE(takeLines(buffer, last).empty());
	EXPECT_EQ(last, CFtpLineBuffer::Next::Incomplete);

	append(buffer, std::string(CFtpLineBuffer::kMaxPending, 'x'));
	EXPECT_TRUE(takeLines(buffer, last).empty());
	EXPECT_EQ(last, CFtpLineBuffer::Next::Overflow);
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

} // namespace
