// The FTP commands that say who the client is and how it talks: USER,
// PASS, ACCT, REIN, QUIT, HOST, LANG, CSID, CLNT and OPTS (UTF8, HASH,
// MLST and MODE Z).

#include "Server/Ftp/FtpClientCommand.h"
#include "Server/Ftp/FtpLog.h"
#include "Server/Ftp/FtpReplies.h"
#include "Server/Ftp/FtpUser.h"
#include "Server/Ftp/MlstFacts.h"
#include "Server/IClientAuthentication.h"
#include "Server/QuillmarAccountPolicy.h"
#include "ServerAPI/EffectiveUserAccount.h"
#include "shared/Authentication/ProviderAccount.h"
#include "shared/Common/StringUtil.h"
#include "shared/Common/Utility.h"
#include "shared/Common/xlogger.h"

#include <array>
#include <cwchar>
#include <cwctype>
#include <vector>

namespace {

// Arguments are cut to this many characters before they are parsed.
constexpr std::size_t kArgumentLimit = 2047;
// Formatted replies are cut to fit buffers of these sizes.
constexpr std::size_t kUserReplyBuffer = 2048;
constexpr std::size_t kOptsReplyBuffer = 128;
// Kinds of the server's protocol texts.
constexpr std::int32_t kGoodbyeMessage = 1;
// The session hook kind of a refused login.
constexpr std::int32_t kLoginFailedEvent = 1;
// The compression levels zlib accepts.
constexpr long kMinModeZLevel = 0;
constexpr long kMaxModeZLevel = 9;
// The account's allowed-protocol bits of the two FTP forms.
constexpr std::int32_t kProtocolBitFtp = 1;
constexpr std::int32_t kProtocolBitFtps = 2;

struct HashChoice
{
	const wchar_t* name;
	const wchar_t* reply;
};
// Indexed by the session's hash algorithm number.
constexpr std::array<HashChoice, 4> kHashChoices{{
	{L"SHA-1", L"200 SHA-1\r\n"},
	{L"SHA-256", L"200 SHA-256\r\n"},
	{L"SHA-512", L"200 SHA-512\r\n"},
	{L"MD5", L"200 MD5\r\n"},
}};

std::wstring limitArgument(const std::wstring& arguments)
{
	return arguments.substr(0, kArgumentLimit);
}

std::wstring upperCase(std::wstring text)
{
	for (wchar_t& c : text)
		c = static_cast<wchar_t>(std::towupper(static_cast<wint_t>(c)));
	return text;
}

// "331 User <name>, password please", cut to the reply buffer.
std::wstring userReply(const std::wstring& name)
{
	std::vector<wchar_t> buffer(kUserReplyBuffer);
	const int written = std::swprintf(buffer.data(), buffer.size(), ftpreply::kUserOkFormat, name.c_str());
	if (written >= 0)
		return buffer.data();
	// Too long for the buffer: keep the end of line, cut the name.
	const std::wstring head = L"331 User ";
	const std::wstring tail = L", password please\r\n";
	return head + name.substr(0, kUserReplyBuffer - 1 - head.size() - tail.size()) + tail;
}

void sendSessionEvent(CFtpUser& session, std::int32_t kind)
{
	if (session.getServices() != nullptr)
		session.getServices()->sessionEvent(kind, session.getMeta());
}

// Reads the account's channel rules after USER; the reply becomes a refusal
// when the account may not log in over this connection.
void applyAccountRules(CFtpUser& session, const CProviderAccount& found, CCommandResult& result)
{
	CEffectiveUserAccount account;
	if (!found.account || !account.setAccount(*found.account, found.groups, 0))
		return;
	session.setFlag(FtpFlag::accountRequiresSecureControl, account.requireSecureControl());
	session.setFlag(FtpFlag::accountRequiresSecureData, account.requireSecureData());
	if (account.requireSecureControl() && !session.hasFlag(FtpFlag::controlSecured)) {
		result.reply = ftpreply::kSecureConnectionRequired;
		session.resetSessionState(true);
		return;
	}
	const std::int32_t protocolBit = session.hasFlag(FtpFlag::implicitTls) ? kProtocolBitFtps : kProtocolBitFtp;
	if ((account.protocols() & protocolBit) == 0) {
		XLOG_CONNECT(ftpLogger(), L"The user is not allowed to login with this protocol");
		result.reply = ftpreply::kSecureConnectionRequired;
		session.resetSessionState(true);
	}
}

} // namespace

