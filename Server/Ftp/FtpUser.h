#pragma once
// One FTP or FTPS client session: the control connection from the moment
// the listener accepts it until it closes. The session sends the welcome
// message, cuts the bytes of the control connection into command lines,
// gates each line by TLS and login state, hands it to the command table
// (CClientCommand), sends the replies and performs the login for PASS.
// It holds the protocol state every command handler reads and writes.
//
// Command lines a client sends together are handled in order; the bytes
// that arrive together with AUTH are dropped once TLS starts, so no clear
// text command rides into the protected session. Passwords never reach the
// log. Every wait of the session (replies to a slow peer, TLS handshakes)
// ends when the session's termination event is set.
//
// Everything but the connection record runs on the session's own thread;
// the record is shared with the server under the connection's lock.

#include "ServerAPI/PathTranslator.h"
#include "shared/Security/CertSubject.h"
#include "shared/Security/TlsLoginRegistry.h"
#include "shared/Net/ConnectionEndpoint.h"
#include "shared/Net/IPAddress.h"
#include "shared/Net/UserConnection.h"

#include "Server/Ftp/DataConnection.h"
#include "Server/Ftp/FtpAbortWatch.h"
#include "Server/Ftp/FtpCommandQueue.h"
#include "Server/Ftp/FtpLineBuffer.h"
#include "Server/Ftp/MlstFacts.h"

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>

class CAuthenticatedSession;
class CQuillmarAccountPolicy;

// The options the FTP listener handler sets before admission: the
// listener's options and the server's FTP settings as they were when the
// client connected.
struct CFtpSessionOptions
{
	std::int32_t activeDataPort = 0;
	std::wstring passiveAddress;
	bool requireSecureControl = false;
	bool requireSecureData = false;
	bool requireSessionReuse = false;
	std::int32_t tlsSessionLifetime = 0; // seconds; 7200 with session reuse
	bool passiveDontUseExternalIPForLocal = false;
	bool passiveUseLocalIPForPlainFTP = false;
	bool implicitTls = false;
	bool controlSecured = false;
	bool dataProtection = false;
	bool allowUpgradeToTls = true;
	bool allowReplaceOnRename = false;
	bool modeZ = false;
	bool mlst = true;
	bool mdtmUsesUtc = true;
	bool listUsesUtc = true;
	bool mdtmSetModifyTime = true;
	bool mdtmSetAccessTime = true;
	bool denyFxp = true;
	bool denyReservedPorts = true;
	bool ownerGroupInfo = false;
	bool noExclusiveWriteLock = false;
	bool optimizedSendFile = false;
	std::uint32_t receiveBufferSize = 65536;
	std::uint32_t sendBufferSize = 65536;
	// A session that has not logged in within this many seconds of its
	// start (or of leaving its login) is closed; 0 sets no deadline.
	std::int64_t loginTimeoutSeconds = 60;
	// The pause before a failed login is answered.
	std::chrono::milliseconds failedLoginPause{3000};
};

// The session flags, one bit each in the session's flag word.
enum class FtpFlag : std::uint32_t
{
	loggedIn = 1u << 0,
	passiveMode = 1u << 1,
	listenerRequiresSecureControl = 1u << 2,
	listenerRequiresSecureData = 1u << 3,
	passiveDontUseExternalIpForLocal = 1u << 4,
	siteZoneSet = 1u << 5,
	controlSecured = 1u << 6,
	dataProtected = 1u << 7,
	utf8Enabled = 1u << 8,
	tlsCommandsAllowed = 1u << 9,
	accountRequiresSecureControl = 1u << 10,
	accountRequiresSecureData = 1u << 11,
	implicitTls = 1u << 12,
	loginAttempted = 1u << 13,
	modeZAllowed = 1u << 14,
	mlstEnabled = 1u << 15,
	mdtmUsesUtc = 1u << 16,
	listUsesUtc = 1u << 17,
	mdtmSetModifyTime = 1u << 18,
	mdtmSetAccessTime = 1u << 19,
	denyFxp = 1u << 20,
	denyReservedPorts = 1u << 21,
	getOwnerGroupInfo = 1u << 22,
	noExclusiveWriteLock = 1u << 23,
	passiveUseLocalIpForPlainFtp = 1u << 24,
	allowReplaceOnRename = 1u << 25,
	allowUpgradeToTls = 1u << 26,
	useOptimizedSendFile = 1u << 27,
	requireSessionReuse = 1u << 28,
	epsvAll = 1u << 29, // EPSV ALL: only EPSV may set up data connections for the rest of the connection
};

