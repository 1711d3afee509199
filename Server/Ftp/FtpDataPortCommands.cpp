// The FTP commands that plan the next data connection: PASV and EPSV open
// a passive listening socket on a port of the server's passive range, PORT
// and EPRT record the client's address after the server-to-server (FXP) and
// reserved-port checks. After EPSV ALL only EPSV is accepted.

#include "Server/Ftp/FtpClientCommand.h"
#include "Server/Ftp/FtpLog.h"
#include "Server/Ftp/FtpReplies.h"
#include "Server/Ftp/FtpUser.h"
#include "Server/QuillmarAccountPolicy.h"
#include "shared/Common/StringUtil.h"
#include "shared/Common/xlogger.h"

#include <algorithm>
#include <array>
#include <cwchar>
#include <vector>

namespace {

// Arguments are cut to this many characters before they are parsed.
constexpr std::size_t kPortArgumentLimit = 2047;
constexpr std::size_t kPortReplyBuffer = 128;
// Passive ports tried per PASV or EPSV before it fails; a port drawn again
// in the same command is drawn anew, up to kPortDraws draws in all.
constexpr std::size_t kPasvAttempts = 5;
constexpr int kPortDraws = 20;
// Ports up to this one are reserved for system services.
constexpr std::int32_t kHighestReservedPort = 1024;
constexpr std::int32_t kHighestPort = 65535;
constexpr std::size_t kPortItems = 6;
constexpr std::size_t kEprtItems = 3;
constexpr long kEprtIPv4 = 1;
constexpr long kEprtIPv6 = 2;

// The leading decimal number of the text; 0 when there is none.
long leadingNumber(const std::wstring& text)
{
	return std::wcstol(text.c_str(), nullptr, 10);
}

// The address PASV announces: the listener's passive address unless it is
// unset, the client uses plain FTP and the listener keeps those on the
// local address, or the client is local and the listener keeps local
// clients on the local address.
std::wstring choosePassiveAddress(CFtpUser& session)
{
	const std::wstring local = session.getLocalAddress().toString();
	const CIPAddress passive(session.getPassiveAddress());
	if (!passive.isValid() || passive.isUnspecified())
		return local;
	if (session.hasFlag(FtpFlag::passiveUseLocalIpForPlainFtp) && !session.hasFlag(FtpFlag::implicitTls)
		&& !session.hasFlag(FtpFlag::controlSecured))
		return local;
	const CIPAddress client = session.getClientAddress();
	if (session.hasFlag(FtpFlag::passiveDontUseExternalIpForLocal) && (client.isPrivate() || client.isLoopback()))
		return local;
	return passive.toString();
}

void closeDataSockets(CFtpUser& session)
{
	session.forgetEarlyDataConnection();
	session.passiveListener().Close();
	session.dataConnection().Close();
}

enum class ListenResult
{
	Listening,
	CreateFailed,
	ListenFailed,
};

// One attempt at a passive listener on the control connection's local
// address and the port.
ListenResult openPassiveListener(CFtpUser& session, std::int32_t port)
{
	if (port <= 0 || port > kHighestPort)
		return ListenResult::CreateFailed;
	CConnectionEndpoint endpoint;
	endpoint.init(session.getLocalAddress().toString(), port, SOCK_STREAM, IPPROTO_TCP);
	CBlockingSocket& listener = session.passiveListener();
	if (listener.CreateSocket(endpoint, false, true) == 0)
		return ListenResult::CreateFailed;
	if (!listener.Listen()) {
		listener.Close();
		return ListenResult::ListenFailed;
	}
	return ListenResult::Listening;
}

// The next port of the server's passive range that this command has not
// tried yet; 0 when the server gives none.
std::int32_t drawUntriedPort(CFtpUser& session, const std::vector<std::int32_t>& tried)
{
	std::int32_t port = 0;
	for (int draw = 0; draw < kPortDraws; ++draw) {
		port = session.getServices() != nullptr ? session.getServices()->nextPassivePort() : 0;
		if (std::find(tried.begin(), tried.end(), port) == tried.end())
			break;
	}
	return port;
}

// Opens the passive listener on a port of the range, skipping ports in use:
// up to kPasvAttempts different ports. The port, or 0 when none could be
// opened (the data sockets are then closed).
std::int32_t openPassiveListenerInRange(CFtpUser& session)
{
	session.setFlag(FtpFlag::passiveMode, true);
	closeDataSockets(session);
	std::vector<std::int32_t> tried;
	while (tried.size() < kPasvAttempts) {
		const std::int32_t port = drawUntriedPort(session, tried);
		tried.push_back(port);
		const ListenResult outcome = openPassiveListener(session, port);
		if (outcome == ListenResult::Listening)
			return port;
		if (outcome == ListenResult::CreateFailed)
			XLOG_DEBUG(ftpLogger(), L"Unable to create passive listening socket on port "
					<< port << L" (trying " << (kPasvAttempts - tried.size()) << L" more times)");
	}
	XLOG_ERROR(ftpLogger(), L"Unable to create passive listening socket after " << kPasvAttempts << L" attempts");
	closeDataSockets(session);
	return 0;
}

// After EPSV ALL the command is refused with the verb in the reply.
bool refusedAfterEpsvAll(CFtpUser& session, const std::wstring& verb, CCommandResult& result)
{
	if (!session.hasFlag(FtpFlag::epsvAll))
		return false;
	result.reply = ftpreply::kAfterEpsvAllPrefix + verb + ftpreply::kAfterEpsvAllSuffix;
	return true;
}

enum class EpsvArgument
{
	AnyProtocol, // none, 1 (IPv4) or 2 (IPv6): the control connection's own
	All,         // EPSV ALL
	Unsupported, // another network protocol number
	Invalid,     // not a number
};

EpsvArgument classifyEpsvArgument(const std::wstring& arguments)
{
	const std::wstring argument = trimCopy(arguments.substr(0, kPortArgumentLimit), kWhitespaceChars);
	if (argument.empty())
		return EpsvArgument::AnyProtocol;
	if (equalsIgnoreCase(argument, L"ALL"))
		return EpsvArgument::All;
	if (argument.find_first_not_of(L"0123456789") != std::wstring::npos)
		return EpsvArgument::Invalid;
	if (argument == L"1" || argument == L"2")
		return EpsvArgument::AnyProtocol;
	return EpsvArgument::Unsupported;
}

} // namespace

