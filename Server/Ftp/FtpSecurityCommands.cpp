// The FTP commands that protect the control and data channels: AUTH,
// PBSZ, PROT, CCC and ADAT.

#include "Server/Ftp/FtpClientCommand.h"
#include "Server/Ftp/FtpLog.h"
#include "Server/Ftp/FtpReplies.h"
#include "Server/Ftp/FtpUser.h"
#include "shared/Common/StringUtil.h"
#include "shared/Common/xlogger.h"
#include "shared/Net/GlobalSslContexts.h"

#include <array>

namespace {

// The mechanisms AUTH accepts; the last two also protect the data channel.
constexpr std::array<const wchar_t*, 4> kTlsMechanisms{L"TLS", L"TLS-C", L"TLS-P", L"SSL"};

bool isTlsMechanism(const std::wstring& mechanism)
{
	for (const wchar_t* known : kTlsMechanisms)
		if (equalsIgnoreCase(mechanism, known))
			return true;
	return false;
}

bool protectsData(const std::wstring& mechanism)
{
	return equalsIgnoreCase(mechanism, L"TLS-P") || equalsIgnoreCase(mechanism, L"SSL");
}

// A refused AUTH leaves the connection in the clear.
void refuseAuth(CFtpUser& session, CCommandResult& result, const wchar_t* reply)
{
	session.dropControlProtection();
	result.reply = reply;
}

} // namespace

bool CClientCommand::commandAUTH(CFtpUser& session, const std::wstring&, const std::wstring& arguments,
	CCommandResult& result)
{
	// A second handshake inside the first would break the connection.
	if (session.isSecured()) {
		result.reply = ftpreply::kAlreadySecured;
		return false;
	}
	if (!isServerSslContextReady()) {
		refuseAuth(session, result, ftpreply::kTlsNotAccepted);
		XLOG_SUGGEST(ftpLogger(), ftpadvice::kEnableTlsForFtpes);
		return false;
	}
	if (!session.hasFlag(FtpFlag::allowUpgradeToTls)) {
		refuseAuth(session, result, ftpreply::kUpgradeDisabled);
		XLOG_SUGGEST(ftpLogger(), ftpadvice::kUpgradeDisabled);
		return false;
	}
	if (!isTlsMechanism(arguments)) {
		refuseAuth(session, result, ftpreply::kAuthUnsupported);
		return false;
	}
	if (!session.hasFlag(FtpFlag::tlsCommandsAllowed)) {
		refuseAuth(session, result, ftpreply::kTlsNotAccepted);
		return false;
	}

	session.setFlag(FtpFlag::controlSecured, true);
	if (protectsData(arguments))
		session.setFlag(FtpFlag::dataProtected, true);
	result.clearSend();
	session.sendReply(std::wstring(ftpreply::kAuthAccepted), true);
	if (session.startControlTls()) {
		XLOG_CONNECT(ftpLogger(), L"SSL connection established");
		return true;
	}
	session.dropControlProtection();
	XLOG_ERROR(ftpLogger(), L"Unable to establish SSL connection");
	session.sendReply(std::wstring(ftpreply::kTlsNegotiationFailed), true);
	session.closeAndEnd();
	return false;
}

bool CClientCommand::commandPBSZ(CFtpUser& session, const std::wstring&, const std::wstring&, CCommandResult& result)
{
	const bool allowed = session.hasFlag(FtpFlag::tlsCommandsAllowed);
	result.reply = allowed ? ftpreply::kPbszOk : ftpreply::kPbszAfterCcc;
	return allowed;
}

bool CClientCommand::commandPROT(CFtpUser& session, const std::wstring&, const std::wstring& arguments,
	CCommandResult& result)
{
	if (!session.hasFlag(FtpFlag::tlsCommandsAllowed)) {
		result.reply = ftpreply::kProtAfterCcc;
		return false;
	}
	if (equalsIgnoreCase(arguments, L"C")) {
		if (session.hasFlag(FtpFlag::accountRequiresSecureData) || session.hasFlag(FtpFlag::listenerRequiresSecureData)) {
			result.reply = ftpreply::kProtClearDenied;
			return false;
		}
		session.setFlag(FtpFlag::dataProtected, false);
		if (session.dataConnection().isSecured())
			session.dataConnection().SecureShutdown(true);
		result.reply = ftpreply::kProtClear;
		return true;
	}
	if (equalsIgnoreCase(arguments, L"P")) {
		session.setFlag(FtpFlag::dataProtected, true);
		result.reply = ftpreply::kProtPrivate;
		return true;
	}
	result.reply = ftpreply::kProtUnknown;
	return false;
}

bool CClientCommand::commandCCC(CFtpUser& session, const std::wstring&, const std::wstring&, CCommandResult& result)
{
	if (!session.hasFlag(FtpFlag::controlSecured)) {
		result.reply = ftpreply::kCccNotSecured;
		return false;
	}
	if (session.hasFlag(FtpFlag::accountRequiresSecureControl)
		|| session.hasFlag(FtpFlag::listenerRequiresSecureControl)) {
		result.reply = ftpreply::kCccDenied;
		return false;
	}
	// The reply still goes out under TLS; then the channel is cleared.
	result.clearSend();
	session.sendReply(std::wstring(ftpreply::kCccDone), true);
	session.setFlag(FtpFlag::controlSecured, false);
	session.shutdownControlTls(true);
	session.setFlag(FtpFlag::tlsCommandsAllowed, false);
	return true;
}

bool CClientCommand::commandADAT(CFtpUser&, const std::wstring&, const std::wstring&, CCommandResult& result)
{
	result.reply = ftpreply::kAdatUnsupported;
	return false;
}