bool CClientCommand::commandUSER(CFtpUser& session, const std::wstring&, const std::wstring& arguments,
	CCommandResult& result)
{
	if (session.hasFlag(FtpFlag::loggedIn))
		sendSessionEvent(session, IClientServices::kLoggedOff);
	// The client's character set is no user information: it stays.
	session.resetSessionState(true);
	session.setUserName(arguments);
	result.reply = userReply(arguments);

	IClientAuthentication* authentication =
		session.getServices() != nullptr ? session.getServices()->getClientAuthentication() : nullptr;
	if (authentication == nullptr)
		return true;
	// An unknown name gets the same reply as a known one.
	const std::unique_ptr<CProviderAccount> found = authentication->findUserAccount(arguments);
	if (found)
		applyAccountRules(session, *found, result);
	return true;
}

bool CClientCommand::commandPASS(CFtpUser& session, const std::wstring&, const std::wstring& arguments,
	CCommandResult& result)
{
	const std::wstring userName = session.getUserName();
	bool success = session.authenticateUser(userName, arguments);
	std::wstring reason;
	if (success) {
		result.reply = ftpreply::kLoggedIn;
	} else {
		// The pause ends early when the session is told to end.
		session.getTerminateEvent().wait(static_cast<unsigned>(session.options().failedLoginPause.count()));
		result.reply = ftpreply::kLoginFailed;
		reason = ftpreply::kLoginFailedReason;
	}
	CQuillmarAccountPolicy* services = session.getServices();
	if (services != nullptr && services->isAutoBlocked(session.getClientAddress(), userName, success, reason)) {
		// The address has just been blocked: close at once, nothing more is
		// said.
		result.clearSend();
		session.closeAndEnd();
		success = false;
	}
	session.setFlag(FtpFlag::loginAttempted, true);
	session.setFlag(FtpFlag::loggedIn, success);
	if (success) {
		session.publishTlsLogin();
		session.onConnectionStart();
	} else {
		session.setUserName(std::wstring());
	}
	sendSessionEvent(session, success ? IClientServices::kLoggedIn : kLoginFailedEvent);
	return true;
}

bool CClientCommand::commandACCT(CFtpUser&, const std::wstring&, const std::wstring&, CCommandResult& result)
{
	result.reply = ftpreply::kAcctUnsupported;
	return true;
}

bool CClientCommand::commandREIN(CFtpUser& session, const std::wstring&, const std::wstring&, CCommandResult& result)
{
	if (session.hasFlag(FtpFlag::loggedIn))
		sendSessionEvent(session, IClientServices::kLoggedOff);
	session.resetSessionState();
	result.reply = ftpreply::kReinitialized;
	return true;
}

bool CClientCommand::commandQUIT(CFtpUser& session, const std::wstring&, const std::wstring&, CCommandResult& result)
{
	std::wstring goodbye;
	if (session.getServices() != nullptr)
		session.getServices()->getServerMessage(session.getProtocolNumber(), kGoodbyeMessage, goodbye);
	if (goodbye.empty())
		goodbye = ftpreply::kDefaultGoodbye;
	result.clearSend();
	session.sendReply(goodbye, false);
	if (session.isSecured() && !session.shutdownControlTls(false)) {
		session.Close();
		session.terminate();
		return true;
	}
	session.closeAndEnd();
	return true;
}

bool CClientCommand::commandHOST(CFtpUser&, const std::wstring&, const std::wstring&, CCommandResult& result)
{
	result.reply = ftpreply::kHostUnsupported;
	return true;
}

bool CClientCommand::commandLANG(CFtpUser&, const std::wstring&, const std::wstring& arguments,
	CCommandResult& result)
{
	const std::wstring tag = upperCase(limitArgument(arguments));
	result.reply = tag.compare(0, 2, L"EN") == 0 ? ftpreply::kLangEnglish : ftpreply::kUnsupportedFeature;
	return true;
}

