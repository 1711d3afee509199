#pragma once

// Runs a Python program under the system interpreter that carries paramiko
// and cryptography, and returns what it prints, line by line. The program is
// written to a fresh temporary folder, so tests may run in parallel.

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include <stdlib.h>
#include <sys/wait.h>

namespace pythonpeer
{

inline constexpr const char* kInterpreter = "/usr/bin/python3";

// Lower-case hex of a byte range, as Python's bytes.hex() writes it.
template <typename Bytes>
std::string toHex(const Bytes& bytes)
{
	static const char digits[] = "0123456789abcdef";
	std::string hex;
	for (const auto byte : bytes)
	{
		const auto b = static_cast<unsigned char>(byte);
		hex += digits[b >> 4];
		hex += digits[b & 0x0F];
	}
	return hex;
}

inline std::vector<std::string> runLines(const std::string& program)
{
	const char* base = std::getenv("TMPDIR");
	std::string folder = std::string(base != nullptr && *base != '\0' ? base : "/tmp") + "/quillmar-py-XXXXXX";
	if (::mkdtemp(folder.data()) == nullptr)
		throw std::runtime_error("mkdtemp failed");
	const std::filesystem::path script = std::filesystem::path(folder) / "peer.py";
	{
		std::ofstream out(script);
		out << program;
	}
	const std::string command = std::string(kInterpreter) + " -W ignore '" + script.string() + "' 2>&1";
	FILE* pipe = ::popen(command.c_str(), "r");
	std::string output;
	if (pipe != nullptr)
	{
		char buffer[4096];
		std::size_t count;
		while ((count = std::fread(buffer, 1, sizeof buffer, pipe)) > 0)
			output.append(buffer, count);
	}
	const int status = pipe != nullptr ? ::pclose(pipe) : -1;
	std::error_code ignored;
	std::filesystem::remove_all(folder, ignored);
	if (status != 0)
		throw std::runtime_error("python failed: " + output);

	std::vector<std::string> lines;
	std::istringstream stream(output);
	for (std::string line; std::getline(stream, line);)
		lines.push_back(line);
	return lines;
}

} // namespace pythonpeer
