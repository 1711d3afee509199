#pragma once

// The class name under which a logging configuration file asks for a rolling
// file appender ("DailyRollingFileAppender"). Options, activation, closing
// and writing are log4cxx's rolling file appender's; the daily roll comes
// from the rolling policy the file gives it (TimeBasedRollingPolicy).
//
// With the option BufferedIO the appender decides itself when the file gets
// the lines: at once for lines of WARN and above and for lines of every
// thread that has not asked to hold its lines; a thread that holds its lines
// (an FTP session, whose every command logs a request and a reply) has them
// written together when it calls flushHeldLines, which it does before it
// waits for its client. Whatever is still held is written within
// "FlushInterval" milliseconds (default 1000), and when the appender closes
// or flushAll runs (a normal stop).

#include <log4cxx/rolling/rollingfileappender.h>

#include <chrono>
#include <memory>
#include <mutex>

class CHeldLogLines;

class DailyRollingFileAppender : public log4cxx::rolling::RollingFileAppender
{
public:
	// Run-time class object named "DailyRollingFileAppender".
	class ClazzDailyRollingFileAppender : public log4cxx::helpers::Class
	{
	public:
		log4cxx::LogString getName() const override;
		log4cxx::helpers::Object* newInstance() const override;
	};

	static constexpr std::chrono::milliseconds kDefaultFlushInterval{1000};

	DailyRollingFileAppender() = default;
	~DailyRollingFileAppender() override;

	const log4cxx::helpers::Class& getClass() const override;
	static const log4cxx::helpers::Class& getStaticClass();
	static const log4cxx::helpers::ClassRegistration& registerClass();

	// Answers for this class, the rolling file appender and its bases.
	const void* cast(const log4cxx::helpers::Class& clazz) const override;
	bool instanceof(const log4cxx::helpers::Class& clazz) const override;

	// "Threshold" also accepts the program's level names (COMMAND, SYSTEM...);
	// "FlushInterval" is the longest a held line waits, in milliseconds;
	// every other option is the rolling file appender's.
	void setOption(const log4cxx::LogString& option, const log4cxx::LogString& value) override;
	// The rolling file appender's activation; with BufferedIO the appender
	// joins the ones whose held lines are written out in time.
	void activateOptions(log4cxx::helpers::Pool& pool) override;
	// Writes out what is held and closes the file.
	void close() override;

	// Whether the lines the calling thread logs below WARN are held (until
	// flushHeldLines) by the appenders with BufferedIO.
	static void holdThreadLines(bool hold);
	// Writes out the lines the calling thread has had held; nothing to do
	// (no lock, no system call) when it has none.
	static void flushHeldLines();
	// Writes out every held line of every appender (a normal stop).
	static void flushAll();

	// Writes out what this appender holds.
	void writeHeld();

protected:
	void subAppend(const log4cxx::spi::LoggingEventPtr& event, log4cxx::helpers::Pool& pool) override;

private:
	// The writer's buffer goes to the file; m_bufferMutex held.
	void flushWriter(log4cxx::helpers::Pool& pool);
	// Leaves the appenders whose held lines are written out in time.
	void leaveHeldLines();

	// Guards the writer between appends (made under log4cxx's own lock) and
	// the flushes of other threads, and the two fields below.
	std::mutex m_bufferMutex;
	bool m_holding = false;                       // the writer holds lines not yet in the file
	std::shared_ptr<CHeldLogLines> m_heldLines;   // set while BufferedIO is on
	std::chrono::milliseconds m_flushInterval = kDefaultFlushInterval;
};

using DailyRollingFileAppenderPtr = std::shared_ptr<DailyRollingFileAppender>;
