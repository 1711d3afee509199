// The events file with the real program: rules written by an administrator
// are read at start, run their file-operation actions (a login rule on a
// login, a minute schedule at the first scheduled check), and the stop saves when each rule last ran and the
// schedule's last slot; a restart reads the same rules and writes them back
// unchanged.

#include "tests/e2e/FtpServerFixture.h"

#include <gtest/gtest.h>

#include <ctime>
#include <string>

namespace e2e {
namespace {

constexpr char kLoginRule[] = "Login rule of the events file test";
constexpr char kMinuteRule[] = "Minute rule of the events file test";

// A file-operation action that makes the folder.
std::string makeFolderAction(const std::string& guid, const fs::path& folder)
{
	return "<ns1:targets><ns1:target xsi:type=\"ns1:FileOpEventTarget\" op=\"createDir\" pathFrom=\"" +
		   folder.string() + "\" createIntermediateFolders=\"false\" guid=\"" + guid +
		   "\" sinkID=\"{FILE_OP_EVENT_SINK_GUID}\"/></ns1:targets>";
}

// A login rule and a rule scheduled every minute from the start given,
// each making a folder of its own.
std::string eventsFile(std::int64_t scheduleStart, const fs::path& loginFolder, const fs::path& minuteFolder)
{
	return std::string("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
					   "<quillmar xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\" "
					   "xmlns:ns1=\"http://schemas.quillmar.net/common\" version=\"1.0\">"
					   "<ns1:sinks/><ns1:rules>"
					   "<ns1:rule xsi:type=\"ns1:UserLoginEventRule\" guid=\"{LOGIN-RULE}\" name=\"") +
		   kLoginRule + "\" filterMode=\"matchAllEvents\">" + makeFolderAction("{A1}", loginFolder) +
		   "<ns1:filters/></ns1:rule>"
		   "<ns1:rule xsi:type=\"ns1:ScheduledTaskRule\" guid=\"{MINUTE-RULE}\" name=\"" +
		   kMinuteRule + "\" filterMode=\"matchAllEvents\">" + makeFolderAction("{A2}", minuteFolder) +
		   "<ns1:filters><ns1:filter xsi:type=\"ns1:ScheduleEventFilter\" guid=\"{F}\" op=\"equalTo\" variable=\"T\">"
		   "<ns1:schedule><ns1:start>" + std::to_string(scheduleStart) + "</ns1:start><ns1:frequency>minutes"
		   "</ns1:frequency><ns1:count>1</ns1:count></ns1:schedule></ns1:filter></ns1:filters></ns1:rule>"
		   "</ns1:rules></quillmar>\n";
}

// The text of the rule element with that name.
std::string ruleElement(const std::string& file, const std::string& name)
{
	const std::size_t at = file.find("name=\"" + name + "\"");
	if (at == std::string::npos)
		return std::string();
	const std::size_t begin = file.rfind("<ns1:rule ", at);
	const std::size_t end = file.find("</ns1:rule>", at);
	return begin == std::string::npos || end == std::string::npos ? std::string() : file.substr(begin, end - begin);
}

class EventRulesE2ETest : public FtpServerFixture {
protected:
	fs::path eventsPath() const { return dataFolder() / "events_11.0.xml"; }

	bool logMentions(const std::string& text) const { return serverLog().find(text) != std::string::npos; }
};

TEST_F(EventRulesE2ETest, RulesRunAndTheStopSavesWhenTheyRanWhichARestartReadsBack)
{
	// A start on a whole minute: before its first run a schedule's slots lie
	// at the start's offset within each period, so every minute check at
	// any second of the minute finds the slot of its minute.
	const std::int64_t now = static_cast<std::int64_t>(std::time(nullptr));
	writeFile(eventsPath(), eventsFile(now - now % 60 - 3600, scratch("logged-in"), scratch("each-minute")));
	ASSERT_NO_FATAL_FAILURE(startServer());

	const ShellResult listing = lftp(FtpListener::plain, "cls -1");
	EXPECT_EQ(listing.status, 0) << listing.output;
	EXPECT_TRUE(waitFor([&] { return fs::is_directory(scratch("logged-in")); }, 30s)) << serverLog();
	// The scheduled check runs once a minute.
	EXPECT_TRUE(waitFor([&] { return fs::is_directory(scratch("each-minute")); }, 150s)) << serverLog();
	ASSERT_EQ(stopServer(), std::optional<int>(0));

	const std::string saved = readFile(eventsPath());
	const std::string login = ruleElement(saved, kLoginRule);
	const std::string minute = ruleElement(saved, kMinuteRule);
	ASSERT_FALSE(login.empty()) << saved;
	ASSERT_FALSE(minute.empty()) << saved;
	EXPECT_NE(login.find("lastExecuteTime=\""), std::string::npos) << login;
	EXPECT_NE(minute.find("lastExecuteTime=\""), std::string::npos) << minute;
	EXPECT_NE(minute.find("<ns1:last>"), std::string::npos) << minute;
	EXPECT_NE(login.find("sinkID=\"{FILE_OP_EVENT_SINK_GUID}\""), std::string::npos) << login;

	// A restart reads the same rules: the stop writes them back as they were.
	// The fixture knows the program is up from its log (the line a fresh log
	// has when there is no groups file): the first run's log and the groups
	// file it saved go aside.
	fs::rename(dataFolder() / "log" / "server.log", dataFolder() / "log" / "first-run.log");
	fs::remove(dataFolder() / "groups_7.0.xml");
	ASSERT_NO_FATAL_FAILURE(startServer());
	ASSERT_EQ(stopServer(), std::optional<int>(0));
	EXPECT_EQ(readFile(eventsPath()), saved);
}

TEST_F(EventRulesE2ETest, AnUnreadableEventsFileIsCopiedAsideAndKeptThroughAStop)
{
	const std::string broken = "<?xml version=\"1.0\"?><quillmar version=\"1.0\"><ns1:sinks>";
	writeFile(eventsPath(), broken);
	ASSERT_NO_FATAL_FAILURE(startServer());
	ASSERT_EQ(stopServer(), std::optional<int>(0));
	EXPECT_EQ(readFile(eventsPath()), broken);
	EXPECT_EQ(readFile(dataFolder() / "events_11.0.xml.1.backup"), broken);
	EXPECT_TRUE(logMentions("Unable to save event rules to file")) << serverLog();
}

} // namespace
} // namespace e2e
