#include "shared/Common/DailyRollingFileAppender.h"

#include "shared/Common/xlogger.h"

#include <log4cxx/helpers/classregistration.h>
#include <log4cxx/helpers/stringhelper.h>

using log4cxx::LogString;
using log4cxx::helpers::Class;

LogString DailyRollingFileAppender::ClazzDailyRollingFileAppender::getName() const
{
	return LOG4CXX_STR("DailyRollingFileAppender");
}

log4cxx::helpers::Object* DailyRollingFileAppender::ClazzDailyRollingFileAppender::newInstance() const
{
	return new DailyRollingFileAppender(); // owned by the configurator's shared pointer
}

const Class& DailyRollingFileAppender::getClass() const
{
	return getStaticClass();
}

const Class& DailyRollingFileAppender::getStaticClass()
{
	static const ClazzDailyRollingFileAppender theClass;
	return theClass;
}

const log4cxx::helpers::ClassRegistration& DailyRollingFileAppender::registerClass()
{
	static const log4cxx::helpers::ClassRegistration registration(&DailyRollingFileAppender::getStaticClass);
	return registration;
}

const void* DailyRollingFileAppender::cast(const Class& clazz) const
{
	if (&clazz == &getStaticClass())
		return this;
	return RollingFileAppender::cast(clazz);
}

bool DailyRollingFileAppender::instanceof(const Class& clazz) const
{
	return cast(clazz) != nullptr;
}

void DailyRollingFileAppender::setOption(const LogString& option, const LogString& value)
{
	if (log4cxx::helpers::StringHelper::equalsIgnoreCase(option, LOG4CXX_STR("THRESHOLD"), LOG4CXX_STR("threshold")))
	{
		setThreshold(log4cxx::XLevel::toLevelLS(value));
		return;
	}
	RollingFileAppender::setOption(option, value);
}

namespace
{
// Registered during static initialisation so a configuration file read at
// any time can name the class.
[[maybe_unused]] const log4cxx::helpers::ClassRegistration& g_registration = DailyRollingFileAppender::registerClass();
} // namespace
