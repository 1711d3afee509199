#pragma once

// The class name under which a logging configuration file asks for a rolling
// file appender ("DailyRollingFileAppender"). Options, activation, closing
// and writing are log4cxx's rolling file appender's; the daily roll comes
// from the rolling policy the file gives it (TimeBasedRollingPolicy).

#include <log4cxx/rolling/rollingfileappender.h>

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

	DailyRollingFileAppender() = default;

	const log4cxx::helpers::Class& getClass() const override;
	static const log4cxx::helpers::Class& getStaticClass();
	static const log4cxx::helpers::ClassRegistration& registerClass();

	// Answers for this class, the rolling file appender and its bases.
	const void* cast(const log4cxx::helpers::Class& clazz) const override;
	bool instanceof(const log4cxx::helpers::Class& clazz) const override;

	// "Threshold" also accepts the program's level names (COMMAND, SYSTEM...);
	// every other option is the rolling file appender's.
	void setOption(const log4cxx::LogString& option, const log4cxx::LogString& value) override;
};

using DailyRollingFileAppenderPtr = std::shared_ptr<DailyRollingFileAppender>;
