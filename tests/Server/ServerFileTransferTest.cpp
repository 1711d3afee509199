// The server's record of a running transfer and its progress rule on a
// clock the test moves, the server's table of running transfers fed with
// the sessions' notifications, and the server summary record's defaults.

#include "Server/Server.h"
#include "Server/ServerFileTransfer.h"
#include "Server/SummaryInfo.h"

#include "shared/Net/ComMsg.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace {

// The meter's two clocks, moved by hand: the millisecond tick and the
// calendar seconds, independently as the system's are.
class SteppedTransferClock : public TransferRateClock {
public:
	std::uint64_t tickMilliseconds() const override { return tick; }
	std::int64_t calendarSeconds() const override { return calendar; }
	void advance(std::uint64_t milliseconds, std::int64_t seconds)
	{
		tick += milliseconds;
		calendar += seconds;
	}

	std::uint64_t tick = 9'000'000;
	std::int64_t calendar = 1'750'000'000;
};

CServerFileTransfer download(const SteppedTransferClock& clock, std::uint64_t start, std::uint64_t size)
{
	return CServerFileTransfer(4, CFileTransfer::Download, L"alice", L"/srv/f.bin", L"/f.bin", start, size, false,
	                           clock);
}

CServerFileTransfer upload(const SteppedTransferClock& clock, std::uint64_t size)
{
	return CServerFileTransfer(5, CFileTransfer::Upload, L"bob", L"/srv/u.bin", L"/u.bin", 0, size, true, clock);
}

TEST(ServerFileTransfer, ANewRecordShowsItsStartAndNothingYet)
{
	SteppedTransferClock clock;
	const CServerFileTransfer record(9, CFileTransfer::Upload, L"carol", L"/srv/local", L"/remote", 100, 500, true,
	                                 clock);
	EXPECT_EQ(record.ID, 9);
	EXPECT_EQ(record.type, CFileTransfer::Upload);
	EXPECT_EQ(record.isSecure, 1);
	EXPECT_EQ(record.user, L"carol");
	EXPECT_EQ(record.localFilename, L"/srv/local");
	EXPECT_EQ(record.remoteFilename, L"/remote");
	EXPECT_EQ(record.percentElapsed, 0U);
	EXPECT_EQ(record.transferRate, 0.0);
	EXPECT_EQ(record.timeLeft, L"Unknown");
	EXPECT_EQ(record.currentPosition, 100U);
	EXPECT_EQ(record.totalSize, 500U);
	EXPECT_EQ(record.rateMeter.getBytesDone(), 100U);
	EXPECT_EQ(record.rateMeter.getBytesRemaining(), 400U);
}

// One download followed update by update: (ms, calendar s) moved before the
// update, the position, and the figures after it.
TEST(ServerFileTransfer, DownloadProgressFollowsTheMeter)
{
	struct Step {
		std::uint64_t milliseconds;
		std::int64_t seconds;
		std::uint64_t position;
		std::uint64_t percent;
		double rate;
		const wchar_t* timeLeft;
		std::uint64_t moved;
	};
	// Resumed at byte 100 of 500: the average rate counts only what came
	// after the start.
	const Step steps[] = {
	    // Within the first second there is no average: "00:00:00".
	    {400, 0, 150, 30, 0.0, L"00:00:00", 50},
	    // Two seconds in, 200 bytes moved: 100 B/s, 200 bytes left.
	    {1600, 2, 300, 60, 100.0, L"00:00:02", 150},
	    // Within the same calendar second the rate stays.
	    {500, 0, 340, 68, 100.0, L"00:00:01", 40},
	    // At the total: nothing left.
	    {500, 1, 500, 100, 200.0, L"00:00:00", 160},
	};
	SteppedTransferClock clock;
	CServerFileTransfer record = download(clock, 100, 500);
	for (const Step& step : steps) {
		SCOPED_TRACE(step.position);
		clock.advance(step.milliseconds, step.seconds);
		EXPECT_EQ(record.updateProgress(step.position), step.moved);
		EXPECT_EQ(record.currentPosition, step.position);
		EXPECT_EQ(record.percentElapsed, step.percent);
		EXPECT_EQ(record.transferRate, step.rate);
		EXPECT_EQ(record.timeLeft, step.timeLeft);
		EXPECT_EQ(record.totalSize, 500U);
		EXPECT_EQ(record.rateMeter.getBytesDone(), step.position);
	}
}