bool CClientCommand::commandPASV(CFtpUser& session, const std::wstring& verb, const std::wstring&,
	CCommandResult& result)
{
	if (refusedAfterEpsvAll(session, verb, result))
		return false;
	std::wstring address = choosePassiveAddress(session);
	const std::int32_t port = openPassiveListenerInRange(session);
	if (port == 0) {
		result.reply = ftpreply::kPasvFailed;
		return false;
	}
	replaceAll(address, L".", L",");
	std::array<wchar_t, kPortReplyBuffer> buffer{};
	std::swprintf(buffer.data(), buffer.size(), ftpreply::kPasvFormat, address.c_str(), port / 256, port % 256);
	result.reply = buffer.data();
	return true;
}

bool CClientCommand::commandEPSV(CFtpUser& session, const std::wstring&, const std::wstring& arguments,
	CCommandResult& result)
{
	switch (classifyEpsvArgument(arguments)) {
	case EpsvArgument::Invalid:
		result.reply = ftpreply::kEprtSyntax;
		return false;
	case EpsvArgument::Unsupported:
		result.reply = ftpreply::kEpsvProtocol;
		return false;
	case EpsvArgument::All:
		session.setFlag(FtpFlag::epsvAll, true);
		break;
	case EpsvArgument::AnyProtocol:
		break;
	}
	const std::int32_t port = openPassiveListenerInRange(session);
	if (port == 0) {
		result.reply = ftpreply::kEpsvFailed;
		return false;
	}
	std::array<wchar_t, kPortReplyBuffer> buffer{};
	std::swprintf(buffer.data(), buffer.size(), ftpreply::kEpsvFormat, port);
	result.reply = buffer.data();
	return true;
}

bool CClientCommand::commandPORT(CFtpUser& session, const std::wstring& verb, const std::wstring& arguments,
	CCommandResult& result)
{
	if (refusedAfterEpsvAll(session, verb, result))
		return false;
	CConnectionEndpoint endpoint;
	if (getEndpointFromPORTCommand(session, arguments, endpoint, session.getClientAddress())) {
		session.setActiveEndpoint(endpoint);
		session.setFlag(FtpFlag::passiveMode, false);
		result.reply = ftpreply::kPortOk;
	} else {
		result.reply = ftpreply::kPortInvalid;
	}
	return true;
}

