// The FTP transfer commands: the parameter commands (REST, ALLO, ABOR,
// MODE, TYPE, STRU) on a session object and over a real listener, and the
// transfers (RETR, STOR, STOU, APPE) with a real FTP client.

#include "Server/Ftp/FtpClientCommand.h"
#include "Server/Ftp/FtpUser.h"
#include "ServerAPI/FilePermissions.h"
#include "tests/Server/Ftp/FtpTestSupport.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

namespace {

using ftptest::FtpSessionFixture;

// ---- the parameter handlers on a session object

struct ParameterCase
{
	const char* verb;
	std::wstring arguments;
	bool modeZAllowed;
	const wchar_t* reply;
	bool succeeds;
	// The session state the command leaves (unset: unchanged from the
	// state the case starts with).
	std::optional<std::uint64_t> restartOffset;
	std::optional<std::int32_t> mode;
	std::optional<std::int32_t> type;
	std::optional<std::int32_t> structure;
};

constexpr std::uint64_t kStartOffset = 77;
constexpr std::int32_t kStartMode = CFtpUser::kModeZ;
constexpr std::int32_t kStartType = CFtpUser::kTypeBinary;
constexpr std::int32_t kStartStructure = 5;

bool runHandler(CFtpUser& session, const std::string& verb, const std::wstring& arguments, CCommandResult& result)
{
	const std::wstring wideVerb(verb.begin(), verb.end());
	if (verb == "REST")
		return CClientCommand::commandREST(session, wideVerb, arguments, result);
	if (verb == "ALLO")
		return CClientCommand::commandALLO(session, wideVerb, arguments, result);
	if (verb == "ABOR")
		return CClientCommand::commandABOR(session, wideVerb, arguments, result);
	if (verb == "MODE")
		return CClientCommand::commandMODE(session, wideVerb, arguments, result);
	if (verb == "TYPE")
		return CClientCommand::commandTYPE(session, wideVerb, arguments, result);
	if (verb == "STRU")
		return CClientCommand::commandSTRU(session, wideVerb, arguments, result);
	ADD_FAILURE() << "no handler for " << verb;
	return false;
}

TEST(FtpTransferParameters, HandlersAnswerAndSetTheSessionStateAsTheTableSays)
{
	const ParameterCase cases[] = {
		// REST reads a signed decimal number the C library's way.
		{"REST", L"100", false, L"350 Restarting at byte offset 100. Send STOR or RETR to initiate transfer\r\n",
			true, 100u, {}, {}, {}},
		{"REST", L"  +42xyz", false, L"350 Restarting at byte offset 42. Send STOR or RETR to initiate transfer\r\n",
			true, 42u, {}, {}, {}},
		{"REST", L"abc", false, L"350 Restarting at byte offset 0. Send STOR or RETR to initiate transfer\r\n", true,
			0u, {}, {}, {}},
		{"REST", L"", false, L"350 Restarting at byte offset 0. Send STOR or RETR to initiate transfer\r\n", true, 0u,
			{}, {}, {}},
		{"REST", L"99999999999999999999", false,
			L"350 Restarting at byte offset 9223372036854775807. Send STOR or RETR to initiate transfer\r\n", true,
			9223372036854775807u, {}, {}, {}},
		{"REST", L"-1", false, L"500 Invalid parameter passed to REST\r\n", false, kStartOffset, {}, {}, {}},
		{"REST", L"-99999999999999999999", false, L"500 Invalid parameter passed to REST\r\n", false, kStartOffset, {},
			{}, {}},
		{"ALLO", L"1000", false, L"202 ALLO command ignored\r\n", true, kStartOffset, kStartMode, kStartType,
			kStartStructure},
		{"ABOR", L"", false, L"226 Abort command received\r\n", true, kStartOffset, kStartMode, kStartType,
			kStartStructure},
		// MODE
		{"MODE", L"S", false, L"200 Mode is Stream\r\n", true, {}, CFtpUser::kModeStream, {}, {}},
		{"MODE", L"s", false, L"200 Mode is Stream\r\n", true, {}, CFtpUser::kModeStream, {}, {}},
		{"MODE", L"", false, L"200 Mode is Stream\r\n", true, {}, CFtpUser::kModeStream, {}, {}},
		{"MODE", L"z", true, L"200 MODE Z ok\r\n", true, {}, CFtpUser::kModeZ, {}, {}},
		{"MODE", L"Z", false, L"501 MODE Z not currently being accepted\r\n", false, {}, kStartMode, {}, {}},
		{"MODE", L"B", true, L"504 Mode B unsupported\r\n", false, {}, kStartMode, {}, {}},
		{"MODE", L"S ", true, L"504 Mode S  unsupported\r\n", false, {}, kStartMode, {}, {}},
		// TYPE
		{"TYPE", L"A", false, L"200 Type ASCII\r\n", true, {}, {}, CFtpUser::kTypeAscii, {}},
		{"TYPE", L"", false, L"200 Type ASCII\r\n", true, {}, {}, CFtpUser::kTypeAscii, {}},
		{"TYPE", L"a n", false, L"200 Type ASCII\r\n", true, {}, {}, CFtpUser::kTypeAscii, {}},
		{"TYPE", L"L 8", false, L"200 Type ASCII Local Byte size 8\r\n", true, {}, {}, CFtpUser::kTypeAscii, {}},
		{"TYPE", L"i", false, L"200 Type Binary\r\n", true, {}, {}, CFtpUser::kTypeBinary, {}},
		{"TYPE", L"E", false, L"500 Type E unknown\r\n", false, {}, {}, kStartType, {}},
		{"TYPE", L"A T", false, L"500 Type A T unknown\r\n", false, {}, {}, kStartType, {}},
		// STRU
		{"STRU", L"f", false, L"200 File structure set\r\n", true, {}, {}, {}, CFtpUser::kStructureFile},
		{"STRU", L"", false, L"200 File structure set\r\n", true, {}, {}, {}, CFtpUser::kStructureFile},
		{"STRU", L"R", false, L"500 Record structure not implimented\r\n", false, {}, {}, {}, kStartStructure},
		{"STRU", L"p", false, L"500 Page structure not implimented\r\n", false, {}, {}, {}, kStartStructure},
		{"STRU", L"X", false, L"500 Structure unknown\r\n", false, {}, {}, {}, kStartStructure},
	};
	for (const ParameterCase& c : cases) {
		SCOPED_TRACE(std::string(c.verb) + " '" + convert::WideToUtf8(c.arguments) + "'");
		CFtpUser session(nullptr);
		session.setFlag(FtpFlag::modeZAllowed, c.modeZAllowed);
		session.setRestartOffset(kStartOffset);
		session.setTransferMode(kStartMode);
		session.setTransferType(kStartType);
		session.setFileStructure(kStartStructure);
		CCommandResult result;
		EXPECT_EQ(runHandler(session, c.verb, c.arguments, result), c.succeeds);
		EXPECT_EQ(result.reply, c.reply);
		EXPECT_TRUE(result.send);
		EXPECT_EQ(session.getRestartOffset(), c.restartOffset.value_or(kStartOffset));
		EXPECT_EQ(session.getTransferMode(), c.mode.value_or(kStartMode));
		EXPECT_EQ(session.getTransferType(), c.type.value_or(kStartType));
		EXPECT_EQ(session.getFileStructure(), c.structure.value_or(kStartStructure));
	}
}

// ---- the parameter commands over a real listener

class FtpTransferParameterSession : public FtpSessionFixture
{
};

TEST_F(FtpTransferParameterSession, CommandsAnswerThroughTheSessionInAnyCase)
{
	startFtp();
	auto client = loggedInClient();
	const std::pair<const char*, const char*> exchanges[] = {
		{"REST 100", "350 Restarting at byte offset 100. Send STOR or RETR to initiate transfer\r\n"},
		{"rest -1", "500 Invalid parameter passed to REST\r\n"},
		{"REST abc", "350 Restarting at byte offset 0. Send STOR or RETR to initiate transfer\r\n"},
		{"allo 512", "202 ALLO command ignored\r\n"},
		{"ABOR", "226 Abort command received\r\n"},
		{"MODE z", "501 MODE Z not currently being accepted\r\n"},
		{"mode S", "200 Mode is Stream\r\n"},
		{"MODE C", "504 Mode C unsupported\r\n"},
		{"type i", "200 Type Binary\r\n"},
		{"TYPE L 8", "200 Type ASCII Local Byte size 8\r\n"},
		{"TYPE E", "500 Type E unknown\r\n"},
		{"stru f", "200 File structure set\r\n"},
		{"STRU R", "500 Record structure not implimented\r\n"},
		{"STRU P", "500 Page structure not implimented\r\n"},
		{"STRU X", "500 Structure unknown\r\n"},
	};
	for (const auto& [line, expected] : exchanges)
		EXPECT_EQ(client->command(line), expected) << line;
}

TEST_F(FtpTransferParameterSession, ModeZFollowsTheServerSetting)
{
	startFtp(CInterfaceOpts{}, false, [](CQuillmarConfig& settings) {
		settings.setBool(L"general.ftp.modez.enable", true);
		settings.setBool(L"general.ftp.modez.disableForLocal", false);
	});
	auto client = loggedInClient();
	EXPECT_EQ(client->command("MODE z"), "200 MODE Z ok\r\n");
	EXPECT_EQ(client->command("MODE Z"), "200 MODE Z ok\r\n");
	EXPECT_EQ(client->command("MODE"), "200 Mode is Stream\r\n");
}

TEST_F(FtpTransferParameterSession, ParameterCommandsNeedALogin)
{
	startFtp();
	auto client = connectClient();
	for (const char* line : {"REST 1", "ALLO", "ABOR", "MODE S", "TYPE I", "STRU F"})
		EXPECT_EQ(client->command(line), "530 Not logged in\r\n") << line;
}

TEST_F(FtpTransferParameterSession, AborBehindTheTelnetAbortSequence)
{
	startFtp();
	auto client = loggedInClient();
	// Interrupt process and data mark with and without their escapes: the
	// bytes that are no UTF-8 decode to replacement characters.
	EXPECT_EQ(client->command("\xff\xf4\xff\xf2" "ABOR"), "226 Abort command received\r\n");
	EXPECT_EQ(client->command("\xff\xf4\xff" "ABOR"), "226 Abort command received\r\n");
	// Any other prefix is an unknown verb.
	EXPECT_EQ(client->command("\xff\xf4" "ABOR"), "502 Unrecognized or unsupported command\r\n");
	EXPECT_EQ(client->command("XABOR"), "502 Unrecognized or unsupported command\r\n");
	// In windows-1252 the two codes read as characters of their own.
	EXPECT_EQ(client->command("OPTS UTF8 OFF"), "200 UTF8 support off\r\n");
	EXPECT_EQ(client->command("\xf4\xf2" "ABOR"), "226 Abort command received\r\n");
}

// ---- transfers with a real client

namespace fs = std::filesystem;

constexpr wchar_t kBob[] = L"bob";
// Carol may upload files of at most this many bytes.
constexpr wchar_t kCarol[] = L"carol";
constexpr std::uint64_t kCarolUploadLimit = 1000;

// Python's ftplib over passive connections. Each step is a command line
// ("cmd"), a download ("get": the line that starts it) or an upload
// ("put": the line and the bytes in hexadecimal). Every reply the client
// reads is printed as "R:<reply>", every download as "D:<hex>"; a refused
// step prints its reply and the script goes on.
constexpr char kStepClientScript[] = R"PY(
import ftplib, json, sys
port, user, password, steps = int(sys.argv[1]), sys.argv[2], sys.argv[3], json.loads(sys.argv[4])
out = []
class Recording(ftplib.FTP):
    def getresp(self):
        try:
            text = super().getresp()
        except ftplib.Error as error:
            out.append('R:' + str(error))
            raise
        out.append('R:' + text)
        return text
ftp = Recording()
ftp.connect('127.0.0.1', port, timeout=20)
ftp.login(user, password)
del out[:]
for step in steps:
    try:
        if step[0] == 'cmd':
            ftp.sendcmd(step[1])
        elif step[0] == 'get':
            connection = ftp.transfercmd(step[1])
            data = b''
            while True:
                block = connection.recv(65536)
                if not block:
                    break
                data += block
            connection.close()
            out.append('D:' + data.hex())
            ftp.voidresp()
        elif step[0] == 'put':
            connection = ftp.transfercmd(step[1])
            connection.sendall(bytes.fromhex(step[2]))
            connection.close()
            ftp.voidresp()
    except ftplib.all_errors:
        pass
print('\n'.join(out))
try:
    ftp.quit()
except ftplib.all_errors:
    pass
)PY";

