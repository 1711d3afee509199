#pragma once

// Test helpers for the TLS tests: a fresh folder with certificates made by
// the openssl command, and the openssl command run as a peer whose standard
// input the test writes and whose output goes to a file.

#include "platform/ProcessSpawn.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace tlspeer {

inline const std::string kOpenssl = "/usr/bin/openssl";

class TempDir {
public:
	TempDir() {
		const char* base = std::getenv("TMPDIR");
		std::string pattern = std::string(base != nullptr && *base != '\0' ? base : "/tmp") + "/quillmar-tls-XXXXXX";
		if (::mkdtemp(pattern.data()) == nullptr)
			throw std::runtime_error("mkdtemp failed");
		m_path = pattern;
	}
	~TempDir() {
		std::error_code ignored;
		std::filesystem::remove_all(m_path, ignored);
	}
	TempDir(const TempDir&) = delete;
	TempDir& operator=(const TempDir&) = delete;
	const std::filesystem::path& path() const { return m_path; }

private:
	std::filesystem::path m_path;
};

inline std::string readFile(const std::filesystem::path& path) {
	std::ifstream in(path, std::ios::binary);
	return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// A self-signed certificate for `name` (DNS name, plus the address when
// given) as <stem>.crt and <stem>.key in the folder.
inline void makeCertificate(const std::filesystem::path& folder, const std::string& stem, const std::string& name,
	const std::string& address) {
	std::string san = "subjectAltName=DNS:" + name;
	if (!address.empty())
		san += ",IP:" + address;
	int exitCode = -1;
	platform::runProgram({kOpenssl, "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-days", "2", "-subj",
		                     "/CN=" + name, "-addext", san, "-keyout", (folder / (stem + ".key")).string(), "-out",
		                     (folder / (stem + ".crt")).string()},
		exitCode);
	ASSERT_EQ(exitCode, 0) << "openssl req for " << name;
}

// The openssl command with a pipe to its standard input and its standard
// output and error in a file. Killed when the object ends.
class Peer {
public:
	Peer(const std::vector<std::string>& arguments, const std::filesystem::path& output) : m_output(output) {
		int pipeEnds[2];
		if (::pipe2(pipeEnds, O_CLOEXEC) != 0)
			throw std::runtime_error("pipe failed");
		posix_spawn_file_actions_t actions;
		posix_spawn_file_actions_init(&actions);
		posix_spawn_file_actions_adddup2(&actions, pipeEnds[0], 0);
		posix_spawn_file_actions_addopen(&actions, 1, output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
		posix_spawn_file_actions_adddup2(&actions, 1, 2);
		std::vector<std::string> argv = {kOpenssl};
		argv.insert(argv.end(), arguments.begin(), arguments.end());
		std::vector<char*> raw;
		for (std::string& argument : argv)
			raw.push_back(argument.data());
		raw.push_back(nullptr);
		const int result = ::posix_spawn(&m_pid, kOpenssl.c_str(), &actions, nullptr, raw.data(), environ);
		posix_spawn_file_actions_destroy(&actions);
		::close(pipeEnds[0]);
		m_input = pipeEnds[1];
		if (result != 0)
			throw std::runtime_error("posix_spawn failed");
	}
	~Peer() {
		if (m_input >= 0)
			::close(m_input);
		if (m_pid > 0) {
			::kill(m_pid, SIGKILL);
			int status = 0;
			::waitpid(m_pid, &status, 0);
		}
	}
	Peer(const Peer&) = delete;
	Peer& operator=(const Peer&) = delete;

	void write(const std::string& text) const {
		const ssize_t written = ::write(m_input, text.data(), text.size());
		(void)written;
	}

	std::string output() const { return readFile(m_output); }

	// Waits up to the time-out for the output to contain the text.
	bool waitForOutput(const std::string& text, std::chrono::milliseconds timeout = std::chrono::seconds(20)) const {
		const auto end = std::chrono::steady_clock::now() + timeout;
		while (std::chrono::steady_clock::now() < end) {
			if (output().find(text) != std::string::npos)
				return true;
			std::this_thread::sleep_for(std::chrono::milliseconds(50));
		}
		return false;
	}

private:
	pid_t m_pid = -1;
	int m_input = -1;
	std::filesystem::path m_output;
};

} // namespace tlspeer
