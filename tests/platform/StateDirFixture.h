#pragma once
// A fresh temporary folder for the machine-wide state of one test:
// QUILLMAR_PROGRAMDATA points at it while the test runs, and it is removed
// afterwards. Tests that read files under a root of their choosing (an
// os-release or a /sys tree) write them there too.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace testsupport {

inline std::string makeTempDir(const char* prefix) {
    const char* base = std::getenv("TMPDIR");
    std::string pattern = std::string(base && *base ? base : "/tmp") + "/" + prefix + "XXXXXX";
    if (!::mkdtemp(pattern.data()))
        return {};
    return pattern;
}

class StateDirTest : public ::testing::Test {
protected:
    void SetUp() override {
        m_dir = makeTempDir("quillmar-state-");
        ASSERT_FALSE(m_dir.empty());
        ::setenv("QUILLMAR_PROGRAMDATA", m_dir.c_str(), 1);
    }

    void TearDown() override {
        ::unsetenv("QUILLMAR_PROGRAMDATA");
        std::error_code ec;
        std::filesystem::remove_all(m_dir, ec);
    }

    const std::string& stateDir() const { return m_dir; }

    // Writes `text` to the file at `relative` (starting with '/') under the
    // folder, creating the folders on the way.
    void writeStateFile(const std::string& relative, const std::string& text) const {
        const std::filesystem::path path = m_dir + relative;
        std::filesystem::create_directories(path.parent_path());
        std::ofstream(path, std::ios::binary) << text;
    }

private:
    std::string m_dir;
};

} // namespace testsupport