std::string toHex(const std::string& bytes)
{
	static constexpr char kDigits[] = "0123456789abcdef";
	std::string hex;
	for (const unsigned char c : bytes) {
		hex += kDigits[c >> 4];
		hex += kDigits[c & 0x0F];
	}
	return hex;
}

// A JSON string literal of plain ASCII text.
std::string jsonString(const std::string& text)
{
	std::string quoted = "\"";
	for (const char c : text) {
		if (c == '"' || c == '\\')
			quoted += '\\';
		quoted += c;
	}
	return quoted + "\"";
}

// Bytes that differ from position to position, so an offset shows.
// Bytes whose pattern repeats only every 251 bytes.
std::string steppedBytes(std::size_t size)
{
	std::string bytes(size, '\0');
	for (std::size_t i = 0; i < size; ++i)
		bytes[i] = static_cast<char>((i * 7 + i / 251) & 0xFF);
	return bytes;
}

class Steps
{
public:
	Steps& cmd(const std::string& line) { return add("[\"cmd\"," + jsonString(line) + "]"); }
	Steps& get(const std::string& line) { return add("[\"get\"," + jsonString(line) + "]"); }
	Steps& put(const std::string& line, const std::string& bytes) {
		return add("[\"put\"," + jsonString(line) + "," + jsonString(toHex(bytes)) + "]");
	}
	std::string json() const { return "[" + m_items + "]"; }

private:
	Steps& add(const std::string& item) {
		m_items += (m_items.empty() ? "" : ",") + item;
		return *this;
	}
	std::string m_items;
};