bool CClientCommand::commandEPRT(CFtpUser& session, const std::wstring& verb, const std::wstring& arguments,
	CCommandResult& result)
{
	if (refusedAfterEpsvAll(session, verb, result))
		return false;
	CConnectionEndpoint endpoint;
	if (getEndpointFromEPRTCommand(session, arguments, endpoint, session.getClientAddress(), result.reply)) {
		session.setActiveEndpoint(endpoint);
		session.setFlag(FtpFlag::passiveMode, false);
	}
	return true;
}

bool CClientCommand::getEndpointFromPORTCommand(CFtpUser& session, const std::wstring& arguments,
	CConnectionEndpoint& endpoint, const CIPAddress& client)
{
	const std::vector<std::wstring> items = splitToVector(arguments.substr(0, kPortArgumentLimit), L",");
	if (items.size() < kPortItems) {
		XLOG_ERROR(ftpLogger(), L"Invalid number of arguments supplied to PORT command");
		return false;
	}
	std::array<unsigned, kPortItems> values{};
	for (std::size_t i = 0; i < kPortItems; ++i)
		values[i] = static_cast<unsigned>(leadingNumber(items[i])) & 0xFFu;
	CIPAddress address;
	address.setFromOctets(values[0], values[1], values[2], values[3]);
	endpoint = CConnectionEndpoint(address.toString(), static_cast<std::int32_t>(values[4] * 256 + values[5]));
	return checkEndPoint(session, endpoint, client);
}

bool CClientCommand::getEndpointFromEPRTCommand(CFtpUser& session, const std::wstring& arguments,
	CConnectionEndpoint& endpoint, const CIPAddress& client, std::wstring& reply)
{
	const std::vector<std::wstring> items = splitToVector(arguments.substr(0, kPortArgumentLimit), L"|");
	if (items.size() < kEprtItems) {
		XLOG_ERROR(ftpLogger(), L"Invalid number of arguments for address in EPRT command");
		reply = ftpreply::kEprtSyntax;
		return false;
	}
	const long protocol = leadingNumber(items[0]);
	if (protocol != kEprtIPv4 && protocol != kEprtIPv6) {
		XLOG_ERROR(ftpLogger(), L"Invalid protocol requested for address in EPRT command");
		reply = ftpreply::kEprtProtocol;
		return false;
	}
	// The setter trims blanks and drops a zone suffix.
	CIPAddress address;
	const bool validAddress = address.setAddress(items[1]);
	const long port = leadingNumber(items[2]);
	// A port outside the TCP range would wrap to another port, past the
	// reserved-port check; an address that is none cannot be checked.
	if (!validAddress || port < 1 || port > kHighestPort) {
		XLOG_ERROR(ftpLogger(), L"Invalid address or port in EPRT command");
		reply = ftpreply::kEprtSyntax;
		return false;
	}
	endpoint = CConnectionEndpoint(address.toString(), static_cast<std::int32_t>(port));
	endpoint.family = protocol == kEprtIPv4 ? AF_INET : AF_INET6;
	const bool accepted = checkEndPoint(session, endpoint, client);
	reply = accepted ? ftpreply::kEprtOk : ftpreply::kEprtRefused;
	return accepted;
}

bool CClientCommand::checkEndPoint(CFtpUser& session, const CConnectionEndpoint& endpoint, const CIPAddress& client)
{
	const bool sameHost = endpoint.address == client.toString();
	if (sameHost && endpoint.port > kHighestReservedPort)
		return true;
	if (endpoint.port <= kHighestReservedPort && session.hasFlag(FtpFlag::denyReservedPorts)) {
		XLOG_ERROR(ftpLogger(), L"Denying data request on reserved port");
		return false;
	}
	if (sameHost)
		return true;
	if (session.hasFlag(FtpFlag::denyFxp)) {
		XLOG_ERROR(ftpLogger(), L"Data request is not for client and server-to-server transfers are disabled");
		return false;
	}
	return true;
}
