// The FTP commands that describe the server and the session (SYST, NOOP,
// STAT, FEAT, HELP) and the SITE extensions: PSWD (password change), CHMOD
// (accepted, changes nothing), ZONE (local times from now on) and UTIME
// (set a file's times).

#include "Server/Ftp/FtpClientCommand.h"
#include "Server/Ftp/FtpLog.h"
#include "Server/Ftp/FtpReplies.h"
#include "Server/Ftp/FtpUser.h"
#include "Server/Ftp/MlstFacts.h"
#include "Server/QuillmarAccountPolicy.h"
#include "shared/Common/StringUtil.h"
#include "shared/Common/xlogger.h"
#include "shared/Net/GlobalSslContexts.h"

#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <ctime>
#include <optional>
#include <string>
#include <vector>

namespace {

// The commands the session runs itself rather than through the table; HELP
// knows them as well.
constexpr std::array<const wchar_t*, 4> kSessionVerbs{L"RETR", L"STOR", L"STOU", L"APPE"};

// A SITE CHMOD mode has three or four characters.
constexpr std::size_t kShortestMode = 3;
constexpr std::size_t kLongestMode = 4;

// SITE UTIME path atime mtime ctime UTC: at least six words with "UTC" last.
constexpr std::size_t kUtcFormWords = 6;
constexpr std::size_t kFewestUtimeWords = 3;

bool isSessionVerb(const std::wstring& verb)
{
	for (const wchar_t* known : kSessionVerbs)
		if (verb == known)
			return true;
	return false;
}

// The words from first to last (inclusive) joined with single spaces.
std::wstring joinWords(const std::wstring* words, std::size_t first, std::size_t last)
{
	std::wstring text;
	for (std::size_t i = first; i <= last; ++i) {
		if (i != first)
			text += L' ';
		text += words[i];
	}
	return text;
}

// The server's text as part of one reply line: line breaks become spaces.
std::wstring asReplyText(std::wstring text)
{
	std::replace_if(text.begin(), text.end(), [](wchar_t c) { return c == L'\r' || c == L'\n'; }, L' ');
	return text;
}

// Overwrites a text that held a password before it is freed.
void wipe(std::wstring& secret)
{
	std::fill(secret.begin(), secret.end(), L'\0');
}

// The server's current offset from UTC in minutes (east positive), or
// nothing when the time zone cannot be read.
std::optional<long> currentZoneOffsetMinutes()
{
	::tzset();
	const std::time_t now = std::time(nullptr);
	std::tm local{};
	if (now == static_cast<std::time_t>(-1) || ::localtime_r(&now, &local) == nullptr)
		return std::nullopt;
	return static_cast<long>(local.tm_gmtoff / 60);
}

bool sitePassword(CFtpUser& session, std::vector<std::wstring>& words, CCommandResult& result)
{
	// Both passwords are needed; what the server says goes back as it is.
	std::wstring reason;
	bool changed = false;
	if (words.size() >= 3) {
		auto [done, text] = session.changePassword(words[1], words[2]);
		changed = done;
		reason = std::move(text);
		wipe(words[1]);
		wipe(words[2]);
	}
	if (changed) {
		result.reply = ftpreply::site::kPasswordChanged;
		return true;
	}
	result.reply = ftpreply::site::kPasswordNotChangedPrefix + asReplyText(reason) + ftpreply::site::kLineEnd;
	return false;
}

// Whether the client's path names a place inside the user's roots: one
// that translates and does not lead out of its root.
bool staysInside(const CFtpUser& session, const std::wstring& path)
{
	const CTranslatedPath translated = session.getPathTranslator().translatePath(path);
	if (translated.status != CTranslatedPath::kMatched)
		return translated.status == CTranslatedPath::kVirtualRoot;
	struct statx status {};
	return !CRootedPath::leadsOut(translated.rooted.status(status));
}

// Accepted for clients that send it after uploads; access is governed by
// the virtual file system alone, so nothing on disk changes.
bool siteChmod(CFtpUser& session, const std::vector<std::wstring>& words, CCommandResult& result)
{
	const bool wellFormed =
		words.size() >= 3 && words[1].size() >= kShortestMode && words[1].size() <= kLongestMode;
	if (wellFormed && staysInside(session, words[2])) {
		result.reply = ftpreply::site::kPermissionsChanged;
		return true;
	}
	result.reply = ftpreply::site::kPermissionsNotChanged;
	return false;
}

} // namespace

std::pair<bool, std::wstring> CFtpUser::changePassword(const std::wstring& oldPassword, const std::wstring& newPassword)
{
	if (m_services == nullptr)
		return {false, std::wstring()};
	std::wstring message;
	const bool changed = m_services->changePassword(getUserName(), oldPassword, newPassword, false, true, false, message);
	return {changed, message};
}

bool CClientCommand::commandSYST(CFtpUser&, const std::wstring&, const std::wstring&, CCommandResult& result)
{
	result.reply = ftpreply::site::kSyst;
	return true;
}

bool CClientCommand::commandNOOP(CFtpUser&, const std::wstring&, const std::wstring&, CCommandResult& result)
{
	result.reply = ftpreply::site::kNoop;
	return true;
}

bool CClientCommand::commandSTAT(CFtpUser& session, const std::wstring&, const std::wstring&, CCommandResult& result)
{
	result.reply = ftpreply::site::kStatHead;
	result.reply += ftpreply::site::kStatUserPrefix;
	result.reply += session.getUserName();
	result.reply += ftpreply::site::kStatUserSuffix;
	result.reply += ftpreply::site::kStatEnd;
	return true;
}

