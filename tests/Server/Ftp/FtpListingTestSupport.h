#pragma once

// Listing sessions for the FTP listing command tests: an account whose
// virtual directories point into a fresh folder tree, a passive port range
// of the test's own, and a Python ftplib client that runs a list of steps
// and reports every reply and every byte of the data connections.

#include "tests/Server/Ftp/FtpTestSupport.h"

#include "ServerAPI/FilePermissions.h"

#include <nlohmann/json.hpp>

#include <netinet/in.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace ftplisting {

// Runs argv[4:] as steps after a login to 127.0.0.1:argv[1] as argv[2] with
// password argv[3]. A step is a verb and an argument separated by one space:
//   cmd <line>    a control command; prints its reply
//   data <line>   a command with a passive data connection; prints the data
//                 (hex) and the final reply
//   cut <line>    as data, but resets the data connection before reading
//   zdata <line>  as data, and the data inflated (hex)
//   mlsd <path>   ftplib's mlsd() without facts; prints name and facts
//   latin1        later commands and replies in windows-1252
// Each result is one line of JSON.
inline constexpr char kClientScript[] = R"PY(
import ftplib, json, socket, struct, sys, zlib
port, user, password = int(sys.argv[1]), sys.argv[2], sys.argv[3]
ftp = ftplib.FTP()
ftp.connect('127.0.0.1', port, timeout=30)
ftp.login(user, password)

def transfer(line, reset=False):
    try:
        conn = ftp.transfercmd(line)
    except ftplib.all_errors as error:
        return {'error': str(error)}
    chunks = []
    if reset:
        conn.setsockopt(socket.SOL_SOCKET, socket.SO_LINGER, struct.pack('ii', 1, 0))
    else:
        while True:
            chunk = conn.recv(65536)
            if not chunk:
                break
            chunks.append(chunk)
    conn.close()
    try:
        reply = ftp.getresp()
    except ftplib.all_errors as error:
        reply = str(error)
    return {'data': b''.join(chunks).hex(), 'reply': reply}

for step in sys.argv[4:]:
    verb, _, rest = step.partition(' ')
    if verb == 'cmd':
        try:
            result = {'reply': ftp.sendcmd(rest)}
        except ftplib.all_errors as error:
            result = {'reply': str(error)}
    elif verb in ('data', 'cut'):
        result = transfer(rest, verb == 'cut')
    elif verb == 'zdata':
        result = transfer(rest)
        if 'data' in result:
            result['inflated'] = zlib.decompressobj().decompress(bytes.fromhex(result['data'])).hex()
    elif verb == 'mlsd':
        try:
            result = {'entries': [[name, facts] for name, facts in ftp.mlsd(rest, facts=[])]}
        except ftplib.all_errors as error:
            result = {'error': str(error)}
    elif verb == 'latin1':
        ftp.encoding = 'cp1252'
        result = {}
    print(json.dumps(result))
ftp.quit()
)PY";

constexpr std::int32_t kEveryRight = 0xFFFF;
constexpr std::int32_t kNoHidden = kEveryRight & ~FilePermission::DisplayHidden;

inline void writeFile(const std::filesystem::path& path, const std::string& bytes)
{
	std::filesystem::create_directories(path.parent_path());
	std::ofstream out(path, std::ios::binary);
	out << bytes;
}

// A free port with room above it for a passive range of the given size.
inline unsigned passiveRangeBase(unsigned size)
{
	platform::UniqueFd probe(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
	sockaddr_in address{};
	address.sin_family = AF_INET;
	address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
	::bind(probe.get(), reinterpret_cast<sockaddr*>(&address), sizeof address);
	socklen_t length = sizeof address;
	::getsockname(probe.get(), reinterpret_cast<sockaddr*>(&address), &length);
	const unsigned port = ntohs(address.sin_port);
	return port + size > 65535 ? port - size : port;
}

// The bytes of a hex text.
inline std::string fromHex(const std::string& hex)
{
	std::string bytes;
	for (std::size_t i = 0; i + 1 < hex.size(); i += 2)
		bytes.push_back(static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16)));
	return bytes;
}

// The data a step received, and its final reply.
inline std::string dataOf(const nlohmann::json& result)
{
	return result.contains("data") ? fromHex(result["data"].get<std::string>()) : "<no data: " + result.dump() + ">";
}

inline std::string replyOf(const nlohmann::json& result)
{
	if (result.contains("reply"))
		return result["reply"].get<std::string>();
	return result.contains("error") ? result["error"].get<std::string>() : result.dump();
}

class ListingFixture : public ftptest::FtpSessionFixture
{
protected:
	void SetUp() override {
		ftptest::FtpSessionFixture::SetUp();
		tree = std::filesystem::path(convert::WideToUtf8(stateDir())) / "tree";
		std::filesystem::create_directories(tree);
		const unsigned base = passiveRangeBase(200);
		net.setPassiveRange(static_cast<std::int32_t>(base), static_cast<std::int32_t>(base + 199));
	}

	// Replaces alice's directories; entries are (name, folder, mask).
	void setDirectories(const std::vector<CRootDir>& directories, bool simpleMode = false) {
		CUserAccount user = makeUser(ftptest::kUser, ftptest::kPassword);
		user.clearVirtualDirectories();
		for (const CRootDir& directory : directories)
			user.addVirtualDirectory(directory, DirectoryAddMode{});
		user.isSimpleDirectoryMode.value = simpleMode;
		addUser(user);
	}

	std::wstring folder(const std::string& relative) const {
		return convert::Utf8ToWide((tree / relative).string());
	}

	// Runs the steps in one session; one JSON object per step.
	std::vector<nlohmann::json> run(const std::vector<std::string>& steps) {
		std::vector<std::string> arguments{std::to_string(port), convert::WideToUtf8(ftptest::kUser),
			convert::WideToUtf8(ftptest::kPassword)};
		arguments.insert(arguments.end(), steps.begin(), steps.end());
		const std::string output = ftptest::runPython(kClientScript, arguments);
		std::vector<std::string> lines;
		std::size_t start = 0;
		while (start < output.size()) {
			const std::size_t end = output.find('\n', start);
			lines.push_back(output.substr(start, end == std::string::npos ? std::string::npos : end - start));
			if (end == std::string::npos)
				break;
			start = end + 1;
		}
		EXPECT_EQ(lines.size(), steps.size()) << output;
		lines.resize(steps.size(), "{}");
		std::vector<nlohmann::json> results;
		for (const std::string& line : lines)
			results.push_back(nlohmann::json::parse(line, nullptr, false));
		return results;
	}

	std::filesystem::path tree;
};

} // namespace ftplisting