constexpr std::uint32_t operator|(FtpFlag a, FtpFlag b)
{
	return static_cast<std::uint32_t>(a) | static_cast<std::uint32_t>(b);
}
constexpr std::uint32_t operator|(std::uint32_t a, FtpFlag b)
{
	return a | static_cast<std::uint32_t>(b);
}

class CFtpUser : public CUserConnection
{
public:
	// Control-connection reads take at most this many bytes at once.
	static constexpr std::size_t kReadBlock = 16384;
	// Replies are gathered into blocks of this size.
	static constexpr std::size_t kReplyBlock = 4096;
	// A logged command line is cut to this many characters.
	static constexpr std::size_t kMaxLoggedCommand = 2303;
	// Exit codes of the session thread.
	static constexpr int kExitWelcomeFailed = 250;
	static constexpr int kExitEventLoopFailed = 251;
	// The log text that stands for a password.
	static constexpr wchar_t kPasswordMask[] = L" ***********";

	// Transfer parameters.
	static constexpr std::int32_t kTypeAscii = 0;
	static constexpr std::int32_t kModeStream = 0;
	static constexpr std::int32_t kDefaultModeZLevel = 8;

	// The session reaches the server only through the account policy (not
	// owned; null in handler tests without a server).
	explicit CFtpUser(CQuillmarAccountPolicy* services);
	~CFtpUser() override;

	// ---- the session's life (CUserConnection)

	// Clears the connection state and runs the session reset.
	void reset() override;
	int Start(std::int32_t listenerId) override;
	// Reads once from the control connection and handles every complete
	// command line received; false ends the session.
	bool ReceiveData() override;
	// A wait without data: ends a session whose login deadline has passed.
	bool onIdle() override;
	// A protected passive data connection is taken as soon as the client
	// opens it, and secured at once when the client starts its handshake
	// before the transfer command (curl waits for that handshake first).
	int secondaryHandle() override;
	void onSecondaryReadable() override;
	// Forgets a data connection taken early (a new PASV, EPSV, PORT or EPRT).
	void forgetEarlyDataConnection();
	bool isLoggedIn() override { return hasFlag(FtpFlag::loggedIn); }
	bool isSecure() override { return isSecured(); }
	// A renegotiation attempt: counted toward the denial-of-service rules
	// unless a user is logged in.
	std::pair<bool, bool> reportViolation(const std::wstring& reason) override;

	CFtpSessionOptions& options() { return m_options; }
	const CFtpSessionOptions& options() const { return m_options; }

	// Start values of a new session: time stamps, flags from the options,
	// the active endpoint from the client's address, then the session reset.
	bool initialize();
	// Back to a connected session without a user (USER, REIN). USER keeps
	// what the client chose with OPTS: the character set and the MLST facts.
	void resetSessionState(bool keepCharacterSet = false);
	// Asks the session to end; safe from any thread.
	bool terminate() { return signalTermination(); }

	// ---- replies and commands

	// Sends a reply: wide text is encoded as UTF-8 or windows-1252 by the
	// session's choice, bytes go as they are. Logged at REPLY when log is
	// set. False (logged) when the reply could not be sent.
	bool sendReply(const std::wstring& text, bool log);
	bool sendReply(const std::string& bytes, bool log);
	// Gates and dispatches one command line (verb in upper case).
	void processCommand(const std::wstring& verb, const std::wstring& arguments);
	// True when the user name and password log a user in.
	bool authenticateUser(const std::wstring& userName, const std::wstring& password);
	// The welcome message of the session's protocol; false (logged) when it
	// could not be sent.
	bool SendWelcomeMsg();

	// ---- the control connection while a transfer runs (FtpAbortWatch)

	// The watch of the running transfer, armed for its length.
	CFtpAbortWatch& abortWatch() { return m_abortWatch; }
	// Reads what the control connection holds and queues the complete lines
	// for after the transfer. False when nothing more is to be read during
	// this transfer: the queue or the line buffer is full, or the connection
	// ended (the session then ends).
	bool readControlConnectionDuringTransfer();
	// Takes the first queued ABOR line; true when there was one.
	bool takeQueuedAbort();
	// Whether TLS holds decrypted control bytes not yet read.
	bool hasPendingControlBytes() const;
	// The answer to an ABOR that stopped a transfer: the data connection is
	// dropped at once, the transfer answered (426, or `completeReply` when
	// every byte had gone through already), then the ABOR (226).
	void answerAbortedTransfer(bool completed, const wchar_t* completeReply);

