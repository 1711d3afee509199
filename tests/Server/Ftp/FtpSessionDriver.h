#pragma once

// Feeds arbitrary bytes to real FTP sessions, for the fuzz targets and for
// the regression tests that replay what they found. No test framework here.
//
// The bytes are cut into writes by the bytes themselves (splitIntoWrites);
// each write reaches the session as a read of its own, since the driver
// waits until the session has taken it before the next goes out.
//
// runCommandLoop: a CFtpUser runs Start on a thread of its own, its control
// connection one end of a socket pair; the driver logs it in as an account
// with every right on a fresh folder, writes the bytes, reads and drops the
// replies, then closes its end. A session still busy after that (a data
// connection nobody opens) is told to end.
//
// runModeZUpload: a session that is never started receives one MODE Z
// upload on a data connection that is one end of a socket pair; the bytes
// are the compressed stream, the first byte chooses the upload limit.

#include "Server/Ftp/FtpUser.h"
#include "Server/IClientAuthentication.h"
#include "Server/QuillmarAccountPolicy.h"
#include "ServerAPI/RootedPath.h"
#include "ServerAPI/VirtualDirectory.h"
#include "shared/Authentication/ProviderAccount.h"
#include "tests/shared/Net/FakeNetServices.h"

#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace ftpdriver {

using namespace std::chrono_literals;

// Every right a virtual directory can grant.
inline constexpr std::int32_t kAllRights = 0xFFFF;

// The writes the bytes stand for: each write is announced by one byte
// whose low six bits plus one give its length (1 to 64 bytes); a last write
// shorter than announced takes what is left.
inline std::vector<std::string_view> splitIntoWrites(const std::uint8_t* data, std::size_t size)
{
	std::vector<std::string_view> writes;
	std::size_t at = 0;
	while (at < size) {
		const std::size_t length = (data[at] & 0x3F) + 1u;
		++at;
		const std::size_t take = std::min(length, size - at);
		if (take > 0)
			writes.emplace_back(reinterpret_cast<const char*>(data + at), take);
		at += take;
	}
	return writes;
}

// A login source that takes any password and gives the account every right
// on one folder (simple directory mode) and the upload limit set here.
class FolderAuthentication : public IClientAuthentication
{
public:
	std::wstring folder;
	std::uint64_t maxUpload = 0;

	int getAuthenticationType(const std::wstring&) override { return 1; }
	std::unique_ptr<CProviderAccount> findUserAccount(const std::wstring&) override { return nullptr; }
	bool getSshAuthenticationMethod(const std::wstring&, int&) override { return false; }
	CUserAuthenticationResult authenticateUser(const wchar_t*, const wchar_t*, const CIPAddress&,
		ProtocolType) override
	{
		CUserAuthenticationResult result;
		result.code = AuthLoginOk;
		CUserAccount& user = result.account;
		user.maxUploadFilesize.value = maxUpload;
		user.maxUploadFilesize.priority = UserPropertyPriority::user;
		result.pathTranslator.directories.push_back(
			CVirtualDirectory(CRootDir(L"home", folder, kAllRights), false, true));
		result.pathTranslator.isSimpleDirectoryMode = true;
		return result;
	}
	CUserAuthenticationResult authenticatePublicKey(const std::wstring&, const CIPAddress&, ProtocolType, CSslPKey*,
		bool) override
	{
		return {};
	}
	CUserAuthenticationResult authenticateUserToken(const std::wstring&, const CIPAddress&, ProtocolType) override
	{
		return {};
	}
	bool authenticateCertificate(const wchar_t*, const CCertSubject*) override { return true; }
};

// A folder of the driver's own under the temporary folder, laid out anew for
// every run: two files and a folder with one file.
class ScratchFolder
{
public:
	ScratchFolder()
	{
		std::string pattern = (std::filesystem::temp_directory_path() / "quillmar-ftp-driver-XXXXXX").string();
		if (::mkdtemp(pattern.data()) != nullptr)
			m_root = pattern;
	}
	~ScratchFolder()
	{
		std::error_code ignored;
		if (!m_root.empty())
			std::filesystem::remove_all(m_root, ignored);
	}
	ScratchFolder(const ScratchFolder&) = delete;
	ScratchFolder& operator=(const ScratchFolder&) = delete;

	const std::filesystem::path& root() const { return m_root; }
	std::filesystem::path home() const { return m_root / "home"; }

	void reset() const
	{
		std::error_code ignored;
		std::filesystem::remove_all(home(), ignored);
		std::filesystem::create_directories(home() / "folder", ignored);
		std::ofstream(home() / "a.txt", std::ios::binary) << "alpha\r\nbeta\n";
		std::ofstream(home() / "b.bin", std::ios::binary) << std::string(3000, '\x5a');
		std::ofstream(home() / "folder" / "c.txt", std::ios::binary) << "gamma";
	}

private:
	std::filesystem::path m_root;
};

// Unread bytes of the socket's receive queue.
inline int unreadBytes(int fd)
{
	int count = 0;
	return ::ioctl(fd, FIONREAD, &count) == 0 ? count : 0;
}

