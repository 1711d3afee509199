#include "shared/Common/QuilSyslogAppender.h"

#include <log4cxx/helpers/transcoder.h>

#include <exception>
#include <stdexcept>
#include <type_traits>

using log4cxx::LogString;
using log4cxx::net::SyslogAppender;

namespace
{

LogString toLogString(const std::wstring& text)
{
	LOG4CXX_DECODE_WCHAR(result, text);
	return result;
}

} // namespace

template <class ExceptPolicy>
CQuilSyslogAppender<ExceptPolicy>::CQuilSyslogAppender(const log4cxx::LayoutPtr& layout, const std::wstring& host,
	const std::wstring& facility)
	: SyslogAppender(layout, toLogString(host), SyslogAppender::getFacility(toLogString(facility))),
	  m_hostText(toLogString(host))
{
}

template <class ExceptPolicy>
CQuilSyslogAppender<ExceptPolicy>::CQuilSyslogAppender(const SyslogAppender& other)
{
	copyFrom(other, other.getSyslogHost());
}

template <class ExceptPolicy>
template <class OtherPolicy>
CQuilSyslogAppender<ExceptPolicy>::CQuilSyslogAppender(const CQuilSyslogAppender<OtherPolicy>& other)
{
	copyFrom(other, other.getHostText());
}

template <class ExceptPolicy>
void CQuilSyslogAppender<ExceptPolicy>::copyFrom(const SyslogAppender& other, const LogString& hostText)
{
	setFacility(other.getFacility());
	setSyslogHost(hostText);
	m_hostText = hostText;
	setLayout(other.getLayout());
	setThreshold(other.getThreshold());
	setName(other.getName());
}

template <class ExceptPolicy>
void CQuilSyslogAppender<ExceptPolicy>::append(const log4cxx::spi::LoggingEventPtr& event,
	log4cxx::helpers::Pool& pool)
{
	try
	{
		SyslogAppender::append(event, pool);
	}
	catch (const std::exception& error)
	{
		if constexpr (std::is_same_v<ExceptPolicy, rethrow_except>)
			throw std::runtime_error(error.what());
	}
}

template class CQuilSyslogAppender<nothrow_except>;
template class CQuilSyslogAppender<rethrow_except>;
template CQuilSyslogAppender<rethrow_except>::CQuilSyslogAppender(const CQuilSyslogAppender<nothrow_except>&);
template CQuilSyslogAppender<nothrow_except>::CQuilSyslogAppender(const CQuilSyslogAppender<rethrow_except>&);