	// ---- session flags

	bool hasFlag(FtpFlag flag) const { return (m_flags & static_cast<std::uint32_t>(flag)) != 0; }
	// Every flag of the mask is set.
	bool hasFlags(std::uint32_t mask) const { return (m_flags & mask) == mask; }
	void setFlag(FtpFlag flag, bool on) { setFlags(static_cast<std::uint32_t>(flag), on); }
	void setFlags(std::uint32_t mask, bool on) { m_flags = on ? (m_flags | mask) : (m_flags & ~mask); }
	std::uint32_t getFlags() const { return m_flags; }
	// Clears controlSecured and dataProtected (a refused AUTH).
	void dropControlProtection();

	// ---- transfer parameters

	std::int32_t getTransferType() const { return m_transferType; }
	std::int32_t getTransferMode() const { return m_transferMode; }
	std::int32_t getHashAlgorithm() const { return m_hashAlgorithm; }
	void setHashAlgorithm(std::int32_t algorithm) { m_hashAlgorithm = algorithm; }
	std::int32_t getModeZLevel() const { return m_modeZLevel; }
	void setModeZLevel(std::int32_t level) { m_modeZLevel = level; }
	std::uint64_t getRestartOffset() const { return m_restartOffset; }
	std::int32_t getSecurityDataState() const { return m_securityDataState; }
	std::uint32_t getSendBufferSize() const { return m_sendBufferSize; }
	std::uint32_t getReceiveBufferSize() const { return m_receiveBufferSize; }
	const CPathTranslator& getPathTranslator() const { return m_pathTranslator; }
	// The logged-in account's upload size limit; 0 unlimited.
	std::uint64_t getMaxUploadSize() const { return m_maxUploadSize; }

	// ---- the server and the connection record

	CQuillmarAccountPolicy* getServices() const { return m_services; }
	std::wstring getUserName() const;
	void setUserName(const std::wstring& name);
	CIPAddress getClientAddress() const;
	CIPAddress getLocalAddress() const;
	// 1 FTP (plain or explicit TLS), 2 implicit FTPS.
	std::int32_t getProtocolNumber() const;
	std::wstring getClientSoftware() const;
	void setClientSoftware(const std::wstring& name);
	const CAuthenticatedSession* getAuthenticatedSession() const { return m_authenticatedSession.get(); }

	// ---- TLS on the control connection

	// The TLS handshake for AUTH; true when the connection is secured.
	bool startControlTls();
	// Sends the TLS close notification; with waitForPeer also waits (cut
	// short by the termination event) for the client's. True when the
	// shutdown completed.
	bool shutdownControlTls(bool waitForPeer);
	// Shuts the sending side, closes the socket and ends the session.
	void closeAndEnd();

	// ---- data ports

	const std::wstring& getPassiveAddress() const { return m_passiveAddress; }
	const CConnectionEndpoint& getActiveEndpoint() const { return m_activeEndpoint; }
	void setActiveEndpoint(const CConnectionEndpoint& endpoint) { m_activeEndpoint = endpoint; }
	std::int32_t getActiveSourcePort() const { return m_activeSourcePort; }
	CDataConnection& passiveListener() { return m_passiveListener; }
	CDataConnection& dataConnection() { return m_dataConnection; }

	// ---- data connection set-up (FtpDataConnectionSetup.cpp)
	// BEGIN data-connection block

	// Turns the data-port state into one open (and, under PROT P, secured)
	// data connection and sends the preliminary reply (default "150 Opening
	// data connection"). 1 when ready; 0 when not, the failure reply sent.
	int PrepareDataConnection(const wchar_t* preliminaryReply);

	// The control connection's TLS objects carry the session's binding
	// token, as do the data connection's: session tickets then resume only
	// this session's own connections and those of its login.
	void prepareTlsObject(SSL* ssl) override;
	// The session's random binding token, made on first use.
	const std::string& getTlsBindingToken();
	// Publishes the login (account and client address) with the binding
	// token, so that data connections of this client's other control
	// connections of the same login may resume this connection's TLS
	// sessions, and this one theirs; withdrawn when the login ends. Under
	// TLS 1.3 a fresh session ticket goes out with the next reply.
	void publishTlsLogin();
	void withdrawTlsLogin() { m_publishedLogin.withdraw(); }