// Reads and drops whatever the peer has sent; false once it closed.
inline bool drain(int fd)
{
	char sink[16384];
	for (;;) {
		const ssize_t count = ::recv(fd, sink, sizeof sink, MSG_DONTWAIT);
		if (count > 0)
			continue;
		return count < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR);
	}
}

// Writes the bytes to `fd` and waits (up to the limit, reading what comes
// back on `replies` when that is not -1) until the reader of `readerFd` has
// taken them all; gives up at once when `readerDone` is set.
inline void writeAndWaitTaken(int fd, std::string_view bytes, int readerFd, int replies,
	std::chrono::milliseconds limit, const std::atomic<bool>* readerDone = nullptr)
{
	const auto done = [readerDone] { return readerDone != nullptr && readerDone->load(); };
	std::size_t sent = 0;
	const auto end = std::chrono::steady_clock::now() + limit;
	while (sent < bytes.size() && !done()) {
		const ssize_t count = ::send(fd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL | MSG_DONTWAIT);
		if (count > 0) {
			sent += static_cast<std::size_t>(count);
			continue;
		}
		if (count < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR)
			return;
		if (replies >= 0)
			drain(replies);
		if (std::chrono::steady_clock::now() >= end)
			return;
		std::this_thread::yield();
	}
	while (unreadBytes(readerFd) > 0 && std::chrono::steady_clock::now() < end && !done()) {
		if (replies >= 0)
			drain(replies);
		std::this_thread::yield();
	}
}

// One account policy, login source and folder for many runs.
class SessionDriver
{
public:
	// How long the driver waits for a session to take one write, and for it
	// to end after the driver closed its side.
	static constexpr std::chrono::milliseconds kTakeLimit = 50ms;
	static constexpr std::chrono::milliseconds kEndLimit = 200ms;

	SessionDriver()
	{
		m_authentication.folder = m_folder.home().wstring();
		m_policy.setServices(nullptr, &m_server, &m_authentication);
	}

	// One session fed the writes after its login; returns when the session
	// has ended.
	void runCommandLoop(const std::vector<std::string_view>& writes)
	{
		m_folder.reset();
		int pair[2];
		if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair) != 0)
			return;
		const int client = pair[1];
		auto session = std::make_unique<CFtpUser>(&m_policy);
		session->Attach(pair[0]);
		const int sessionFd = pair[0];
		CFtpSessionOptions& options = session->options();
		options.modeZ = true;
		options.failedLoginPause = 0ms;
		options.loginTimeoutSeconds = 0;

		std::atomic<bool> ended{false};
		std::thread thread([&] {
			session->Start(1);
			ended.store(true);
		});
		writeAndWaitTaken(client, "USER fuzz\r\nPASS fuzz\r\n", sessionFd, client, kTakeLimit, &ended);
		for (const std::string_view write : writes) {
			if (ended.load())
				break;
			writeAndWaitTaken(client, write, sessionFd, client, kTakeLimit, &ended);
		}
		::shutdown(client, SHUT_WR);
		const auto end = std::chrono::steady_clock::now() + kEndLimit;
		while (!ended.load() && std::chrono::steady_clock::now() < end) {
			drain(client);
			std::this_thread::yield();
		}
		if (!ended.load())
			session->terminate();
		while (!ended.load()) {
			drain(client);
			std::this_thread::sleep_for(1ms);
		}
		thread.join();
		::close(client);
	}

	// One MODE Z upload of the bytes after the first (the first chooses the
	// upload limit); true when the server took it as complete.
	bool runModeZUpload(const std::uint8_t* data, std::size_t size)
	{
		if (size == 0)
			return false;
		m_folder.reset();
		static constexpr std::uint64_t kLimits[] = {0, 1, 100, 65536};
		m_authentication.maxUpload = kLimits[data[0] % std::size(kLimits)];
		CFtpUser session(&m_policy);
		session.initialize();
		if (!session.authenticateUser(L"fuzz", L"fuzz"))
			return false;
		session.setTransferMode(CFtpUser::kModeZ);
		int pair[2];
		if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair) != 0)
			return false;
		const int client = pair[1];
		session.dataConnection().Attach(pair[0]);
		const int dataFd = pair[0];
		const std::vector<std::string_view> writes = splitIntoWrites(data + 1, size - 1);
		std::atomic<bool> stored{false};
		std::atomic<bool> ended{false};
		std::thread writer([&] {
			for (const std::string_view write : writes)
				writeAndWaitTaken(client, write, dataFd, -1, kTakeLimit, &ended);
			::shutdown(client, SHUT_WR);
		});
		const CRootedPath target(m_folder.home().wstring(), L"upload.bin");
		stored.store(session.dataConnection().StoreFile(target, L"/upload.bin", 0));
		// The upload may end before the stream does (a limit, a bad stream).
		ended.store(true);
		writer.join();
		::close(client);
		return stored.load();
	}

	const ScratchFolder& folder() const { return m_folder; }

private:
	ScratchFolder m_folder;
	fakenet::FakeNetServices m_server; // fixed texts, no passive ports, IP rules that block nobody
	FolderAuthentication m_authentication;
	CQuillmarAccountPolicy m_policy;
};

} // namespace ftpdriver
