// The FTP commands that set the parameters of the next transfers: REST
// (restart offset), ALLO (ignored), ABOR (drops an open data connection),
// MODE, TYPE and STRU. They only change session state and answer through
// the command result; every transfer is byte for byte whatever TYPE says.

#include "Server/Ftp/FtpClientCommand.h"
#include "Server/Ftp/FtpReplies.h"
#include "Server/Ftp/FtpUser.h"
#include "shared/Common/StringUtil.h"
#include "shared/Common/xlogger.h"

#include <cwchar>
#include <initializer_list>
#include <string>
#include <string_view>

namespace {

namespace reply = ftpreply::transfer;

constexpr std::size_t kReplyBuffer = 128;

log4cxx::LoggerPtr commandLogger()
{
	return log4cxx::XLogger::getLogger(L"server.user.ftp");
}

// The C library's reading of a signed decimal number: leading white space,
// an optional sign, the digits up to the first other character (none: 0),
// saturated at the ends of the 64-bit range.
long long parseSignedDecimal(const std::wstring& text)
{
	return std::wcstoll(text.c_str(), nullptr, 10);
}

bool isOneOf(const std::wstring& arguments, std::initializer_list<std::wstring_view> texts)
{
	for (const std::wstring_view text : texts)
		if (equalsIgnoreCase(arguments, text))
			return true;
	return false;
}

} // namespace

bool CClientCommand::commandREST(CFtpUser& session, const std::wstring&, const std::wstring& arguments,
	CCommandResult& result)
{
	const long long offset = parseSignedDecimal(arguments);
	if (offset < 0) {
		result.reply = reply::kRestInvalid;
		return false;
	}
	session.setRestartOffset(static_cast<std::uint64_t>(offset));
	wchar_t text[kReplyBuffer];
	std::swprintf(text, kReplyBuffer, reply::kRestFormat, static_cast<unsigned long long>(offset));
	result.reply = text;
	return true;
}

bool CClientCommand::commandALLO(CFtpUser&, const std::wstring&, const std::wstring&, CCommandResult& result)
{
	result.reply = reply::kAlloIgnored;
	return true;
}

bool CClientCommand::commandABOR(CFtpUser& session, const std::wstring&, const std::wstring&,
	CCommandResult& result)
{
	result.reply = reply::kAbortReceived;
	// A transfer closes its data connection before its command returns, so
	// this normally finds nothing open; the passive listener stays.
	session.dataConnection().Close();
	XLOG_INFO(commandLogger(), L"Closing any listening or open data connections in response to ABORT command");
	return true;
}

bool CClientCommand::commandMODE(CFtpUser& session, const std::wstring&, const std::wstring& arguments,
	CCommandResult& result)
{
	if (isOneOf(arguments, {L"S", L""})) {
		session.setTransferMode(CFtpUser::kModeStream);
		result.reply = reply::kModeStream;
		return true;
	}
	if (isOneOf(arguments, {L"Z"})) {
		if (!session.hasFlag(FtpFlag::modeZAllowed)) {
			result.reply = reply::kModeZRefused;
			return false;
		}
		session.setTransferMode(CFtpUser::kModeZ);
		result.reply = reply::kModeZOk;
		return true;
	}
	result.reply = std::wstring(reply::kModeUnsupportedPrefix) + arguments + reply::kModeUnsupportedSuffix;
	return false;
}

bool CClientCommand::commandTYPE(CFtpUser& session, const std::wstring&, const std::wstring& arguments,
	CCommandResult& result)
{
	if (isOneOf(arguments, {L"A", L"", L"A N"})) {
		session.setTransferType(CFtpUser::kTypeAscii);
		result.reply = reply::kTypeAscii;
		return true;
	}
	if (isOneOf(arguments, {L"L 8"})) {
		session.setTransferType(CFtpUser::kTypeAscii);
		result.reply = reply::kTypeLocalByte;
		return true;
	}
	if (isOneOf(arguments, {L"I"})) {
		session.setTransferType(CFtpUser::kTypeBinary);
		result.reply = reply::kTypeBinary;
		return true;
	}
	result.reply = std::wstring(reply::kTypeUnknownPrefix) + arguments + reply::kTypeUnknownSuffix;
	return false;
}

bool CClientCommand::commandSTRU(CFtpUser& session, const std::wstring&, const std::wstring& arguments,
	CCommandResult& result)
{
	if (isOneOf(arguments, {L"F", L""})) {
		session.setFileStructure(CFtpUser::kStructureFile);
		result.reply = reply::kStructureFile;
		return true;
	}
	if (isOneOf(arguments, {L"R"}))
		result.reply = reply::kStructureRecord;
	else if (isOneOf(arguments, {L"P"}))
		result.reply = reply::kStructurePage;
	else
		result.reply = reply::kStructureUnknown;
	return false;
}