class FtpTransferSession : public FtpSessionFixture
{
protected:
	void SetUp() override {
		FtpSessionFixture::SetUp();
		root = fs::path(stateDir());
		using namespace FilePermission;
		CUserAccount bob = makeUser(kBob, ftptest::kPassword);
		addDirectory(bob, L"files", Download | Upload | DeleteFiles);
		addDirectory(bob, L"nodelete", Download | Upload);
		addDirectory(bob, L"readonly", Download);
		addDirectory(bob, L"dropbox", Upload);
		addUser(bob);
		CUserAccount carol = makeUser(kCarol, ftptest::kPassword);
		addDirectory(carol, L"files", Download | Upload | DeleteFiles);
		carol.maxUploadFilesize.value = kCarolUploadLimit;
		carol.maxUploadFilesize.priority = UserPropertyPriority::user;
		addUser(carol);
		const unsigned first = passivePortBase();
		net.setPassiveRange(static_cast<std::int32_t>(first), static_cast<std::int32_t>(first + 40));
		startFtp();
	}

	void addDirectory(CUserAccount& user, const wchar_t* name, std::int32_t permissions) {
		const fs::path folder = root / name;
		fs::create_directories(folder);
		user.addVirtualDirectory(CRootDir(name, folder.wstring(), permissions), DirectoryAddMode{});
	}

