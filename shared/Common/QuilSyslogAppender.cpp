#include "shared/Common/QuilSyslogAppender.h"

#include <log4cxx/helpers/transcoder.h>
#include <log4cxx/layout.h>
#include <log4cxx/spi/loggingevent.h>

#include <netdb.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <exception>
#include <stdexcept>
#include <system_error>
#include <type_traits>

using log4cxx::LogString;
using log4cxx::net::SyslogAppender;

namespace
{

constexpr const char* kDefaultSyslogPort = "514";
constexpr size_t kMaxPortDigits = 5;
constexpr unsigned long kMaxPort = 65535;

LogString toLogString(const std::wstring& text)
{
	LOG4CXX_DECODE_WCHAR(result, text);
	return result;
}

// The hosts log4cxx sends to through the system's syslog.
bool isLocalHost(const LogString& hostText)
{
	return hostText.empty() || hostText == LOG4CXX_STR("localhost") || hostText == LOG4CXX_STR("127.0.0.1");
}

struct HostAndPort
{
	std::string host;
	std::string port;
	std::string error; // set when the text cannot be read
};

bool isValidPort(const std::string& port)
{
	if (port.empty() || port.size() > kMaxPortDigits ||
		!std::all_of(port.begin(), port.end(), [](char c) { return c >= '0' && c <= '9'; }))
		return false;
	const unsigned long value = std::stoul(port);
	return value >= 1 && value <= kMaxPort;
}

// "host", "host:port", "[v6]", "[v6]:port" or a bare v6 address.
HostAndPort splitHostText(const std::string& text)
{
	HostAndPort result;
	std::string portText;
	bool hasPort = false;
	if (!text.empty() && text.front() == '[')
	{
		const size_t close = text.find(']');
		if (close == std::string::npos)
		{
			result.error = "Invalid syslog host '" + text + "'";
			return result;
		}
		result.host = text.substr(1, close - 1);
		const std::string rest = text.substr(close + 1);
		if (!rest.empty())
		{
			if (rest.front() != ':')
			{
				result.error = "Invalid syslog host '" + text + "'";
				return result;
			}
			hasPort = true;
			portText = rest.substr(1);
		}
	}
	else if (std::count(text.begin(), text.end(), ':') == 1)
	{
		const size_t colon = text.find(':');
		result.host = text.substr(0, colon);
		hasPort = true;
		portText = text.substr(colon + 1);
	}
	else
	{
		result.host = text; // a name, an IPv4 address or a bare IPv6 address
	}

	if (result.host.empty())
		result.error = "Invalid syslog host '" + text + "'";
	else if (hasPort && !isValidPort(portText))
		result.error = "Invalid syslog port in '" + text + "'";
	else
		result.port = hasPort ? portText : kDefaultSyslogPort;
	return result;
}

} // namespace

namespace syslog_detail
{

// A UDP socket aimed at one syslog host. The host is resolved once, when the
// target is made; a failure is kept and reported by every send.
class UdpTarget
{
public:
	explicit UdpTarget(const std::string& hostText)
		: m_hostText(hostText)
	{
		const HostAndPort parts = splitHostText(hostText);
		if (!parts.error.empty())
		{
			m_error = parts.error;
			return;
		}

		addrinfo hints{};
		hints.ai_family = AF_UNSPEC;
		hints.ai_socktype = SOCK_DGRAM;
		hints.ai_protocol = IPPROTO_UDP;
		addrinfo* found = nullptr;
		const int rc = ::getaddrinfo(parts.host.c_str(), parts.port.c_str(), &hints, &found);
		if (rc != 0 || found == nullptr)
		{
			m_error = "Unable to resolve syslog host '" + parts.host + "': " + ::gai_strerror(rc);
			return;
		}
		std::unique_ptr<addrinfo, decltype(&::freeaddrinfo)> owner(found, &::freeaddrinfo);
		if (found->ai_addrlen > sizeof(m_address))
		{
			m_error = "Unusable address for syslog host '" + parts.host + "'";
			return;
		}
		std::memcpy(&m_address, found->ai_addr, found->ai_addrlen);
		m_addressLength = found->ai_addrlen;

		m_fd = ::socket(found->ai_family, SOCK_DGRAM | SOCK_CLOEXEC, found->ai_protocol);
		if (m_fd < 0)
			m_error = "Unable to open a socket for syslog: " + std::generic_category().message(errno);
	}

