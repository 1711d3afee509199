#include "shared/Common/LogMessage.h"

#include "shared/Common/StringToULong.h"
#include "shared/Common/StringUtil.h"

#include <utility>

CLogMessage::CLogMessage(std::wstring sourceId_, std::wstring msg_, std::int32_t type_, std::int64_t time_,
	std::uint64_t uniqueId_, std::wstring ip_, std::wstring user_, std::wstring session_)
	: sourceId(std::move(sourceId_)), msg(std::move(msg_)), type(type_), time(time_), uniqueId(uniqueId_),
	  ip(std::move(ip_)), user(std::move(user_)), session(std::move(session_))
{
}

CLogMessage::CLogMessage(std::int64_t sessionNumber, std::wstring msg_, std::int32_t type_, std::int64_t time_,
	std::uint64_t uniqueId_, std::wstring ip_, std::wstring user_, std::wstring session_)
	: CLogMessage(sourceIdForSession(sessionNumber), std::move(msg_), type_, time_, uniqueId_, std::move(ip_),
		  std::move(user_), std::move(session_))
{
}

bool CLogMessage::isServerMessage() const
{
	return sourceId.empty() || sourceId == kServerSource;
}

std::int64_t CLogMessage::getSessionNumber() const
{
	if (isServerMessage())
		return kServerSessionNumber;
	return static_cast<std::int64_t>(stringToULong(sourceId));
}

std::wstring CLogMessage::sourceIdForSession(std::int64_t sessionNumber)
{
	if (sessionNumber == kServerSessionNumber)
		return kServerSource;
	return toWideString(sessionNumber);
}