	// A free port with room above it for the passive range.
	static unsigned passivePortBase() {
		platform::UniqueFd probe(::socket(AF_INET, SOCK_STREAM, 0));
		sockaddr_in address{};
		address.sin_family = AF_INET;
		address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
		socklen_t length = sizeof address;
		if (::bind(probe.get(), reinterpret_cast<sockaddr*>(&address), sizeof address) != 0
			|| ::getsockname(probe.get(), reinterpret_cast<sockaddr*>(&address), &length) != 0)
			return 0;
		const unsigned port = ntohs(address.sin_port);
		return port + 50 > 65535 ? port - 100 : port;
	}

	// Bob's session through ftplib: the lines it printed.
	std::vector<std::string> run(const Steps& steps) {
		const std::string output = ftptest::runPython(kStepClientScript,
			{std::to_string(port), convert::WideToUtf8(kBob), convert::WideToUtf8(ftptest::kPassword), steps.json()});
		std::vector<std::string> lines;
		std::istringstream stream(output);
		for (std::string line; std::getline(stream, line);)
			lines.push_back(line);
		return lines;
	}

	// Bob (or another user) logged in on a plain client, for refusals that
	// need no data connection.
	std::unique_ptr<ftptest::FtpClient> bobClient(const std::wstring& user = kBob) {
		auto client = connectClient();
		const std::string name = convert::WideToUtf8(user);
		EXPECT_EQ(client->command("USER " + name), "331 User " + name + ", password please\r\n");
		EXPECT_EQ(client->command("PASS " + convert::WideToUtf8(ftptest::kPassword)),
			"230 Password Ok, User logged in\r\n");
		return client;
	}

