#pragma once

// Helpers for the tests of the logging layer: the capturing appender, a
// fresh temporary folder and whole-file reads and writes.

#include "tests/shared/Common/LogTestAppender.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>

#include <stdlib.h>

namespace logtest
{

// A folder of its own under $TMPDIR (or /tmp), removed with its contents.
class TempDir
{
public:
	TempDir()
	{
		const char* base = std::getenv("TMPDIR");
		std::string pattern = std::string(base != nullptr && *base != '\0' ? base : "/tmp") + "/quillmar-log-XXXXXX";
		if (::mkdtemp(pattern.data()) == nullptr)
			throw std::runtime_error("mkdtemp failed");
		m_path = pattern;
	}
	~TempDir()
	{
		std::error_code ignored;
		std::filesystem::remove_all(m_path, ignored);
	}
	TempDir(const TempDir&) = delete;
	TempDir& operator=(const TempDir&) = delete;

	const std::filesystem::path& path() const { return m_path; }

private:
	std::filesystem::path m_path;
};

inline void writeFile(const std::filesystem::path& path, const std::string& text)
{
	std::filesystem::create_directories(path.parent_path());
	std::ofstream out(path, std::ios::binary);
	out << text;
}

inline std::string readFile(const std::filesystem::path& path)
{
	std::ifstream in(path, std::ios::binary);
	return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

} // namespace logtest
