#pragma once
// Files for tests: a fresh temporary folder per test and whole-file reads
// and writes.

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>

#include <stdlib.h>

namespace testfiles {

// A folder of its own under $TMPDIR (or /tmp), removed with its contents.
class TempDir {
public:
	TempDir()
	{
		const char* base = std::getenv("TMPDIR");
		std::string pattern = std::string(base != nullptr && *base != '\0' ? base : "/tmp") + "/quillmar-test-XXXXXX";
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
	std::filesystem::path operator/(const std::string& relative) const { return m_path / relative; }

private:
	std::filesystem::path m_path;
};

// The file's bytes; empty when it cannot be read.
inline std::string readFile(const std::filesystem::path& path)
{
	std::ifstream in(path, std::ios::binary);
	return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Writes the bytes, replacing the file and making its folder; throws when
// the file cannot be written.
inline void writeFile(const std::filesystem::path& path, const std::string& bytes)
{
	if (path.has_parent_path())
		std::filesystem::create_directories(path.parent_path());
	std::ofstream out(path, std::ios::binary | std::ios::trunc);
	out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
	if (!out)
		throw std::runtime_error("cannot write " + path.string());
}

} // namespace testfiles