	void writeFile(const fs::path& path, const std::string& bytes) {
		std::ofstream(path, std::ios::binary) << bytes;
	}
	static std::string readFile(const fs::path& path) {
		std::ifstream in(path, std::ios::binary);
		return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
	}
	std::vector<std::string> entries(const fs::path& folder) const {
		std::vector<std::string> names;
		for (const auto& entry : fs::directory_iterator(folder))
			names.push_back(entry.path().filename().string());
		std::sort(names.begin(), names.end());
		return names;
	}

	fs::path root;
};

const char kOpening[] = "R:150 Opening data connection";
const char kComplete[] = "R:226 Transfer complete";

TEST_F(FtpTransferSession, RetrStartsAtTheRestOffsetOnceThenFromTheStart)
{
	const std::string bytes = steppedBytes(1000);
	writeFile(root / "files" / "data.bin", bytes);
	const std::vector<std::string> lines = run(Steps()
			.cmd("TYPE I")
			.cmd("REST 100")
			.get("RETR /files/data.bin")
			.get("RETR /files/data.bin")
			.cmd("REST 1000")
			.get("RETR /files/data.bin"));
	const std::vector<std::string> expected{
		"R:200 Type Binary",
		"R:350 Restarting at byte offset 100. Send STOR or RETR to initiate transfer",
		lines.size() > 2 ? lines[2] : "",
		kOpening,
		"D:" + toHex(bytes.substr(100)),
		kComplete,
		lines.size() > 6 ? lines[6] : "",
		kOpening,
		"D:" + toHex(bytes),
		kComplete,
		"R:350 Restarting at byte offset 1000. Send STOR or RETR to initiate transfer",
		lines.size() > 11 ? lines[11] : "",
		kOpening,
		"D:",
		kComplete,
	};
	EXPECT_EQ(lines, expected);
	// The passive replies of ftplib's data connections.
	for (const std::size_t i : {2u, 6u, 11u}) {
		if (i < lines.size()) {
			EXPECT_EQ(lines[i].rfind("R:227 Entering Passive Mode", 0), 0u) << lines[i];
		}
	}
}

TEST_F(FtpTransferSession, RetrRefusalsClearTheRestOffset)
{
	writeFile(root / "dropbox" / "secret.txt", "secret");
	writeFile(root / "files" / "data.bin", "0123456789");
	auto client = bobClient();
	const std::pair<const char*, const char*> refusals[] = {
		{"RETR /files", "550 Path is a directory\r\n"},
		{"RETR /", "500 Invalid Path\r\n"},
		{"RETR", "500 Invalid Path\r\n"},
		{"RETR /nowhere/data.bin", "500 Invalid Path\r\n"},
		{"RETR /files/../../etc/passwd", "500 Invalid Path\r\n"},
		{"RETR /files/missing.bin", "550 File not found\r\n"},
		{"RETR /files/data.bin/below", "550 File not found\r\n"},
		{"RETR /files/nodir/x.bin", "550 File not found\r\n"},
		{"RETR /dropbox/secret.txt", "550 User does not have download permission\r\n"},
	};
	for (const auto& [line, expected] : refusals) {
		EXPECT_EQ(client->command("REST 3"), "350 Restarting at byte offset 3. Send STOR or RETR to initiate transfer\r\n");
		EXPECT_EQ(client->command(line), expected) << line;
	}
	client.reset();
	// A refusal clears the offset: the next download starts at 0.
	const std::vector<std::string> lines =
		run(Steps().cmd("REST 3").get("RETR /files").get("RETR /files/data.bin"));
	ASSERT_EQ(lines.size(), 7u) << ::testing::PrintToString(lines);
	EXPECT_EQ(lines[2], "R:550 Path is a directory");
	EXPECT_EQ(lines[5], "D:" + toHex("0123456789"));
}

