#pragma once

// Sets up log4cxx for the whole process and keeps a few operations on the
// live set-up. Static operations only; nothing of its own is kept.

#include <optional>
#include <string>
#include <vector>

class CLog
{
public:
	CLog() = delete;

	// Configuration file names: the service's and the console's.
	static constexpr const wchar_t* kServiceConfigFile = L"log4j.xml";
	static constexpr const wchar_t* kConsoleConfigFile = L"log4j_ui.xml";
	// Shipped configurations, below the executable folder.
	static constexpr const wchar_t* kShippedConfigFolder = L"data/logging";
	// Log files, below the data folder.
	static constexpr const wchar_t* kLogFolder = L"log";
	// How often log4cxx checks the live configuration file for changes.
	static constexpr long kConfigWatchDelayMs = 60000;

	// Copies the shipped configuration into the data folder when it is not
	// there yet, makes the data folder the current directory, sets the C
	// runtime locale to the user's default, hands the live file to log4cxx
	// (re-read whenever it changes) and pushes "server" on the calling
	// thread's nested diagnostic context. True when the live configuration
	// file exists or was copied. Call once, before other threads exist.
	static bool configure(const std::wstring& executableFolder, const std::wstring& dataFolder,
		const std::wstring& fileName);

	// Creates the log folder, and copies the shipped configuration file to
	// the data folder unless a file of that name is already there (a live
	// file is never overwritten). `configPath` receives the live file's path.
	// True when the live file exists or was copied. An empty data folder
	// means the current directory.
	static bool prepareConfigFile(const std::wstring& executableFolder, const std::wstring& dataFolder,
		const std::wstring& fileName, std::wstring& configPath);

	// Replaces the root logger's syslog appender of that name by one sending
	// to `host` ("name", "address" or either followed by ":port") with the
	// facility name given and a threshold by level index (0 DEBUG .. 4 FATAL,
	// any other index passes every level). A test line is sent first; when it
	// fails the appender is not installed. Nothing on success, else the error
	// text.
	static std::optional<std::wstring> createSyslogLayout(const std::wstring& appenderName,
		const std::wstring& host, const std::wstring& facility, int thresholdIndex);

	// Removes the root logger's appender of that name; true when there was one.
	static bool removeAppender(const std::wstring& appenderName);

	// The files of the root logger's file appenders, in appender order.
	static std::vector<std::wstring> getLogFiles();

	// The root logger's level as an index (0 DEBUG, 1 INFO, 2 WARN, 3 ERROR,
	// 4 FATAL); 0 for every other level and when there is no root logger.
	static int getRootLogLevel();

	// Sets the root logger's level from an index as above; other indexes
	// change nothing.
	static void setRootLogLevel(int index);

	// Lists the root logger's appenders on the logger "server" at DEBUG.
	// True when the root logger has at least one appender.
	static bool getAppenders();

	// log4cxx's basic configuration (console output), with the program's
	// levels created as configure does.
	static void configureBasic();

	// With a file appender that buffers (BufferedIO), the lines the calling
	// thread logs below WARN wait until it calls flushHeldLines, or a
	// second at the longest: a session holds the lines of one command and
	// has them written together before it waits for its client.
	static void holdThreadLines(bool hold);
	// Writes out the lines the calling thread has had held; costs nothing
	// when it has none.
	static void flushHeldLines();
	// Writes out every buffered line of the process (before it ends).
	static void flushAll();

	// Pushes "server" on the calling thread's nested diagnostic context.
	static void pushServerContext();
	// Pops the top entry and removes the calling thread's nested context.
	static void popContext();
};
