// The statistics journal's summary and the statistics page of a server
// initialised on a scratch data folder, from journals that Python's struct
// module writes; Python's own local-time count (under the same fixed time
// zone) is what the summary must show.

#include "Server/Server.h"

#include "Server/Stats/StatsPage.h"
#include "shared/Common/NumberFormat.h"
#include "shared/Security/SSLUtils.h"
#include "tests/TestPaths.h"
#include "tests/platform/StateDirFixture.h"
#include "tests/shared/Common/LogTestAppender.h"
#include "tests/shared/Net/LoopbackPair.h"
#include "tests/shared/Security/PythonRunner.h"

#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

namespace fs = std::filesystem;

// A zone with summer time, written the POSIX way so that neither side needs
// the zone database.
constexpr const char* kFixedZone = "EST5EDT,M3.2.0,M11.1.0";

// Writes the journal with struct and prints, line by line, what Python
// counts under the same zone: seven weekday connection counts (Sunday
// first), twelve month counts, seven and twelve byte totals, then downloads,
// uploads, failed downloads, failed uploads, and the weekday and month
// connection counts with "," grouping as Python writes them.
const char* const kJournalWriter = R"PY(
import os, random, struct, sys, time
os.environ['TZ'] = sys.argv[2]
time.tzset()
version = int(sys.argv[3])
extra_kind = int(sys.argv[4])
rng = random.Random(19)
con_day = [0] * 7; con_mon = [0] * 12; tran_day = [0] * 7; tran_mon = [0] * 12
totals = {'down': 0, 'up': 0, 'fdown': 0, 'fup': 0}
records = []
start = int(time.mktime((2021, 1, 1, 0, 0, 0, 0, 0, -1)))
end = int(time.mktime((2026, 12, 31, 23, 59, 59, 0, 0, -1)))
for i in range(12000):
    t = rng.randint(start, end)
    # Near local midnight, where the zone decides the weekday.
    if i % 5 == 0:
        lt = time.localtime(t)
        t = int(time.mktime((lt.tm_year, lt.tm_mon, lt.tm_mday, 23, 59, 59, 0, 0, -1))) + rng.choice([0, 1])
    kind = 1 if i % 3 else rng.randint(2, 5)
    value = 1 if kind == 1 else rng.randint(0, 5 * 1024 * 1024)
    records.append((kind, t, value))
    lt = time.localtime(t)
    day = (lt.tm_wday + 1) % 7
    mon = lt.tm_mon - 1
    if kind == 1:
        con_day[day] += 1; con_mon[mon] += 1
        continue
    tran_day[day] += value; tran_mon[mon] += value
    if kind in (2, 4): totals['down'] += 1
    if kind in (3, 5): totals['up'] += 1
    if kind == 4: totals['fdown'] += 1
    if kind == 5: totals['fup'] += 1
with open(sys.argv[1], 'wb') as f:
    f.write(struct.pack('<i', version))
    for n, (kind, t, value) in enumerate(records):
        f.write(struct.pack('<i4xqQ', kind, t, value))
        if extra_kind and n == 100:
            f.write(struct.pack('<i4xqQ', extra_kind, t, 999999))
    f.write(b'\x01\x02\x03')  # a record cut short at the end is not counted
for row in (con_day, con_mon, tran_day, tran_mon):
    print(' '.join(str(v) for v in row))
print(totals['down'], totals['up'], totals['fdown'], totals['fup'])
print(' '.join('{:,}'.format(v) for v in con_day))
print(' '.join('{:,}'.format(v) for v in con_mon))
)PY";

std::vector<std::string> pythonWords(const std::string& line)
{
	std::istringstream stream(line);
	return {std::istream_iterator<std::string>(stream), std::istream_iterator<std::string>()};
}

template <std::size_t N>
std::array<std::uint64_t, N> pythonNumbers(const std::string& line)
{
	const std::vector<std::string> parts = pythonWords(line);
	std::array<std::uint64_t, N> values{};
	EXPECT_EQ(parts.size(), N) << line;
	for (std::size_t i = 0; i < N && i < parts.size(); ++i)
		values[i] = std::stoull(parts[i]);
	return values;
}