TEST_F(FtpTransferSession, RetrOfTheRootForAUserWithOneDirectoryIsInvalidToo)
{
	auto client = loggedInClient();
	EXPECT_EQ(client->command("RETR /"), "500 Invalid Path\r\n");
	EXPECT_EQ(client->command("RETR /home/../.."), "500 Invalid Path\r\n");
}

TEST_F(FtpTransferSession, StorRefusalsInOrderAndNothingWritten)
{
	writeFile(root / "nodelete" / "kept.txt", "old");
	writeFile(root / "files" / "kept.txt", "old");
	policy.setProhibitedExtensions({L"exe"});
	auto client = bobClient();
	const std::pair<const char*, const char*> refusals[] = {
		// The parent test comes before every permission test.
		{"STOR /readonly/missing/new.txt", "550 Parent directory does not exist\r\n"},
		{"STOR /files/missing/new.txt", "550 Parent directory does not exist\r\n"},
		{"STOR /nodelete/kept.txt", "550 User requires delete permission to replace the file\r\n"},
		{"STOR /readonly/new.txt", "550 User does not have upload permission\r\n"},
		{"STOR /", "550 User does not have upload permission\r\n"},
		{"STOR /nowhere/new.txt", "500 Invalid Path\r\n"},
		{"STOR /files/../../escape.txt", "500 Invalid Path\r\n"},
		{"STOR /files/tool.exe", "550 Uploading a file with this extension is not allowed\r\n"},
		{"STOR /files/TOOL.EXE", "550 Uploading a file with this extension is not allowed\r\n"},
		// The name written to is checked too, not only the text sent.
		{"STOR /files/tool.exe/.", "550 Uploading a file with this extension is not allowed\r\n"},
	};
	for (const auto& [line, expected] : refusals)
		EXPECT_EQ(client->command(line), expected) << line;
	EXPECT_EQ(entries(root / "files"), std::vector<std::string>{"kept.txt"});
	EXPECT_EQ(entries(root / "readonly"), std::vector<std::string>{});
	EXPECT_EQ(readFile(root / "nodelete" / "kept.txt"), "old");
	EXPECT_FALSE(fs::exists(root / "escape.txt"));
}

// A restart offset past the end of the file, or past the upload limit, is
// refused before the data connection opens: nothing is sent, written or
// created. APPE of a file already past the limit is refused the same way.
TEST_F(FtpTransferSession, RestPastTheEndOrTheLimitIsRefusedBeforeAnythingIsWritten)
{
	writeFile(root / "files" / "data.bin", "0123456789");
	writeFile(root / "files" / "big.bin", std::string(kCarolUploadLimit + 1, 'b'));
	struct Case
	{
		std::wstring user;
		const char* rest; // empty: no REST
		const char* command;
		const char* reply;
	};
	const char* pastEnd = "554 Restart offset is beyond the end of the file\r\n";
	const char* pastLimit = "552 Restart offset is beyond the maximum upload file size\r\n";
	const Case cases[] = {
		{kBob, "REST 11", "RETR /files/data.bin", pastEnd},
		{kBob, "REST 11", "STOR /files/data.bin", pastEnd},
		{kBob, "REST 5", "STOR /files/new.bin", pastEnd},
		{kCarol, "REST 1001", "STOR /files/far.bin", pastLimit},
		{kCarol, "REST 9223372036854775807", "STOR /files/data.bin", pastLimit},
		{kCarol, "", "APPE /files/big.bin", "552 The file already exceeds the maximum upload file size\r\n"},
	};
	for (const Case& c : cases) {
		SCOPED_TRACE(std::string(c.rest) + " " + c.command);
		auto client = bobClient(c.user);
		if (*c.rest != '\0') {
			EXPECT_EQ(client->command(c.rest).substr(0, 4), "350 ");
		}
		EXPECT_EQ(client->command(c.command), c.reply);
	}
	EXPECT_EQ(readFile(root / "files" / "data.bin"), "0123456789");
	EXPECT_EQ(readFile(root / "files" / "big.bin").size(), kCarolUploadLimit + 1);
	EXPECT_EQ(entries(root / "files"), (std::vector<std::string>{"big.bin", "data.bin"}));
}

