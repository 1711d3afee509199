#pragma once
// Where the tests find the build folder, the program and the source tree.
//
// Test objects hold no absolute path of the machine they were built on, so
// a fresh clone in another folder reuses the compiler cache the developer's
// own build filled. Every test executable lands in the build folder
// (CMAKE_RUNTIME_OUTPUT_DIRECTORY), so the build folder is the folder of the
// running executable, and the source root is the one recorded in that
// folder's CMakeCache.txt. QUILLMAR_BINARY_DIR and QUILLMAR_SOURCE_DIR in the
// environment override both.

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include <unistd.h>

namespace testpaths {

inline std::filesystem::path binaryDir()
{
	if (const char* dir = std::getenv("QUILLMAR_BINARY_DIR"); dir != nullptr && *dir != '\0')
		return dir;
	std::error_code error;
	const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", error);
	return error ? std::filesystem::current_path() : self.parent_path();
}

inline std::filesystem::path sourceDir()
{
	if (const char* dir = std::getenv("QUILLMAR_SOURCE_DIR"); dir != nullptr && *dir != '\0')
		return dir;
	static const std::string kKey = "CMAKE_HOME_DIRECTORY:INTERNAL=";
	std::ifstream cache(binaryDir() / "CMakeCache.txt");
	for (std::string line; std::getline(cache, line);)
		if (line.compare(0, kKey.size(), kKey) == 0)
			return line.substr(kKey.size());
	return {};
}

// The program the end-to-end tests start.
inline std::filesystem::path programPath()
{
	return binaryDir() / "QuillmarGUI";
}

} // namespace testpaths