	~UdpTarget()
	{
		if (m_fd >= 0)
			::close(m_fd);
	}

	UdpTarget(const UdpTarget&) = delete;
	UdpTarget& operator=(const UdpTarget&) = delete;

	// Sends one datagram; throws std::runtime_error when it cannot.
	void send(const std::string& datagram) const
	{
		if (!m_error.empty())
			throw std::runtime_error(m_error);
		const ssize_t sent = ::sendto(m_fd, datagram.data(), datagram.size(), 0,
			reinterpret_cast<const sockaddr*>(&m_address), m_addressLength);
		if (sent < 0)
			throw std::runtime_error(
				"Unable to send to syslog host '" + m_hostText + "': " + std::generic_category().message(errno));
	}

private:
	std::string m_hostText;
	std::string m_error;
	int m_fd = -1; // owned
	sockaddr_storage m_address{};
	socklen_t m_addressLength = 0;
};

} // namespace syslog_detail

template <class ExceptPolicy>
CQuilSyslogAppender<ExceptPolicy>::CQuilSyslogAppender(const log4cxx::LayoutPtr& layout, const std::wstring& host,
	const std::wstring& facility)
	: SyslogAppender(layout, SyslogAppender::getFacility(toLogString(facility)))
{
	setHost(toLogString(host));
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
void CQuilSyslogAppender<ExceptPolicy>::setHost(const LogString& hostText)
{
	m_hostText = hostText;
	if (isLocalHost(hostText))
	{
		SyslogAppender::setSyslogHost(hostText); // opens nothing: the system's syslog
		m_target.reset();
	}
	else
	{
		m_target = std::make_shared<const syslog_detail::UdpTarget>(hostText);
	}
}

template <class ExceptPolicy>
void CQuilSyslogAppender<ExceptPolicy>::copyFrom(const SyslogAppender& other, const LogString& hostText)
{
	setFacility(other.getFacility());
	setHost(hostText);
	setLayout(other.getLayout());
	setThreshold(other.getThreshold());
	setName(other.getName());
}

template <class ExceptPolicy>
void CQuilSyslogAppender<ExceptPolicy>::sendRemote(const log4cxx::spi::LoggingEventPtr& event,
	log4cxx::helpers::Pool& pool)
{
	const log4cxx::LayoutPtr layout = getLayout();
	if (!layout || !isAsSevereAsThreshold(event->getLevel()))
		return;

	LogString message;
	layout->format(message, event, pool);

	const LogString facilityName = getFacility();
	const int priority = SyslogAppender::getFacility(facilityName) | event->getLevel()->getSyslogEquivalent();
	std::string prefix = "<" + std::to_string(priority) + ">";
	if (getFacilityPrinting())
		prefix += facilityName + ":";

	// Long lines go out in pieces the receiver accepts.
	const size_t chunk = getMaxMessageLength() > 0 ? static_cast<size_t>(getMaxMessageLength()) : message.size();
	size_t start = 0;
	do
	{
		m_target->send(prefix + message.substr(start, chunk));
		start += chunk;
	} while (start < message.size());
}

template <class ExceptPolicy>
void CQuilSyslogAppender<ExceptPolicy>::append(const log4cxx::spi::LoggingEventPtr& event,
	log4cxx::helpers::Pool& pool)
{
	try
	{
		if (m_target)
			sendRemote(event, pool);
		else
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