TEST_F(FtpTransferSession, StorCreatesReplacesAndContinuesAtTheRestOffset)
{
	writeFile(root / "files" / "existing.txt", "abcdefgh");
	const std::vector<std::string> lines = run(Steps()
			.put("STOR /files/new.bin", steppedBytes(3000))
			.cmd("REST 3")
			.put("STOR /files/existing.txt", "XY")
			.put("STOR /nodelete/fresh.txt", "fresh"));
	const std::vector<std::string> expected{
		lines.size() > 0 ? lines[0] : "", kOpening, kComplete,
		"R:350 Restarting at byte offset 3. Send STOR or RETR to initiate transfer",
		lines.size() > 4 ? lines[4] : "", kOpening, kComplete,
		lines.size() > 7 ? lines[7] : "", kOpening, kComplete,
	};
	EXPECT_EQ(lines, expected);
	EXPECT_EQ(readFile(root / "files" / "new.bin"), steppedBytes(3000));
	EXPECT_EQ(readFile(root / "files" / "existing.txt"), "abcXY");
	// A new file needs no delete permission.
	EXPECT_EQ(readFile(root / "nodelete" / "fresh.txt"), "fresh");

	// The offset was used once: the next upload replaces the whole file.
	run(Steps().put("STOR /files/existing.txt", "Z"));
	EXPECT_EQ(readFile(root / "files" / "existing.txt"), "Z");
}

TEST_F(FtpTransferSession, StouStoresUnderTheClientsNewName)
{
	const std::vector<std::string> lines = run(Steps().put("STOU /files/chosen.txt", "mine"));
	ASSERT_EQ(lines.size(), 3u);
	EXPECT_EQ(lines[1], "R:150 File: chosen.txt");
	EXPECT_EQ(lines[2], kComplete);
	EXPECT_EQ(readFile(root / "files" / "chosen.txt"), "mine");
}

TEST_F(FtpTransferSession, StouGeneratesANameInTheCurrentDirectory)
{
	writeFile(root / "files" / "taken.txt", "taken");
	const std::vector<std::string> lines = run(Steps()
			.cmd("CWD /files")
			.put("STOU", "generated")
			.put("STOU taken.txt", "second"));
	ASSERT_EQ(lines.size(), 7u) << ::testing::PrintToString(lines);
	EXPECT_EQ(readFile(root / "files" / "taken.txt"), "taken");
	std::vector<std::string> generated;
	for (const std::string& name : entries(root / "files"))
		if (name != "taken.txt")
			generated.push_back(name);
	ASSERT_EQ(generated.size(), 2u);
	for (const std::string& name : generated) {
		EXPECT_TRUE(name.starts_with("ftp") && name.ends_with(".tmp") && name.size() <= 3 + 4 + 4) << name;
		// The preliminary reply names the file that was written.
		const std::string content = readFile(root / "files" / name);
		const std::size_t reply = content == "generated" ? 2 : 5;
		EXPECT_TRUE(content == "generated" || content == "second") << content;
		EXPECT_EQ(lines[reply], "R:150 File: " + name);
		EXPECT_EQ(lines[reply + 1], kComplete);
	}
}