TEST(ServerFileTransfer, ALongTimeLeftKeepsEveryHourDigit)
{
	SteppedTransferClock clock;
	// 1000 bytes a second with 360,000,000 bytes left: 100 hours.
	CServerFileTransfer record = download(clock, 0, 360'001'000);
	clock.advance(1000, 1);
	record.updateProgress(1000);
	EXPECT_EQ(record.timeLeft, L"100:00:00");
	EXPECT_EQ(record.percentElapsed, 0U);
}

TEST(ServerFileTransfer, AGrownFileStopsAtAHundredPercent)
{
	SteppedTransferClock clock;
	CServerFileTransfer record = download(clock, 0, 100);
	clock.advance(2000, 2);
	record.updateProgress(150);
	EXPECT_EQ(record.percentElapsed, 100U);
	EXPECT_EQ(record.currentPosition, 150U);
}

TEST(ServerFileTransfer, APositionThatGoesBackMovesNoBytes)
{
	SteppedTransferClock clock;
	CServerFileTransfer record = download(clock, 0, 1000);
	EXPECT_EQ(record.updateProgress(600), 600U);
	EXPECT_EQ(record.updateProgress(200), 0U);
	EXPECT_EQ(record.currentPosition, 200U);
}

TEST(ServerFileTransfer, AnUploadOfUnknownSizeKeepsZeroPercentAndNoTimeLeft)
{
	SteppedTransferClock clock;
	CServerFileTransfer record = upload(clock, 0);
	const std::uint64_t positions[] = {1000, 3000, 7000};
	std::uint64_t previous = 0;
	for (const std::uint64_t position : positions) {
		clock.advance(1000, 1);
		EXPECT_EQ(record.updateProgress(position), position - previous);
		EXPECT_EQ(record.percentElapsed, 0U);
		EXPECT_EQ(record.totalSize, 0U);
		EXPECT_EQ(record.timeLeft, L"");
		EXPECT_EQ(record.currentPosition, position);
		EXPECT_EQ(record.transferRate, static_cast<double>(position - previous));
		previous = position;
	}
}

TEST(ServerFileTransfer, AnUploadPastItsAnnouncedSizeBecomesOneOfUnknownSize)
{
	SteppedTransferClock clock;
	CServerFileTransfer record = upload(clock, 1000);
	clock.advance(1000, 1);
	record.updateProgress(500);
	EXPECT_EQ(record.percentElapsed, 50U);
	EXPECT_EQ(record.totalSize, 1000U);
	EXPECT_EQ(record.timeLeft, L"00:00:01");

	clock.advance(1000, 1);
	record.updateProgress(1200);
	EXPECT_EQ(record.percentElapsed, 0U);
	EXPECT_EQ(record.totalSize, 0U);
	EXPECT_EQ(record.timeLeft, L"");
	EXPECT_EQ(record.transferRate, 700.0);

	// And stays so, even at positions below the size it first announced.
	clock.advance(1000, 1);
	record.updateProgress(1300);
	EXPECT_EQ(record.percentElapsed, 0U);
	EXPECT_EQ(record.totalSize, 0U);
	EXPECT_EQ(record.timeLeft, L"");
}

TEST(ServerFileTransfer, ACopyIsTheAdministrationRecordWithoutTheMeter)
{
	SteppedTransferClock clock;
	CServerFileTransfer record = download(clock, 0, 1000);
	clock.advance(1000, 1);
	record.updateProgress(250);
	const CFileTransfer copy = record;
	record.updateProgress(900);
	EXPECT_EQ(copy.currentPosition, 250U);
	EXPECT_EQ(copy.percentElapsed, 25U);
	EXPECT_EQ(copy.user, L"alice");
}

// ---------------------------------------------------------------------------
// The server's table, fed as the notification queue feeds it

class ServerTransferTable : public ::testing::Test {
protected:
	std::vector<CFileTransfer> transfers()
	{
		std::vector<CFileTransfer> list;
		EXPECT_TRUE(server.getFileTransfers(list));
		return list;
	}
	void begin(std::int32_t id, const std::wstring& user, bool uploadDirection, std::uint64_t size,
	           std::uint64_t start = 0)
	{
		server.handleMessage(CNewTransferMsg(id, user, L"/srv/" + user, L"/" + user, size, start, uploadDirection, 1));
	}

	CServer server;
};

