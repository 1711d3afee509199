// The inputs of the FTP fuzz targets (tests/fuzz) replayed in the normal
// suite: the seed inputs and every input a fuzzing run found to fail,
// through the same driver, under the sanitizers of the test build.

#include "tests/Server/Ftp/FtpSessionDriver.h"
#include "tests/TestPaths.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// The files of the folders below tests/fuzz, by name.
std::map<std::string, std::string> inputs(const std::vector<std::string>& folders)
{
	std::map<std::string, std::string> found;
	for (const std::string& folder : folders) {
		const fs::path path = testpaths::sourceDir() / "tests" / "fuzz" / folder;
		if (!fs::is_directory(path))
			continue;
		for (const fs::directory_entry& entry : fs::directory_iterator(path)) {
			std::ifstream in(entry.path(), std::ios::binary);
			found[folder + "/" + entry.path().filename().string()] =
				std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
		}
	}
	return found;
}

std::set<std::string> namesIn(const fs::path& folder)
{
	std::set<std::string> names;
	for (const fs::directory_entry& entry : fs::directory_iterator(folder))
		names.insert(entry.path().filename().string());
	return names;
}

TEST(FtpFuzzRegressionTest, CommandLoopInputsEndTheirSessionAndWriteNothingOutsideTheRoot)
{
	const auto cases = inputs({"corpus/ftp_command_loop", "regressions/ftp_command_loop"});
	ASSERT_GE(cases.size(), 10u);
	ftpdriver::SessionDriver driver;
	for (const auto& [name, bytes] : cases) {
		SCOPED_TRACE(name);
		const auto* data = reinterpret_cast<const std::uint8_t*>(bytes.data());
		driver.runCommandLoop(ftpdriver::splitIntoWrites(data, bytes.size()));
		EXPECT_EQ(namesIn(driver.folder().root()), std::set<std::string>{"home"});
	}
}

TEST(FtpFuzzRegressionTest, ModeZUploadsSucceedOnlyForWholeStreamsWithinTheLimit)
{
	const auto cases = inputs({"corpus/ftp_modez_upload", "regressions/ftp_modez_upload"});
	ASSERT_GE(cases.size(), 9u);
	// The seeds made by tests/fuzz/make_seeds.py: whole streams with no
	// limit (first byte 0) or one of 65536 bytes (3) are taken; a limit too
	// small, a stream cut short or one without its final block is refused.
	const std::set<std::string> taken = {"corpus/ftp_modez_upload/stream_1_0", "corpus/ftp_modez_upload/stream_0_3"};
	ftpdriver::SessionDriver driver;
	for (const auto& [name, bytes] : cases) {
		SCOPED_TRACE(name);
		const bool stored = driver.runModeZUpload(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
		if (name.rfind("corpus/", 0) == 0) {
			EXPECT_EQ(stored, taken.count(name) == 1);
		}
		EXPECT_EQ(namesIn(driver.folder().root()), std::set<std::string>{"home"});
	}
}

} // namespace
