#pragma once

// The program's syslog appender: log4cxx's syslog appender with a policy for
// the standard exceptions its writing raises.
//   nothrow_except: dropped, so a broken syslog target never disturbs the
//                   code that logs (the appender installed on the root logger);
//   rethrow_except: thrown again as std::runtime_error with the same text
//                   (used to test a target before installing it).
//
// The local host ("", "localhost", "127.0.0.1") goes to the system's syslog
// as log4cxx does it. Lines for any other host ("name", "address", either
// with ":port", "[v6 address]:port"; port 514 by default) go out over UDP
// through a socket of our own: log4cxx 1.0's datagram socket frees itself
// with the wrong size, which breaks the sanitizer builds whenever a syslog
// appender is closed.

#include <log4cxx/net/syslogappender.h>

#include <memory>
#include <string>

struct nothrow_except
{
};

struct rethrow_except
{
};

namespace syslog_detail
{
class UdpTarget;
}

template <class ExceptPolicy>
class CQuilSyslogAppender : public log4cxx::net::SyslogAppender
{
public:
	// `facility` is a syslog facility name ("USER", "LOCAL0"...; unknown
	// names fall back to USER).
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
	void setHost(const log4cxx::LogString& hostText);
	void copyFrom(const log4cxx::net::SyslogAppender& other, const log4cxx::LogString& hostText);
	void sendRemote(const log4cxx::spi::LoggingEventPtr& event, log4cxx::helpers::Pool& pool);

	log4cxx::LogString m_hostText;
	// The remote host's socket; null when lines go to the system's syslog.
	std::shared_ptr<const syslog_detail::UdpTarget> m_target;
};

extern template class CQuilSyslogAppender<nothrow_except>;
extern template class CQuilSyslogAppender<rethrow_except>;