// Seconds since 1970 of a local date and time in the current zone.
std::int64_t localSeconds(int year, int month, int day, int hour, int minute, int second)
{
	std::tm local{};
	local.tm_year = year - 1900;
	local.tm_mon = month - 1;
	local.tm_mday = day;
	local.tm_hour = hour;
	local.tm_min = minute;
	local.tm_sec = second;
	local.tm_isdst = -1;
	return static_cast<std::int64_t>(std::mktime(&local));
}

std::string readStatsPage(const fs::path& path)
{
	std::ifstream in(path, std::ios::binary);
	return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::vector<fs::path> statsPagesIn(const fs::path& folder)
{
	std::vector<fs::path> pages;
	for (const auto& entry : fs::directory_iterator(folder))
		if (entry.path().filename().string().rfind("STATS_", 0) == 0)
			pages.push_back(entry.path());
	return pages;
}

// Waits, up to a limit, for a line that another thread logs.
bool logLineArrives(const logtest::LogCapture& capture, const std::wstring& line)
{
	const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
	while (capture.count(line) == 0 && std::chrono::steady_clock::now() < end)
		std::this_thread::sleep_for(std::chrono::milliseconds(10));
	return capture.count(line) > 0;
}

class StatisticsGenerationTest : public testsupport::StateDirTest {
protected:
	static void SetUpTestSuite() { ASSERT_TRUE(CSSLUtils::initializeCrypto(L"/nonexistent-quillmar-folder")); }

	void SetUp() override
	{
		StateDirTest::SetUp();
		const char* zone = std::getenv("TZ");
		m_hadZone = zone != nullptr;
		if (m_hadZone)
			m_oldZone = zone;
		::setenv("TZ", kFixedZone, 1);
		::tzset();

		const fs::path stats = appFolder() / "webadmin" / "admin" / "stats";
		fs::create_directories(stats);
		fs::create_directories(appFolder() / "data" / "text");
		fs::create_directories(dataFolder());
		const fs::path installed = testpaths::sourceDir() / "data" / "webadmin" / "admin" / "stats";
		for (const char* file : {"stats.template.htm", "style.css", "bg_header.jpg"})
			fs::copy_file(installed / file, stats / file);
		ASSERT_TRUE(m_server.initialize(appFolder().wstring(), dataFolder().wstring(), nullptr).first);
	}

	void TearDown() override
	{
		m_server.terminate();
		if (m_hadZone)
			::setenv("TZ", m_oldZone.c_str(), 1);
		else
			::unsetenv("TZ");
		::tzset();
		StateDirTest::TearDown();
	}

	// Starts the server, so that the journal's agent takes what is sent to it.
	void startAgents()
	{
		m_server.getLocalConfiguration().setAdminListenerPort(loopback::freePort());
		ASSERT_TRUE(m_server.startServer());
	}

	fs::path appFolder() const { return fs::path(stateDir()) / "app"; }
	fs::path dataFolder() const { return fs::path(stateDir()) / "data"; }
	fs::path statsFolder() const { return dataFolder() / "stats"; }
	fs::path journal() const { return statsFolder() / "stats.dat"; }

	// Python's count of the journal it wrote.
	std::vector<std::string> writeJournal(int version = 102, int extraKind = 0)
	{
		const std::string program = std::string("import sys\nsys.argv = ['w', '") + journal().string() + "', '" +
		                            kFixedZone + "', '" + std::to_string(version) + "', '" +
		                            std::to_string(extraKind) + "']\n" + kJournalWriter;
		return pythonpeer::runLines(program);
	}

	CServer m_server;

private:
	bool m_hadZone = false;
	std::string m_oldZone;
};

TEST_F(StatisticsGenerationTest, TheSummaryCountsWhatPythonCountsInTheSameZone)
{
	const std::vector<std::string> python = writeJournal();
	ASSERT_EQ(python.size(), 7U);
	CServerStatistics statistics;
	std::wstring message;
	ASSERT_TRUE(m_server.generateStatistics(statistics, message, 2048)) << std::string(message.begin(), message.end());

	EXPECT_EQ(statistics.connectionsByWeekday, pythonNumbers<7>(python[0]));
	EXPECT_EQ(statistics.connectionsByMonth, pythonNumbers<12>(python[1]));
	EXPECT_EQ(statistics.transferBytesByWeekday, pythonNumbers<7>(python[2]));
	EXPECT_EQ(statistics.transferBytesByMonth, pythonNumbers<12>(python[3]));
	const auto totals = pythonNumbers<4>(python[4]);
	EXPECT_EQ(statistics.downloads, totals[0]);
	EXPECT_EQ(statistics.uploads, totals[1]);
	EXPECT_EQ(statistics.failedDownloads, totals[2]);
	EXPECT_EQ(statistics.failedUploads, totals[3]);
	std::uint64_t bandwidth = 0;
	for (std::uint64_t bytes : pythonNumbers<7>(python[2]))
		bandwidth += bytes;
	EXPECT_EQ(statistics.bandwidthUsed, bandwidth);
	EXPECT_FALSE(statistics.creationDate.empty());
}

TEST_F(StatisticsGenerationTest, ThePageShowsGroupedCountsAndShortSizesBesideItsStyleSheet)
{
	const std::vector<std::string> python = writeJournal();
	ASSERT_EQ(python.size(), 7U);
	std::wstring path;
	std::wstring message;
	ASSERT_TRUE(m_server.generateStatistics(path, message)) << std::string(message.begin(), message.end());
	EXPECT_EQ(message, path);
	const fs::path page(path);
	EXPECT_EQ(page.parent_path(), statsFolder());
	EXPECT_TRUE(fs::exists(statsFolder() / "style.css"));
	EXPECT_TRUE(fs::exists(statsFolder() / "bg_header.jpg"));
	const std::string html = readStatsPage(page);
	EXPECT_NE(html.find("href=\"style.css\""), std::string::npos);
	EXPECT_EQ(html.find("{{"), std::string::npos) << "a marker was left unexpanded";

	const char* const dayNames[] = {"Sunday", "Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday"};
	const std::vector<std::string> grouped = pythonWords(python[5]);
	const auto bytes = pythonNumbers<7>(python[2]);
	ASSERT_EQ(grouped.size(), 7U);
	for (std::size_t day = 0; day < 7; ++day) {
		ASSERT_NE(grouped[day].find(','), std::string::npos) << "expected counts above 999";
		const std::string row = std::string("<tr><td>") + dayNames[day] + "</td><td class=\"number\">" + grouped[day] +
		                        "</td><td class=\"number\">" + formatByteSize(bytes[day]) + "</td></tr>";
		EXPECT_NE(html.find(row), std::string::npos) << row;
	}
	const std::vector<std::string> groupedMonths = pythonWords(python[6]);
	ASSERT_EQ(groupedMonths.size(), 12U);
	const char* const monthNames[] = {"January", "February", "March",     "April",   "May",      "June",
	                                  "July",    "August",   "September", "October", "November", "December"};
	for (std::size_t month = 0; month < 12; ++month) {
		const std::string cell = std::string("<tr><td>") + monthNames[month] + "</td><td class=\"number\">" +
		                         groupedMonths[month] + "</td>";
		EXPECT_NE(html.find(cell), std::string::npos) << cell;
	}
}

TEST_F(StatisticsGenerationTest, SizesOnThePageAreShortAndRounded)
{
	// One download of 1536 bytes on Saturday 2026-12-19 at noon, local time.
	const std::int64_t when = localSeconds(2026, 12, 19, 12, 0, 0);
	{
		std::ofstream out(journal(), std::ios::binary);
		const unsigned char version[] = {102, 0, 0, 0};
		out.write(reinterpret_cast<const char*>(version), sizeof(version));
		unsigned char record[24] = {2};
		for (int i = 0; i < 8; ++i) {
			record[8 + i] = static_cast<unsigned char>(static_cast<std::uint64_t>(when) >> (8 * i));
			record[16 + i] = static_cast<unsigned char>(std::uint64_t{1536} >> (8 * i));
		}
		out.write(reinterpret_cast<const char*>(record), sizeof(record));
	}
	std::wstring path;
	std::wstring message;
	ASSERT_TRUE(m_server.generateStatistics(path, message));
	const std::string html = readStatsPage(fs::path(path));
	EXPECT_NE(html.find("<td>Saturday</td><td class=\"number\">0</td><td class=\"number\">1.50 KB</td>"),
	          std::string::npos);
	EXPECT_NE(html.find("<td>December</td><td class=\"number\">0</td><td class=\"number\">1.50 KB</td>"),
	          std::string::npos);
	EXPECT_NE(html.find("<td>Friday</td><td class=\"number\">0</td><td class=\"number\">0 bytes</td>"),
	          std::string::npos);
	EXPECT_NE(html.find("Bandwidth used</td><td class=\"number\">1.50 KB</td>"), std::string::npos);
	EXPECT_NE(html.find("Files downloaded</td><td class=\"number\">1</td>"), std::string::npos);
}

TEST_F(StatisticsGenerationTest, AJournalOfAnotherVersionIsRefusedNamingBothVersions)
{
	writeJournal(101);
	CServerStatistics statistics;
	std::wstring message;
	EXPECT_FALSE(m_server.generateStatistics(statistics, message, 2048));
	EXPECT_EQ(message, L"Statistics file version mismatch. Reported version was 101 but expecting 102.");

	logtest::LogCapture capture(L"server");
	std::wstring path;
	EXPECT_FALSE(m_server.generateStatistics(path, message));
	EXPECT_EQ(message, L"Statistics file version mismatch. Reported version was 101 but expecting 102.");
	EXPECT_EQ(capture.count(L"ERROR Statistics file version mismatch. Reported version was 101 but expecting 102."), 1U);
	EXPECT_TRUE(statsPagesIn(statsFolder()).empty());
}

TEST_F(StatisticsGenerationTest, AMissingOrHeaderlessJournalIsReported)
{
	CServerStatistics statistics;
	std::wstring message;
	EXPECT_FALSE(m_server.generateStatistics(statistics, message, 2048));
	EXPECT_EQ(message, L"Error opening statistics file: No such file or directory");
	std::ofstream(journal(), std::ios::binary) << "ab";
	EXPECT_FALSE(m_server.generateStatistics(statistics, message, 2048));
	EXPECT_EQ(message.rfind(L"Unable to read stats version header: ", 0), 0U);
}

TEST_F(StatisticsGenerationTest, ARecordOfAnUnknownKindIsSkippedAndTheJournalSentForRepair)
{
	const std::vector<std::string> python = writeJournal(102, 7);
	ASSERT_EQ(python.size(), 7U);
	logtest::LogCapture capture(L"server", log4cxx::Level::getDebug());
	CServerStatistics statistics;
	std::wstring message;
	ASSERT_TRUE(m_server.generateStatistics(statistics, message, 2048));
	// The skipped record's bytes are nowhere.
	EXPECT_EQ(statistics.transferBytesByWeekday, pythonNumbers<7>(python[2]));
	EXPECT_EQ(statistics.connectionsByMonth, pythonNumbers<12>(python[1]));
	EXPECT_EQ(capture.count(L"INFO Inconsistencies detected in statistics file - repairing file"), 1U);
	EXPECT_EQ(capture.count(L"DEBUG Signaling stats file agent to repair the stats file"), 1U);

	// The running journal agent gets the request (its stand-in cannot repair).
	startAgents();
	const std::wstring refused = L"WARN CStatsFileAgent: repairing the statistics journal is not available yet";
	EXPECT_TRUE(logLineArrives(capture, refused));

	// A clean journal asks for no repair.
	writeJournal();
	ASSERT_TRUE(m_server.generateStatistics(statistics, message, 2048));
	EXPECT_EQ(capture.count(L"DEBUG Signaling stats file agent to repair the stats file"), 1U);
	EXPECT_EQ(capture.count(L"DEBUG Signaling stats file agent to flush disk cache"), 2U);
}

TEST_F(StatisticsGenerationTest, TwoPagesInOneSecondAreOneFileHoldingTheLaterPage)
{
	// Every time the server reads is the same second.
	const std::int64_t second = localSeconds(2026, 3, 7, 9, 5, 3);
	m_server.setTickClock([second] { return second * 10'000'000 + 4'000'000; });

	writeJournal();
	std::wstring first;
	std::wstring message;
	ASSERT_TRUE(m_server.generateStatistics(first, message));
	EXPECT_EQ(fs::path(first).filename(), "STATS_03_07_2026__09_05_03.htm");
	std::ofstream(journal(), std::ios::binary | std::ios::trunc).write("\x66\0\0\0", 4); // version 102, no records
	std::wstring again;
	ASSERT_TRUE(m_server.generateStatistics(again, message));
	EXPECT_EQ(again, first);
	EXPECT_EQ(statsPagesIn(statsFolder()).size(), 1U);
	const std::string html = readStatsPage(fs::path(first));
	EXPECT_NE(html.find("Files downloaded</td><td class=\"number\">0</td>"), std::string::npos);
}

TEST_F(StatisticsGenerationTest, AnEditedTemplateShowsOnTheNextPage)
{
	writeJournal();
	std::wstring path;
	std::wstring message;
	ASSERT_TRUE(m_server.generateStatistics(path, message));
	const fs::path templateFile = appFolder() / "webadmin" / "admin" / "stats" / "stats.template.htm";
	const auto before = fs::last_write_time(templateFile);
	std::ofstream(templateFile, std::ios::trunc) << "Edited: {{TOTAL_FILE_UPLOADS}} uploads\n";
	fs::last_write_time(templateFile, before + std::chrono::seconds(10));
	ASSERT_TRUE(m_server.generateStatistics(path, message));
	EXPECT_EQ(readStatsPage(fs::path(path)).rfind("Edited: ", 0), 0U);
}

TEST_F(StatisticsGenerationTest, APageWithoutItsTemplateIsNotWritten)
{
	writeJournal();
	fs::remove(appFolder() / "webadmin" / "admin" / "stats" / "stats.template.htm");
	logtest::LogCapture capture(L"server");
	std::wstring path;
	std::wstring message;
	EXPECT_FALSE(m_server.generateStatistics(path, message));
	EXPECT_EQ(message, L"Unable to expand statistics template");
	EXPECT_EQ(capture.count(L"ERROR Unable to expand statistics template"), 1U);
	EXPECT_TRUE(statsPagesIn(statsFolder()).empty());
}

TEST_F(StatisticsGenerationTest, EachStatisticCountsOneAndGoesToTheJournalAgentButTheConnectedNowCounter)
{
	startAgents();
	logtest::LogCapture capture(L"server", log4cxx::Level::getDebug());
	const auto taken = [](const std::wstring& item) {
		return L"DEBUG CStatsFileAgent::run: stand-in, nothing done with " + item;
	};
	m_server.ModifyStat(1, 5);    // changes nothing, sends nothing
	m_server.ModifyStat(4, 4096); // a failed download counts as failed only
	IServer::StatisticsCounters counters{};
	ASSERT_TRUE(m_server.getStatistics(counters));
	EXPECT_EQ(counters, (IServer::StatisticsCounters{0, 0, 0, 0, 1, 0}));
	m_server.ModifyStat(0, 1);
	m_server.ModifyStat(7, 1); // no such statistic
	m_server.ModifyStat(-3, 0);
	m_server.ModifyStat(3, 10);
	ASSERT_TRUE(m_server.getStatistics(counters));
	EXPECT_EQ(counters, (IServer::StatisticsCounters{1, 0, 0, 1, 1, 0}));
	// The agent takes its items in order: once the last one is in, every
	// earlier one is too.
	ASSERT_TRUE(logLineArrives(capture, taken(L"(3, 10)")));
	std::vector<std::wstring> items;
	for (const std::wstring& line : capture.formatted())
		if (line.rfind(taken(L""), 0) == 0)
			items.push_back(line.substr(taken(L"").size()));
	EXPECT_EQ(items, (std::vector<std::wstring>{L"(4, 4096)", L"(0, 1)", L"(3, 10)"}));
}

} // namespace
