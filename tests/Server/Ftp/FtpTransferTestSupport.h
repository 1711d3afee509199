#pragma once

// File transfers of one FTP session, driven directly: a session (never
// started) whose data connection is one end of a loopback TCP pair, the
// test holding the other end; an account policy that records the transfer
// hooks; a login that sets the account's upload limit; and files in a
// fresh temporary folder.

#include "Server/Ftp/FtpUser.h"
#include "Server/IClientAuthentication.h"
#include "Server/QuillmarAccountPolicy.h"
#include "ServerAPI/RootedPath.h"
#include "platform/UniqueFd.h"
#include "shared/Authentication/ProviderAccount.h"
#include "shared/Net/ConnectionMeta.h"
#include "shared/Net/TransferredFileMeta.h"
#include "tests/shared/Common/LogTestSupport.h"
#include "tests/shared/Net/LoopbackPair.h"

#include <gtest/gtest.h>

#include <sys/socket.h>

#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace transfertest {

// The file (or folder) beneath its own parent folder, as an account's root
// would hold it.
inline CRootedPath beneathItsFolder(const std::wstring& path)
{
	const std::filesystem::path file(path);
	return CRootedPath(file.parent_path().wstring(), file.filename().wstring());
}

// One newTransfer call as the policy received it.
struct NewTransferCall
{
	std::uint32_t connectionId = 0;
	std::wstring localPath;
	std::wstring clientName;
	std::uint64_t totalSize = 0;
	std::uint64_t startPosition = 0;
	bool download = false;
	std::int32_t secure = 0;
};

// The account policy of the session, recording the three transfer hooks
// (which may be called on the transfer's thread while the test reads).
class RecordingPolicy : public CQuillmarAccountPolicy
{
public:
	void newTransfer(const CConnectionMeta& session, const std::wstring& localPath, const std::wstring& clientName,
		std::uint64_t totalSize, std::uint64_t startPosition, bool download, std::int32_t secure) override {
		std::lock_guard lock(m_mutex);
		m_started.push_back({session.getConnectionId(), localPath, clientName, totalSize, startPosition, download, secure});
		m_order.push_back('N');
	}
	void updateTransferProgress(std::int32_t connectionId, std::uint64_t position) override {
		std::lock_guard lock(m_mutex);
		m_progress.emplace_back(connectionId, position);
		m_order.push_back('P');
	}
	void fileTransferEnded(const CConnectionMeta&, const CTransferredFileMeta& transfer) override {
		std::lock_guard lock(m_mutex);
		m_ended.push_back(transfer);
		m_order.push_back('E');
	}

	std::vector<NewTransferCall> started() const {
		std::lock_guard lock(m_mutex);
		return m_started;
	}
	std::vector<std::pair<std::int32_t, std::uint64_t>> progress() const {
		std::lock_guard lock(m_mutex);
		return m_progress;
	}
	std::vector<CTransferredFileMeta> ended() const {
		std::lock_guard lock(m_mutex);
		return m_ended;
	}
	// The hooks in the order called: N new, P progress, E ended.
	std::string order() const {
		std::lock_guard lock(m_mutex);
		return m_order;
	}

private:
	mutable std::mutex m_mutex; // guards the records below
	std::vector<NewTransferCall> m_started;
	std::vector<std::pair<std::int32_t, std::uint64_t>> m_progress;
	std::vector<CTransferredFileMeta> m_ended;
	std::string m_order;
};

// A login source that accepts any password and gives the account the
// upload limit set here.
class LimitedAccountAuthentication : public IClientAuthentication
{
public:
	std::uint64_t maxUpload = 0;

	int getAuthenticationType(const std::wstring&) override { return 1; }
	std::unique_ptr<CProviderAccount> findUserAccount(const std::wstring&) override { return nullptr; }
	bool getSshAuthenticationMethod(const std::wstring&, int&) override { return false; }
	CUserAuthenticationResult authenticateUser(const wchar_t* userName, const wchar_t*, const CIPAddress&,
		ProtocolType) override {
		CUserAuthenticationResult result;
		result.code = AuthLoginOk;
		CUserAccount& user = result.account;
		user.maxUploadFilesize.value = maxUpload;
		user.maxUploadFilesize.priority = UserPropertyPriority::user;
		result.loginId = std::wstring(L"login-") + userName;
		return result;
	}
	CUserAuthenticationResult authenticatePublicKey(const std::wstring&, const CIPAddress&, ProtocolType, CSslPKey*,
		bool) override {
		return {};
	}
	CUserAuthenticationResult authenticateUserToken(const std::wstring&, const CIPAddress&, ProtocolType) override {
		return {};
	}
	bool authenticateCertificate(const wchar_t*, const CCertSubject*) override { return true; }
};

// `count` bytes of a pattern that repeats only every 251 bytes, so that a
// shifted or lost block shows.
inline std::string patternBytes(std::size_t count, unsigned seed = 7) {
	std::string bytes(count, '\0');
	for (std::size_t i = 0; i < count; ++i)
		bytes[i] = static_cast<char>((i * 31 + seed + i / 251) % 251);
	return bytes;
}

// A session whose data connection is connected to the test's socket.
class TransferRig
{
public:
	static constexpr std::uint32_t kConnectionId = 41;

	TransferRig() : session(&policy) {
		policy.setServices(nullptr, nullptr, &authentication);
		session.initialize();
		session.setConnectionId(kConnectionId);
	}

	// Connects the data connection to a fresh client socket.
	void connect() {
		loopback::Listener listener;
		client.reset(loopback::connectClient(listener.port));
		ASSERT_GE(client.get(), 0);
		const SOCKET accepted = listener.socket.Accept();
		ASSERT_NE(accepted, INVALID_SOCKET);
		ASSERT_EQ(session.dataConnection().Attach(accepted), 1);
	}

	// Logs the session in with the account's upload limit (0 unlimited).
	void loginWithUploadLimit(std::uint64_t limit) {
		authentication.maxUpload = limit;
		ASSERT_TRUE(session.authenticateUser(L"alice", L"secret"));
		ASSERT_EQ(session.getMaxUploadSize(), limit);
	}

	// Sends the bytes and closes the client's side in order.
	void sendAndClose(const std::string& bytes) {
		std::size_t sent = 0;
		while (sent < bytes.size()) {
			const ssize_t n = ::send(client.get(), bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
			ASSERT_GT(n, 0);
			sent += static_cast<std::size_t>(n);
		}
		client.reset();
	}

	// Everything the client receives until the server side closes.
	std::string receiveAll() {
		std::string bytes;
		char chunk[65536];
		for (;;) {
			const ssize_t n = ::recv(client.get(), chunk, sizeof chunk, 0);
			if (n <= 0)
				return bytes;
			bytes.append(chunk, static_cast<std::size_t>(n));
		}
	}

	// A file in the rig's folder with the given content; its path.
	std::wstring file(const std::string& name, const std::optional<std::string>& content = std::nullopt) {
		const std::filesystem::path path = folder.path() / name;
		if (content)
			logtest::writeFile(path, *content);
		return path.wstring();
	}
	std::string contents(const std::wstring& path) const { return logtest::readFile(std::filesystem::path(path)); }

	logtest::TempDir folder;
	RecordingPolicy policy;
	LimitedAccountAuthentication authentication;
	CFtpUser session;
	platform::UniqueFd client;
};

} // namespace transfertest
