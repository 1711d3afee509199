// The lines a client sends during a transfer: which of them is an ABOR,
// that taking it out keeps the others in order, and the limit of the queue.

#include "Server/Ftp/FtpCommandQueue.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

TEST(FtpCommandQueue, RecognisesAborBehindAnyTelnetCommands)
{
	struct Case
	{
		std::string line;
		bool abort;
	};
	const Case cases[] = {
		{"ABOR", true},
		{"abor", true},
		{"ABOR ", true},
		{"ABOR now", true},
		{"\xff\xf4\xff\xf2" "ABOR", true}, // IAC IP IAC DM, all in the stream
		{"\xff\xf4\xf2" "ABOR", true},     // the urgent IAC taken out of the stream
		{"\xf4\xf2" "ABOR", true},
		{"ABORT", false},
		{"XABOR", false},
		{" ABOR", false},
		{"NOOP", false},
		{"", false},
		{"\xff\xf4", false},
	};
	for (const Case& c : cases)
		EXPECT_EQ(CFtpCommandQueue::isAbort(c.line), c.abort) << c.line;
}

TEST(FtpCommandQueue, TakingTheAbortKeepsTheOtherLinesInOrder)
{
	CFtpCommandQueue queue;
	for (std::string line : {"NOOP", "ABOR", "SYST", "ABOR", "PWD"})
		queue.push(line);

	EXPECT_TRUE(queue.takeAbort());
	std::vector<std::string> left;
	for (std::string line; queue.pop(line);)
		left.push_back(line);
	EXPECT_EQ(left, (std::vector<std::string>{"NOOP", "SYST", "ABOR", "PWD"}));
	EXPECT_FALSE(queue.takeAbort());
}

TEST(FtpCommandQueue, IsFullAtItsLimitAndEmptyAfterClear)
{
	CFtpCommandQueue queue;
	std::string line(CFtpCommandQueue::kMaxBytes - 1, 'n');
	queue.push(line);
	EXPECT_FALSE(queue.full());
	std::string one = "x";
	queue.push(one);
	EXPECT_TRUE(queue.full());
	std::string popped;
	ASSERT_TRUE(queue.pop(popped));
	EXPECT_FALSE(queue.full());
	queue.clear();
	EXPECT_TRUE(queue.empty());
	EXPECT_FALSE(queue.pop(popped));
}

} // namespace
