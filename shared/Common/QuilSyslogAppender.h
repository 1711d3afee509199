#pragma once

// The program's syslog appender: log4cxx's syslog appender with a policy for
// the standard exceptions its writing raises.
//   nothrow_except: dropped, so a broken syslog target never disturbs the
//                   code that logs (the appender installed on the root logger);
//   rethrow_except: thrown again as std::runtime_error with the same text
//                   (used to test a target before installing it).

#include <log4cxx/net/syslogappender.h>

#include <string>

struct nothrow_except
{
};

struct rethrow_except
{
};

template <class ExceptPolicy>
class CQuilSyslogAppender : public log4cxx::net::SyslogAppender
{
public:
	// `host` is a host name or address, optionally followed by ":port";
	// `facility` a syslog facility name ("USER", "LOCAL0"...; unknown names
	// fall back to USER).
	CQuilSyslogAppender(const log4cxx::LayoutPtr& layout, const std::wstring& host, const std::wstring& facility);

	// Takes over facility, host, layout, threshold and name of `other`.
	// log4cxx does not give back the port of a plain syslog appender; the
	// host of one of ours keeps it.
	explicit CQuilSyslogAppender(const log4cxx::net::SyslogAppender& other);
	template <class OtherPolicy>
	explicit CQuilSyslogAppender(const CQuilSyslogAppender<OtherPolicy>& other);

	void append(const log4cxx::spi::LoggingEventPtr& event, log4cxx::helpers::Pool& pool) override;

	// The host as given, with its ":port" when one was given.
	const log4cxx::LogString& getHostText() const { return m_hostText; }

private:
	void copyFrom(const log4cxx::net::SyslogAppender& other, const log4cxx::LogString& hostText);

	log4cxx::LogString m_hostText;
};

extern template class CQuilSyslogAppender<nothrow_except>;
extern template class CQuilSyslogAppender<rethrow_except>;