bool CClientCommand::commandCSID(CFtpUser& session, const std::wstring&, const std::wstring& arguments,
	CCommandResult& result)
{
	result.reply = std::wstring(ftpreply::kCsidPrefix) + CUtility::getProductVersion() + ftpreply::kCsidSuffix;
	std::wstring name;
	std::wstring version;
	bool haveVersion = false;
	for (const std::wstring& item : splitToVector(arguments, L";")) {
		const std::wstring entry = trimCopy(item, kWhitespaceChars);
		const std::size_t equals = entry.find(L'=');
		const std::wstring key = trimCopy(entry.substr(0, equals), kWhitespaceChars);
		const std::wstring value =
			equals == std::wstring::npos ? std::wstring() : trimCopy(entry.substr(equals + 1), kWhitespaceChars);
		if (key == L"Name") {
			name = value;
		} else if (key == L"Version") {
			version = value;
			haveVersion = true;
		}
	}
	if (haveVersion)
		name += L" " + version;
	session.setClientSoftware(name);
	return true;
}

bool CClientCommand::commandCLNT(CFtpUser& session, const std::wstring&, const std::wstring& arguments,
	CCommandResult& result)
{
	session.setClientSoftware(arguments);
	// This client resumes the control connection's TLS session on its data
	// connections; hold it to that.
	if (equalsIgnoreCase(std::wstring_view(arguments).substr(0, 9), L"FileZilla"))
		session.setFlag(FtpFlag::requireSessionReuse, true);
	result.reply = ftpreply::kCommandOkay;
	return true;
}

bool CClientCommand::commandOPTS(CFtpUser& session, const std::wstring&, const std::wstring& arguments,
	CCommandResult& result)
{
	const std::vector<std::wstring> words = splitToVector(upperCase(limitArgument(arguments)), L" \t\r\n\v\f");
	result.reply = ftpreply::kUnsupportedFeature;
	if (words.empty())
		return true;
	if (words[0] == L"UTF8") {
		if (words.size() < 2)
			return true;
		const bool on = words[1] != L"OFF";
		session.setFlag(FtpFlag::utf8Enabled, on);
		result.reply = on ? ftpreply::kUtf8On : ftpreply::kUtf8Off;
		return true;
	}
	if (words[0] == L"HASH") {
		if (words.size() < 2) {
			const auto current = static_cast<std::size_t>(session.getHashAlgorithm());
			result.reply = kHashChoices.at(current < kHashChoices.size() ? current : 0).reply;
			return true;
		}
		result.reply = ftpreply::kUnknownHashAlgorithm;
		for (std::size_t i = 0; i < kHashChoices.size(); ++i) {
			if (words[1] == kHashChoices[i].name) {
				session.setHashAlgorithm(static_cast<std::int32_t>(i));
				result.reply = kHashChoices[i].reply;
			}
		}
		return true;
	}
	if (words[0] == L"MLST") {
		// One list of names each ended by ';'; a blank inside it is an
		// error that leaves the selection as it was.
		if (words.size() > 2) {
			result.reply = ftpreply::kMlstOptsInvalid;
			return true;
		}
		const std::uint32_t selected = words.size() == 2
			? mlstfacts::parseFactList(words[1], mlstfacts::supportedFacts(session.hasFlag(FtpFlag::getOwnerGroupInfo)))
			: 0;
		session.setMlstFacts(selected);
		result.reply = mlstfacts::optsReply(selected);
		return true;
	}
	if (words[0] == L"MODE") {
		if (words.size() < 4)
			return true;
		if (words[2] == L"LEVEL") {
			// Only a level the compressor accepts is kept: any other would
			// fail every later MODE Z transfer.
			wchar_t* end = nullptr;
			const long parsed = std::wcstol(words[3].c_str(), &end, 10);
			if (end == words[3].c_str() || parsed < kMinModeZLevel || parsed > kMaxModeZLevel)
				return true;
			const auto level = static_cast<std::int32_t>(parsed);
			session.setModeZLevel(level);
			std::array<wchar_t, kOptsReplyBuffer> buffer{};
			std::swprintf(buffer.data(), buffer.size(), ftpreply::kModeZLevelFormat, level);
			result.reply = buffer.data();
		} else if (words[2] == L"BLOCKSIZE") {
			result.reply = ftpreply::kModeZBlockSize;
		}
	}
	return true;
}