	// The client certificate subject the next login checks: the one of the
	// last secured data connection that presented one, else the control
	// connection's; null when there is none.
	void setClientCertificate(std::unique_ptr<CCertSubject> subject);
	const CCertSubject* getClientCertificate() const;

	// The help page the data-connection advice in the log points to.
	void setDataConnectionHelpAddress(std::wstring address) { m_dataConnectionHelpAddress = std::move(address); }
	const std::wstring& getDataConnectionHelpAddress() const { return m_dataConnectionHelpAddress; }

	// END data-connection block

	// ---- transfer commands (FtpTransferCommands.cpp)
	// BEGIN transfer-commands block

	// RETR, STOR, STOU and APPE: handled by the session when the verb is
	// not in the command table.
	int HandleRETRCommand(const std::wstring& arguments);
	bool HandleSTORCommand(const std::wstring& arguments);
	bool HandleSTOUCommand(const std::wstring& arguments);
	int HandleAPPECommand(const std::wstring& arguments);
	// Runs the transfer command of the verb (upper case: RETR, STOR, STOU
	// or APPE); false when the verb is none of them.
	bool dispatchTransferCommand(const std::wstring& verb, const std::wstring& arguments);

	// Transfer parameters of REST, TYPE, MODE and STRU.
	static constexpr std::int32_t kTypeBinary = 1;
	static constexpr std::int32_t kModeZ = 3;
	static constexpr std::int32_t kStructureFile = 0;
	void setRestartOffset(std::uint64_t offset) { m_restartOffset = offset; }
	void setTransferType(std::int32_t type) { m_transferType = type; }
	void setTransferMode(std::int32_t mode) { m_transferMode = mode; }
	std::int32_t getFileStructure() const { return m_fileStructure; }
	void setFileStructure(std::int32_t structure) { m_fileStructure = structure; }

	// END transfer-commands block

	// ---- listings (FtpListCommands.cpp)
	// BEGIN listing block

	// LIST, NLST and MLSD (listType a DirectoryListType): opens the data
	// connection, sends the listing, replies 226 or 550 and closes the
	// connection whatever happened. True when the listing was sent.
	bool HandleListCommand(const std::wstring& arguments, std::int32_t listType);

	// The facts MLSD and MLST write (mlstfacts::Fact bits): those the client
	// selected with OPTS MLST, all by default, as far as the server writes
	// them.
	std::uint32_t getMlstFacts() const;
	void setMlstFacts(std::uint32_t facts) { m_mlstFacts = facts; }

	// END listing block

	// ---- file and directory commands (FtpFileCommands.cpp)
	// BEGIN file-commands block

	// The session's virtual file system, for the commands that move the
	// current directory (CWD, CDUP).
	CPathTranslator& pathTranslator() { return m_pathTranslator; }
	// The pending rename (RNFR): the source beneath its root and its
	// virtual path; both paths empty when none is pending.
	const CRootedPath& getRenameFrom() const { return m_renameFrom; }
	std::wstring getRenameFromRealPath() const { return m_renameFrom.realPath(); }
	const std::wstring& getRenameFromVirtualPath() const { return m_renameFromVirtualPath; }
	void setRenameFrom(const CRootedPath& source, const std::wstring& virtualPath)
	{
		m_renameFrom = source;
		m_renameFromVirtualPath = virtualPath;
	}
	void clearRenameFrom()
	{
		m_renameFrom = CRootedPath();
		m_renameFromVirtualPath.clear();
	}

	// END file-commands block

	// ---- information and SITE commands (FtpSiteCommands.cpp)
	// BEGIN site-commands block

	// Asks the server to change the logged-in user's password (mailing the
	// user about it). (success, the server's text for the client).
	std::pair<bool, std::wstring> changePassword(const std::wstring& oldPassword, const std::wstring& newPassword);

	// END site-commands block