bool CClientCommand::commandFEAT(CFtpUser& session, const std::wstring&, const std::wstring&, CCommandResult& result)
{
	std::wstring& reply = result.reply;
	reply = ftpreply::site::kFeatBase;
	if (isServerSslContextReady() && session.hasFlag(FtpFlag::allowUpgradeToTls))
		reply += ftpreply::site::kFeatTls;
	reply += ftpreply::site::kFeatPorts;
	reply += ftpreply::site::kFeatHashesAndSite;
	if (session.hasFlag(FtpFlag::modeZAllowed))
		reply += ftpreply::site::kFeatModeZ;
	if (session.hasFlag(FtpFlag::mlstEnabled))
		reply += mlstfacts::featLine(mlstfacts::supportedFacts(session.hasFlag(FtpFlag::getOwnerGroupInfo)),
			session.getMlstFacts());
	reply += ftpreply::site::kFeatEnd;
	return true;
}

bool CClientCommand::commandHELP(CFtpUser&, const std::wstring&, const std::wstring& arguments, CCommandResult& result)
{
	if (arguments.empty()) {
		result.reply = ftpreply::site::kHelpListHead;
		appendVerbs(result.reply, L" ", ftpreply::site::kLineEnd);
		for (const wchar_t* verb : kSessionVerbs) {
			result.reply += L' ';
			result.reply += verb;
			result.reply += ftpreply::site::kLineEnd;
		}
		result.reply += ftpreply::site::kHelpEnd;
	} else if (equalsIgnoreCase(arguments, L"size")) {
		result.reply = ftpreply::site::kHelpSize;
	} else if (equalsIgnoreCase(arguments, L"utime")) {
		result.reply = ftpreply::site::kHelpUtime;
	} else if (equalsIgnoreCase(arguments, L"mdtm")) {
		result.reply = ftpreply::site::kHelpMdtm;
	} else if (hasVerb(arguments) || isSessionVerb(arguments)) {
		result.reply = ftpreply::site::kHelpNone;
	} else {
		result.reply = ftpreply::site::kHelpUnknownPrefix + arguments + ftpreply::site::kLineEnd;
	}
	return true;
}

bool CClientCommand::commandSITE(CFtpUser& session, const std::wstring&, const std::wstring& arguments,
	CCommandResult& result)
{
	std::vector<std::wstring> words = splitToVector(arguments, L" ");
	if (words.empty()) {
		result.reply = ftpreply::site::kSiteUnsupported;
		return false;
	}
	const std::wstring subCommand = toLowerCase(words[0]);
	if (subCommand == L"pswd")
		return sitePassword(session, words, result);
	if (subCommand == L"chmod")
		return siteChmod(session, words, result);
	if (subCommand == L"zone") {
		commandSITE_ZONE(session, result);
		return true;
	}
	if (subCommand == L"utime")
		return commandSITE_UTIME(session, words.data(), words.size(), result);
	result.reply = ftpreply::site::kSiteUnsupported;
	return false;
}

bool CClientCommand::commandSITE_ZONE(CFtpUser& session, CCommandResult& result)
{
	const std::optional<long> offset = currentZoneOffsetMinutes();
	if (!offset) {
		result.reply = ftpreply::site::kZoneUnavailable;
		return false;
	}
	// West of UTC the local clock is behind it.
	result.reply = ftpreply::site::kZonePrefix;
	result.reply += *offset < 0 ? L'-' : L'+';
	result.reply += std::to_wstring(std::labs(*offset));
	result.reply += ftpreply::site::kLineEnd;
	session.setFlag(FtpFlag::siteZoneSet, true);
	XLOG_SYSTEM(ftpLogger(), L"Client requested server timezone - Using local time for listings");
	return true;
}

bool CClientCommand::commandSITE_UTIME(CFtpUser& session, const std::wstring* words, std::size_t count,
	CCommandResult& result)
{
	if (count < kFewestUtimeWords) {
		result.reply = ftpreply::site::kUtimeFailedPrefix + std::wstring(ftpreply::site::kUtimeBadFormat)
			+ ftpreply::site::kLineEnd;
		return false;
	}

	std::wstring path;
	std::wstring accessTime;
	std::wstring modifyTime;
	std::wstring creationTime;
	if (count >= kUtcFormWords && equalsIgnoreCase(words[count - 1], L"UTC")) {
		// SITE UTIME path atime mtime ctime UTC
		path = joinWords(words, 1, count - 5);
		accessTime = words[count - 4];
		modifyTime = words[count - 3];
		creationTime = words[count - 2];
	} else {
		// SITE UTIME time path: one time for all three.
		path = joinWords(words, 2, count - 1);
		accessTime = modifyTime = creationTime = words[1];
	}

	std::wstring errorText;
	const CTranslatedPath translated = session.getPathTranslator().translatePath(path);
	int code = kFileTimesSet;
	if (translated.status == CTranslatedPath::kInvalid) {
		errorText = ftpreply::site::kUtimeInvalidPath;
		code = kFileTimesNotFound;
	} else if (translated.realPath.empty()) {
		code = kFileTimesOnRoot;
	} else {
		code = setFileTimes(translated.rooted, &creationTime, &modifyTime, &accessTime, true, errorText);
	}

	switch (code) {
	case kFileTimesSet:
		result.reply = ftpreply::site::kUtimeDone;
		return true;
	case kFileTimesNotFound:
		result.reply = ftpreply::site::kUtimeNotFoundPrefix + errorText + ftpreply::site::kLineEnd;
		return false;
	case kFileTimesOnRoot:
		result.reply = ftpreply::site::kUtimeOnRoot;
		return false;
	default:
		result.reply = ftpreply::site::kUtimeFailedPrefix + errorText + ftpreply::site::kLineEnd;
		return false;
	}
}