TEST_F(FtpTransferSession, StouRefusalsLeaveNoFileBehind)
{
	policy.setProhibitedExtensions({L"tmp", L"exe"});
	auto client = bobClient();
	const std::pair<const char*, const char*> refusals[] = {
		{"CWD /readonly", "250 Change directory ok\r\n"},
		{"STOU", "550 User does not have upload permission\r\n"},
		{"STOU new.txt", "550 User does not have upload permission\r\n"},
		{"CWD /files", "250 Change directory ok\r\n"},
		// Generated names end in .tmp, which the server refuses here.
		{"STOU", "550 Uploading a file with this extension is not allowed\r\n"},
		{"STOU tool.exe", "550 Uploading a file with this extension is not allowed\r\n"},
		{"CWD /", "250 Change directory ok\r\n"},
		{"STOU", "550 User does not have upload permission\r\n"},
	};
	for (const auto& [line, expected] : refusals)
		EXPECT_EQ(client->command(line), expected) << line;
	EXPECT_EQ(entries(root / "readonly"), std::vector<std::string>{});
	EXPECT_EQ(entries(root / "files"), std::vector<std::string>{});
}

TEST_F(FtpTransferSession, RestSurvivesStouAndServesTheNextRetr)
{
	const std::string bytes = steppedBytes(64);
	writeFile(root / "files" / "data.bin", bytes);
	const std::vector<std::string> lines = run(Steps()
			.cmd("REST 10")
			.put("STOU /files/other.txt", "other")
			.get("RETR /files/data.bin"));
	ASSERT_EQ(lines.size(), 8u) << ::testing::PrintToString(lines);
	EXPECT_EQ(lines[2], "R:150 File: other.txt");
	EXPECT_EQ(lines[3], kComplete);
	EXPECT_EQ(lines[6], "D:" + toHex(bytes.substr(10)));
	// STOU itself wrote from the start.
	EXPECT_EQ(readFile(root / "files" / "other.txt"), "other");
}

TEST_F(FtpTransferSession, AppeAppendsAtTheFileSizeWhateverRestSaid)
{
	writeFile(root / "files" / "ten.txt", "0123456789");
	const std::vector<std::string> lines = run(Steps()
			.cmd("REST 3")
			.put("APPE /files/ten.txt", "abc")
			.put("APPE /files/missing.txt", "new")
			.get("RETR /files/ten.txt"));
	ASSERT_EQ(lines.size(), 11u) << ::testing::PrintToString(lines);
	EXPECT_EQ(lines[2], kOpening);
	EXPECT_EQ(lines[3], kComplete);
	EXPECT_EQ(lines[6], kComplete);
	// APPE dropped the REST offset: the download is whole.
	EXPECT_EQ(lines[9], "D:" + toHex("0123456789abc"));
	EXPECT_EQ(readFile(root / "files" / "ten.txt"), "0123456789abc");
	EXPECT_EQ(readFile(root / "files" / "missing.txt"), "new");
}

TEST_F(FtpTransferSession, AppeRefusals)
{
	writeFile(root / "nodelete" / "kept.txt", "old");
	policy.setProhibitedExtensions({L"exe"});
	auto client = bobClient();
	const std::pair<const char*, const char*> refusals[] = {
		{"APPE /", "500 Invalid Path\r\n"},
		{"APPE /nowhere/x.txt", "500 Invalid Path\r\n"},
		{"APPE /files/../../x.txt", "500 Invalid Path\r\n"},
		{"APPE /readonly/x.txt", "550 User does not have upload permission\r\n"},
		{"APPE /nodelete/kept.txt", "550 User requires delete permission to append to a file\r\n"},
		{"APPE /files/tool.exe", "550 Appending to a file with this file extension is not allowed\r\n"},
	};
	for (const auto& [line, expected] : refusals)
		EXPECT_EQ(client->command(line), expected) << line;
	EXPECT_EQ(readFile(root / "nodelete" / "kept.txt"), "old");
	EXPECT_EQ(entries(root / "files"), std::vector<std::string>{});
}

TEST_F(FtpTransferSession, TransfersNeedALoginAndOtherVerbsStayUnknown)
{
	auto client = connectClient();
	for (const char* line : {"RETR /files/x", "STOR /files/x", "STOU", "APPE /files/x"})
		EXPECT_EQ(client->command(line), "530 Not logged in\r\n") << line;
	client = bobClient();
	EXPECT_EQ(client->command("retr /files"), "550 Path is a directory\r\n");
	EXPECT_EQ(client->command("RETRX /files"), "502 Unrecognized or unsupported command\r\n");
	EXPECT_EQ(client->command("STORE /files/x"), "502 Unrecognized or unsupported command\r\n");
}

} // namespace