	// ---- hash commands (FtpHashCommands.cpp)
	// BEGIN hash-commands block
	// END hash-commands block

protected:
	// Only complete command lines count as activity: bytes that never make
	// a line do not keep a session from its idle time-out.
	bool readsAreActivity() const override { return false; }

private:
	// The listener's options as session flags and fields.
	void applyOptions();
	// Reads what the control connection holds into the line buffer; false
	// when the peer closed or the read failed (the session then ends).
	bool readControlConnection();
	// Handles the queued lines, then the complete lines of the line buffer,
	// in order.
	bool handleBufferedLines();
	// The next command line: a queued one first, then one from the buffer.
	CFtpLineBuffer::Next nextCommandLine(std::string& line);
	// Moves complete lines from the line buffer to the queue while it has room.
	void queueCompleteLines();
	// True when the session is not logged in and the login deadline has
	// passed.
	bool loginDeadlinePassed() const;
	// Tells the client, logs and ends the session; false.
	bool endForMissedLogin();
	void logCommand(const std::wstring& verb, const std::wstring& arguments) const;
	void logUnrecognizedCommand(const std::wstring& verb) const;
	// The peer closed (error 0) or a read failed.
	void OnClose(int error);
	// The denial-of-service report, the logged-off event and the console
	// notification of the session's end.
	void reportSessionEnd(std::int32_t listenerId, std::wstring reason);

	CQuillmarAccountPolicy* m_services; // not owned; may be null
	CFtpSessionOptions m_options;       // set by the listener handler before the session starts
	std::uint32_t m_flags = 0;
	std::shared_ptr<CAuthenticatedSession> m_authenticatedSession;
	CDataConnection m_dataConnection{*this};  // the data channel of the transfers
	CDataConnection m_passiveListener{*this}; // the listening socket of passive mode
	// A protected passive data connection accepted (and perhaps secured)
	// before its transfer command; session thread only.
	struct EarlyDataConnection
	{
		SOCKET handle = INVALID_SOCKET; // the accepted data socket, or none yet
		bool listenerFailed = false;    // an accept failed: the transfer command waits as usual
		bool handshakeTried = false;    // the data socket is no longer watched
		bool handshakeRan = false;      // the handshake ran (secured tells how it went)
		bool secured = false;
		std::wstring description;
		std::unique_ptr<CCertSubject> subject;
	};
	EarlyDataConnection m_earlyData;
	std::int32_t m_activeSourcePort = 0;
	std::wstring m_passiveAddress;
	CConnectionEndpoint m_activeEndpoint;
	std::int32_t m_securityDataState = 0;
	std::int32_t m_transferType = kTypeAscii;
	std::int32_t m_transferMode = kModeStream;
	std::int32_t m_fileStructure = 0;
	std::int32_t m_hashAlgorithm = 0;
	std::int32_t m_modeZLevel = kDefaultModeZLevel;
	CPathTranslator m_pathTranslator;
	CRootedPath m_renameFrom;
	std::wstring m_renameFromVirtualPath;
	std::uint64_t m_restartOffset = 0;
	std::uint32_t m_sendBufferSize = 65536;
	std::uint32_t m_receiveBufferSize = 65536;
	std::uint64_t m_maxUploadSize = 0;
	CFtpLineBuffer m_lines;
	CFtpCommandQueue m_queuedLines; // read during a transfer, handled after it
	CFtpAbortWatch m_abortWatch{*this};
	std::int64_t m_loginWindowStart = 0; // clock seconds: the start, or the last time a login ended
	bool m_missedLogin = false;          // the session ended at its login deadline

	// Fields added by the command groups, each in its own block.
	// BEGIN data-connection fields
	std::string m_tlsBindingToken;                       // random; the same on the control and data connections
	tlsbinding::CPublishedLogin m_publishedLogin;        // the connection and its login, announced with the token
	std::shared_ptr<CCertSubject> m_dataClientCertificate; // from the last secured data connection
	std::wstring m_dataConnectionHelpAddress{L"https://www.quillmar.example/help/ftp-data-connections"};
	// END data-connection fields
	// BEGIN transfer-commands fields
	// END transfer-commands fields
	// BEGIN listing fields
	std::uint32_t m_mlstFacts = mlstfacts::kAllFacts; // OPTS MLST; kept by USER, reset by REIN
	// END listing fields
	// BEGIN file-commands fields
	// END file-commands fields
	// BEGIN site-commands fields
	// END site-commands fields
	// BEGIN hash-commands fields
	// END hash-commands fields
};