TEST_F(ServerTransferTable, RecordsAreListedInSessionOrderAsCopies)
{
	begin(12, L"late", false, 100);
	begin(3, L"early", true, 0);
	const std::vector<CFileTransfer> list = transfers();
	ASSERT_EQ(list.size(), 2U);
	EXPECT_EQ(list[0].ID, 3);
	EXPECT_EQ(list[0].type, CFileTransfer::Upload);
	EXPECT_EQ(list[0].user, L"early");
	EXPECT_EQ(list[1].ID, 12);
	EXPECT_EQ(list[1].type, CFileTransfer::Download);
	EXPECT_EQ(list[1].isSecure, 1);
	EXPECT_EQ(list[1].timeLeft, L"Unknown");

	// The list is appended to, and copies do not follow the records.
	server.handleMessage(CUpdateProgressMsg(12, 60));
	std::vector<CFileTransfer> more = list;
	EXPECT_TRUE(server.getFileTransfers(more));
	ASSERT_EQ(more.size(), 4U);
	EXPECT_EQ(list[1].currentPosition, 0U);
	EXPECT_EQ(more[3].currentPosition, 60U);
	EXPECT_EQ(more[3].percentElapsed, 60U);
}

TEST_F(ServerTransferTable, ASecondStartKeepsTheFirstRecordWhichGetsTheUpdates)
{
	begin(7, L"first", false, 1000);
	begin(7, L"second", true, 0);
	server.handleMessage(CUpdateProgressMsg(7, 400));
	const std::vector<CFileTransfer> list = transfers();
	ASSERT_EQ(list.size(), 1U);
	EXPECT_EQ(list[0].user, L"first");
	EXPECT_EQ(list[0].type, CFileTransfer::Download);
	EXPECT_EQ(list[0].currentPosition, 400U);
	EXPECT_EQ(list[0].percentElapsed, 40U);
}

TEST_F(ServerTransferTable, NotificationsForUnknownSessionsChangeNothing)
{
	begin(1, L"one", false, 10);
	server.handleMessage(CUpdateProgressMsg(2, 5));
	server.handleMessage(CEndTransferMsg(2, L"two", L"", 0, true, 2, 5));
	server.handleMessage(CRemoveUserMsg(2, 0, false));
	const std::vector<CFileTransfer> list = transfers();
	ASSERT_EQ(list.size(), 1U);
	EXPECT_EQ(list[0].ID, 1);
	EXPECT_EQ(list[0].currentPosition, 0U);
}

TEST_F(ServerTransferTable, TheEndOfATransferOrOfItsSessionRemovesTheRecord)
{
	begin(1, L"ends", false, 10);
	begin(2, L"leaves", true, 0);
	begin(3, L"stays", true, 0);
	server.handleMessage(CEndTransferMsg(1, L"ends", L"", 0, true, 2, 10));
	// The session ended without telling the transfer's end.
	server.handleMessage(CRemoveUserMsg(2, 0, false));
	const std::vector<CFileTransfer> list = transfers();
	ASSERT_EQ(list.size(), 1U);
	EXPECT_EQ(list[0].ID, 3);
}

// ---------------------------------------------------------------------------
// CSummaryInfo

TEST(SummaryInfoRecord, NewAndResetRecordsReportVulnerabilityAssessmentDisabled)
{
	CSummaryInfo summary;
	EXPECT_EQ(summary.vulnerabilityStatus, 2);
	EXPECT_EQ(summary.ftpStatus, 0);
	EXPECT_FALSE(summary.isSslEnabled);
	EXPECT_EQ(summary.soapPort, 0);
	EXPECT_TRUE(summary.generalMsgs.empty());
	EXPECT_TRUE(summary.sslKeyType.empty());
	EXPECT_FALSE(summary.ipPublic.isValid());

	summary.vulnerabilityStatus = CSummaryInfo::VulnerabilityDetected;
	summary.isFipsEnabled = true;
	summary.webAdminPort = 8080;
	summary.securityMsgs.push_back({CMessagePart{L"Enable TLS", {}}});
	summary.agentQueueSizes.emplace_back(L"stats", 4);
	summary.currentServiceAccount = L"quillmar";
	summary.reset();
	EXPECT_EQ(summary.vulnerabilityStatus, 2);
	EXPECT_FALSE(summary.isFipsEnabled);
	EXPECT_EQ(summary.webAdminPort, 0);
	EXPECT_TRUE(summary.securityMsgs.empty());
	EXPECT_TRUE(summary.agentQueueSizes.empty());
	EXPECT_TRUE(summary.currentServiceAccount.empty());
}

TEST(SummaryInfoRecord, VulnerabilityStatusOutsideItsValuesIsSentAsNone)
{
	const std::pair<std::int32_t, std::int32_t> cases[] = {{0, 0}, {1, 1}, {2, 2}, {3, 3}, {4, 4}, {5, 0}, {-1, 0}};
	for (const auto& [stored, sent] : cases) {
		CSummaryInfo summary;
		summary.vulnerabilityStatus = stored;
		EXPECT_EQ(summary.apiVulnerabilityStatus(), sent) << stored;
	}
}

} // namespace
